#pragma once
// Small real JPEG pictures made with libjpeg, for captures that must show a
// picture without the time a full-size download takes.

#include <cstdint>
#include <vector>

namespace snapshottest {

// A width x height picture of one colour, baseline JPEG.
std::vector<uint8_t> SmallJpeg(int width, int height, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace snapshottest
