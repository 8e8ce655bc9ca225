#pragma once
// The generated picture the simulated camera serves: colour bars, a textured
// field, the frame number and a bar that moves from frame to frame.

#include <cstdint>
#include <vector>

namespace sim {

// The JPEG quality of the chip's compression byte (register 0x1204): the
// higher the byte the lower the quality and the smaller the file; the
// default 0x35 gives DefaultQuality.
constexpr int DefaultQuality = 80;
int QualityOfCompression(uint8_t compression);

// A padded JPEG (length a multiple of 4, fill before FF D9); grey: the same
// drawing in black and white.
std::vector<uint8_t> MakeTestPicture(int width, int height, int frameNumber,
                                     int quality = DefaultQuality, bool grey = false);

// The raster behind it, width * height * 3 RGB bytes.
std::vector<uint8_t> DrawTestPicture(int width, int height, int frameNumber);

}  // namespace sim
