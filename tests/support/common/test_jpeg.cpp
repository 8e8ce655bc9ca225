#include "tests/support/common/test_jpeg.h"

#include <algorithm>
#include <vector>

#include "sim/jpeg_encoder.h"

namespace testsupport {

namespace {

constexpr int SmallSide = 16;
// The longest payload of one comment segment (its length counts itself).
constexpr int LongestComment = 65533;
constexpr int SegmentOverhead = 4;  // FF FE and the two length bytes

}  // namespace

QByteArray EncodedPicture(int width, int height, int seed) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>((i * 5 + i / 97 + static_cast<size_t>(seed) * 31) & 0xFF);
    const std::vector<uint8_t> jpeg = sim::EncodeJpeg(rgb, width, height, 75);
    return QByteArray(reinterpret_cast<const char*>(jpeg.data()),
                      static_cast<qsizetype>(jpeg.size()));
}

QByteArray JpegOfSize(int size, int seed) {
    const QByteArray picture = EncodedPicture(SmallSide, SmallSide, seed);
    QByteArray out = picture.left(2);  // FF D8
    int fill = size - static_cast<int>(picture.size());
    while (fill > 0) {
        // Each segment needs its four bytes; one too short for them is joined to the one before.
        int payload = std::min(fill - SegmentOverhead, LongestComment);
        if (fill - (payload + SegmentOverhead) > 0 &&
            fill - (payload + SegmentOverhead) < SegmentOverhead)
            payload -= SegmentOverhead;
        const int length = payload + 2;
        out.append('\xFF').append('\xFE');
        out.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
        out.append(QByteArray(payload, 'c'));
        fill -= payload + SegmentOverhead;
    }
    out.append(picture.mid(2));
    return out;
}

}  // namespace testsupport
