#pragma once
// Decodes a JPEG with libjpeg, as a check that served bytes are a picture.

#include <cstdint>
#include <vector>

namespace simtest {

struct DecodedJpeg {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

DecodedJpeg DecodeJpeg(const std::vector<uint8_t>& bytes);

}  // namespace simtest
