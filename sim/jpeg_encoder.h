#pragma once
// Baseline JPEG encoding of an RGB raster with libjpeg, into memory.

#include <cstdint>
#include <vector>

namespace sim {

// rgb: width * height * 3 bytes, rows top to bottom. Throws std::runtime_error
// when libjpeg refuses.
std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height,
                                int quality);

}  // namespace sim
