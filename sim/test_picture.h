#pragma once
// The generated picture the simulated camera serves: colour bars, a textured
// field, the frame number and a bar that moves from frame to frame.

#include <cstdint>
#include <vector>

namespace sim {

// A padded JPEG (length a multiple of 4, fill before FF D9).
std::vector<uint8_t> MakeTestPicture(int width, int height, int frameNumber);

// The raster behind it, width * height * 3 RGB bytes.
std::vector<uint8_t> DrawTestPicture(int width, int height, int frameNumber);

}  // namespace sim
