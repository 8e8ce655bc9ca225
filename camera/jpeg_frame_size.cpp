#include "camera/jpeg_frame_size.h"

namespace Vc0706 {

namespace {

constexpr uint8_t MarkerStart = 0xFF;
constexpr uint8_t StartOfImage = 0xD8;

// SOF0 to SOF15, but not DHT (C4), JPG (C8) and DAC (CC), which share the range.
bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: RSTn, SOI, EOI, TEM.
bool StandsAlone(uint8_t marker) { return (marker >= 0xD0 && marker <= 0xD9) || marker == 0x01; }

}  // namespace

TFrameHeaderScan ScanFrameHeader(const uint8_t* bytes, int count, TPictureSize& size) {
    if (count < 2) return TFrameHeaderScan::NeedMore;
    if (bytes[0] != MarkerStart || bytes[1] != StartOfImage) return TFrameHeaderScan::NotJpeg;
    int at = 2;
    for (;;) {
        // Fill bytes (FF FF ...) may stand before a marker.
        while (at < count && bytes[at] == MarkerStart && at + 1 < count &&
               bytes[at + 1] == MarkerStart)
            ++at;
        if (at + 2 > count) return TFrameHeaderScan::NeedMore;
        if (bytes[at] != MarkerStart) return TFrameHeaderScan::NotJpeg;
        const uint8_t marker = bytes[at + 1];
        if (StandsAlone(marker)) {
            // The end of the image, or a scan, before any frame header.
            if (marker == 0xD9) return TFrameHeaderScan::NotJpeg;
            at += 2;
            continue;
        }
        if (at + 4 > count) return TFrameHeaderScan::NeedMore;
        const int length = bytes[at + 2] << 8 | bytes[at + 3];
        if (length < 2) return TFrameHeaderScan::NotJpeg;
        if (IsFrameHeader(marker)) {
            // Length, precision, then height and width, most significant first.
            if (length < 7) return TFrameHeaderScan::NotJpeg;
            if (at + 9 > count) return TFrameHeaderScan::NeedMore;
            size.Height = bytes[at + 5] << 8 | bytes[at + 6];
            size.Width = bytes[at + 7] << 8 | bytes[at + 8];
            return TFrameHeaderScan::Found;
        }
        // A scan before the frame header cannot be walked past.
        if (marker == 0xDA) return TFrameHeaderScan::NotJpeg;
        at += 2 + length;
    }
}

}  // namespace Vc0706
