#pragma once
// The size of the picture the camera delivers, from its frame header: the
// frame frozen, its length asked for, and only as many chunks read as it
// takes to reach the header; then the frame runs again.

#include <cstdint>

#include "camera/module_settings.h"
#include "camera/protocol.h"

namespace Vc0706 {

class TCameraLink;

enum class THeaderReadEnd {
    Read,        // Size holds the picture's size
    NoLength,    // the length request got no good reply, or a length of 0
    ReadFailed,  // a chunk could not be read (or the camera restarted meanwhile)
    NotJpeg,     // the bytes are not a JPEG with a frame header
    PortClosed,
};

struct TPictureHeader {
    THeaderReadEnd End = THeaderReadEnd::NoLength;
    TPictureSize Size;
    uint32_t Length = 0;  // the picture's length in bytes, once known
};

// freeze: Protocol::FreezeFrame (the current frame) or FreezeNextFrame.
TPictureHeader ReadPictureHeader(TCameraLink& link, uint8_t freeze = Protocol::FreezeFrame);

}  // namespace Vc0706
