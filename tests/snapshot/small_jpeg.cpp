/*
 * Fills a buffer with one colour, three bytes a pixel, and has the simulator's encoder compress it
 * at quality 90.
 */
#include "tests/snapshot/small_jpeg.h"

#include <cstddef>

#include "sim/jpeg_encoder.h"

namespace snapshottest {

std::vector<uint8_t> SmallJpeg(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
    // Casting first makes the whole product size_t arithmetic.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = red;
        rgb[i + 1] = green;
        rgb[i + 2] = blue;
    }
    return sim::EncodeJpeg(rgb, width, height, 90);
}

}  // namespace snapshottest
