/*
 * Rounds a JPEG's length up to a multiple of 4, in place.
 */
#include "sim/jpeg_padding.h"

#include <cstddef>

namespace sim {

void PadJpegToMultipleOf4(std::vector<uint8_t>& jpeg) {
    const size_t n = jpeg.size();
    if (n < 2 || jpeg[n - 2] != 0xFF || jpeg[n - 1] != 0xD9) return;
    // Length 10 gives 2, length 8 gives 0.
    const size_t fill = (4 - n % 4) % 4;
    jpeg.insert(jpeg.end() - 2, fill, uint8_t{0xFF});
}

}  // namespace sim
