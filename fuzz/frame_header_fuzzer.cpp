// The size from a picture's frame header, found in bytes that come from the
// camera: any bytes, cut at every length. The scan reads only the bytes it is
// given (the sanitizers watch), and more bytes never change its mind: once a
// size is found, or the bytes are found to be no JPEG, every longer cut says
// the same.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "camera/jpeg_frame_size.h"
#include "fuzz/fuzz_input.h"

using fuzzsupport::Check;
using Vc0706::ScanFrameHeader;
using Vc0706::TFrameHeaderScan;
using Vc0706::TPictureSize;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int n = static_cast<int>(std::min<size_t>(size, 2048));
    bool decided = false;
    TFrameHeaderScan first = TFrameHeaderScan::NeedMore;
    TPictureSize firstSize;
    for (int count = 0; count <= n; ++count) {
        // A copy of exactly count bytes, so that a read beyond it is caught.
        const std::vector<uint8_t> cut(data, data + count);
        TPictureSize found;
        const TFrameHeaderScan scan = ScanFrameHeader(cut.data(), count, found);
        if (!decided && scan != TFrameHeaderScan::NeedMore) {
            decided = true;
            first = scan;
            firstSize = found;
        } else if (decided) {
            Check(scan == first);
            if (scan == TFrameHeaderScan::Found) Check(found == firstSize);
        }
    }
    return 0;
}
