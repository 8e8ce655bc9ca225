// The picture size from a JPEG's frame header, on files made by libjpeg.

#include <gtest/gtest.h>

#include "camera/jpeg_frame_size.h"
#include "tests/picture/jpeg_maker.h"

namespace {

using Vc0706::ScanFrameHeader;
using Vc0706::TFrameHeaderScan;
using Vc0706::TPictureSize;

TFrameHeaderScan Scan(const QByteArray& bytes, TPictureSize& size, qsizetype count = -1) {
    return ScanFrameHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                           static_cast<int>(count < 0 ? bytes.size() : count), size);
}

// An APP1 segment of `length` bytes put in after the start-of-image marker.
QByteArray WithApplicationSegment(QByteArray jpeg, int length) {
    QByteArray segment("\xFF\xE1", 2);
    segment.append(static_cast<char>((length + 2) >> 8));
    segment.append(static_cast<char>((length + 2) & 0xFF));
    segment.append(QByteArray(length, '\xFF'));  // FF bytes within a segment are data
    return jpeg.insert(2, segment);
}

TEST(FrameHeader, SizeOfBaselineAndProgressiveFiles) {
    struct {
        int Width, Height;
        bool Progressive;
    } const cases[] = {{640, 480, false}, {320, 240, true}, {160, 120, false}, {352, 288, true}};
    for (const auto& c : cases) {
        TJpegOptions options;
        options.Progressive = c.Progressive;
        const QByteArray jpeg = EncodeJpeg(FlatPicture(c.Width, c.Height, Qt::red), options);
        TPictureSize size;
        ASSERT_EQ(Scan(jpeg, size), TFrameHeaderScan::Found) << c.Width;
        EXPECT_EQ(size, (TPictureSize{c.Width, c.Height}));
    }
}

// The header may lie beyond the first chunk: until its bytes are there the
// scan asks for more, and a segment's FF bytes are not taken for markers.
TEST(FrameHeader, NeedsMoreUntilTheHeaderIsThere) {
    const QByteArray jpeg =
        WithApplicationSegment(EncodeJpeg(FlatPicture(320, 240, Qt::blue)), 3000);
    const qsizetype header = FindLandmarks(jpeg).FrameHeader;
    ASSERT_GT(header, 2048);
    TPictureSize size;
    EXPECT_EQ(Scan(jpeg, size, 2048), TFrameHeaderScan::NeedMore);
    EXPECT_EQ(Scan(jpeg, size, header + 8), TFrameHeaderScan::NeedMore);
    ASSERT_EQ(Scan(jpeg, size, header + 9), TFrameHeaderScan::Found);
    EXPECT_EQ(size, (TPictureSize{320, 240}));
}

TEST(FrameHeader, NotAJpeg) {
    TPictureSize size;
    const QByteArray jpeg = EncodeJpeg(FlatPicture(64, 64, Qt::green));
    const qsizetype scanAt = FindLandmarks(jpeg).ScanHeader;
    // The frame header taken out: the scan comes first.
    QByteArray withoutFrame = jpeg;
    const qsizetype frameAt = FindLandmarks(jpeg).FrameHeader;
    const int frameLength =
        static_cast<uint8_t>(jpeg[frameAt + 2]) << 8 | static_cast<uint8_t>(jpeg[frameAt + 3]);
    withoutFrame.remove(frameAt, frameLength + 2);
    ASSERT_GT(scanAt, 0);
    EXPECT_EQ(Scan(QByteArray("GIF89a"), size), TFrameHeaderScan::NotJpeg);
    EXPECT_EQ(Scan(withoutFrame, size), TFrameHeaderScan::NotJpeg);
    EXPECT_EQ(Scan(QByteArray("\xFF\xD8\xFF\xD9", 4), size), TFrameHeaderScan::NotJpeg);
    EXPECT_EQ(Scan(QByteArray("\xFF", 1), size), TFrameHeaderScan::NeedMore);
}

}  // namespace
