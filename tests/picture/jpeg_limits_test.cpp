// The bounds that keep a crafted file from costing gigabytes or minutes:
// declared size, number of scans and amount of data.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "tests/picture/jpeg_maker.h"
#include "tests/picture/pixel_checks.h"
#include "ui/jpeg_picture.h"

namespace {

struct TSizeCase {
    int Width;
    int Height;
    bool Accepted;
};

class DeclaredSizeTest : public testing::TestWithParam<TSizeCase> {};

// A small real picture whose frame header claims another size.
TEST_P(DeclaredSizeTest, RefusesAbsurdSizesAtLoad) {
    const TSizeCase& c = GetParam();
    // Only the header's size fields change. The entropy-coded data still holds 16 x 16 pixels, so
    // the case tests the declared size and costs no large encode.
    const QByteArray bytes =
        WithDeclaredSize(EncodeJpeg(FlatPicture(16, 16, QColor(200, 0, 0))), c.Width, c.Height);
    TJpegPicture picture;
    if (!c.Accepted) {
        // The picture starts out empty, so Empty() after the throw shows that a refused load
        // leaves nothing half set.
        EXPECT_THROW(picture.LoadFromBytes(bytes), EJpegError);
        EXPECT_TRUE(picture.Empty());
        return;
    }
    ASSERT_NO_THROW(picture.LoadFromBytes(bytes));
    EXPECT_EQ(picture.Width(), c.Width);
    EXPECT_EQ(picture.Height(), c.Height);
    // The data covers 16 x 16 only, so the decode runs out and fails.
    EXPECT_TRUE(picture.Bitmap().isNull());
    EXPECT_TRUE(picture.DecodeFailed());
}

// Besides the side limit there is one on area. 4096 x 4096 (16777216 pixels) loads and 4097 x 4096
// (16781312) does not, though MaxSide itself is accepted beside 2048. MaxSide x MaxSide is refused
// for the same reason. Zero sides are refused too.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DeclaredSizeTest,
    testing::Values(TSizeCase{TJpegPicture::MaxSide + 1, 16, false},
                    TSizeCase{16, TJpegPicture::MaxSide + 1, false},
                    TSizeCase{TJpegPicture::MaxSide, TJpegPicture::MaxSide, false},
                    TSizeCase{4097, 4096, false}, TSizeCase{65535, 65535, false},
                    TSizeCase{0, 16, false}, TSizeCase{16, 0, false}, TSizeCase{4096, 4096, true},
                    TSizeCase{TJpegPicture::MaxSide, 2048, true},
                    TSizeCase{2048, TJpegPicture::MaxSide, true}),
    [](const auto& info) {
        return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
    });

// Shown tells whether Bitmap() gives a picture. Loading must succeed in every case, even with too
// many scans.
struct TScanCase {
    int Scans;
    bool Grayscale;
    bool Shown;
};

class ScanCountTest : public testing::TestWithParam<TScanCase> {};

TEST_P(ScanCountTest, DecodesUpToTheScanLimit) {
    const TScanCase& c = GetParam();
    TJpegOptions options;
    options.ScanCount = c.Scans;
    options.Grayscale = c.Grayscale;
    const QColor colour = c.Grayscale ? QColor(90, 90, 90) : QColor(30, 160, 220);
    TJpegPicture picture;
    picture.LoadFromBytes(EncodeJpeg(FlatPicture(48, 32, colour), options));
    const QImage& bitmap = picture.Bitmap();
    if (c.Shown) {
        ASSERT_FALSE(bitmap.isNull()) << picture.DecodeError();
        EXPECT_TRUE(Near(bitmap.pixelColor(20, 20), colour));
    } else {
        EXPECT_TRUE(bitmap.isNull());
        // The reason is checked as well, so that a decode failing for another cause does not pass
        // as the scan limit at work.
        EXPECT_NE(picture.DecodeError().find("scans"), std::string::npos) << picture.DecodeError();
    }
}

// 64 and 190 are the most scans ScanScript can make: one DC scan plus 63 AC bands per component,
// so 1 + 63 for gray and 1 + 3 * 63 for colour. MaxScans and MaxScans + 1 pin the limit from both
// sides.
INSTANTIATE_TEST_SUITE_P(Scans, ScanCountTest,
                         testing::Values(TScanCase{64, true, true},
                                         TScanCase{TJpegPicture::MaxScans, false, true},
                                         TScanCase{TJpegPicture::MaxScans + 1, false, false},
                                         TScanCase{190, false, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.Scans) +
                                    (info.param.Grayscale ? "_gray" : "_colour");
                         });

TEST(JpegLimits, RefusesTooMuchData) {
    QByteArray bytes = EncodeJpeg(FlatPicture(16, 16, QColor(0, 0, 200)));
    // Zero padding after a whole picture makes length the only thing wrong with these bytes.
    bytes.resize(TJpegPicture::MaxBytes + 1, '\0');
    TJpegPicture picture;
    EXPECT_THROW(picture.LoadFromBytes(bytes), EJpegError);
    // Just at the limit, the trailing bytes after the end marker are ignored.
    bytes.resize(TJpegPicture::MaxBytes);
    ASSERT_NO_THROW(picture.LoadFromBytes(bytes));
    EXPECT_FALSE(picture.Bitmap().isNull()) << picture.DecodeError();
}

TEST(JpegLimits, RefusesTooLargeFileBeforeReadingIt) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "big.jpg", EncodeJpeg(FlatPicture(16, 16, Qt::red)));
    QFile file(path);
    // The small JPEG stays at the start of the grown file, so its header is still valid and only
    // the file size can cause the refusal.
    ASSERT_TRUE(file.resize(TJpegPicture::MaxBytes + 1));  // sparse: costs no disk
    TJpegPicture picture;
    EXPECT_THROW(picture.LoadFromFile(path), EJpegError);
    EXPECT_TRUE(picture.Empty());
}

}  // namespace
