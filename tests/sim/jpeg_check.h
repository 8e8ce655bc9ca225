#pragma once
// Decodes a JPEG with libjpeg, as a check that served bytes are a picture.

#include <cstdint>
#include <vector>

namespace simtest {

struct DecodedJpeg {
    bool Ok = false;
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Rgb;
};

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes);

}  // namespace simtest
