#pragma once
// The picture size a JPEG's frame header (SOFn) gives, found by walking its
// segments from the start of the file.

#include <cstdint>
#include <optional>

#include "camera/module_settings.h"

namespace Vc0706 {

enum class TFrameHeaderScan {
    Found,     // the size is in `size`
    NeedMore,  // the bytes end before the frame header
    NotJpeg,   // no start-of-image marker, or a broken segment
};

// bytes: the first `count` bytes of the file.
TFrameHeaderScan ScanFrameHeader(const uint8_t* bytes, int count, TPictureSize& size);

}  // namespace Vc0706
