// Image1 on Panel2, rendered offscreen: the picture unscaled at the top-left,
// clipped to the box, the panel and its caption wherever no picture covers.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "tests/picture/box_fixture.h"
#include "tests/picture/jpeg_maker.h"
#include "tests/picture/pixel_checks.h"
#include "tests/support/named_case.h"
#include "ui/jpeg_picture.h"

namespace {

using testsupport::PrintTo;

const QColor Red(230, 20, 20);
const QColor Yellow(240, 230, 20);
const QColor Magenta(220, 20, 220);
const QColor White(250, 250, 250);

// Pixels of the grab inside `area` that are neither panel nor caption: what
// a picture (or a fill of the box) left there.
int ForeignPixels(const QImage& grab, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = grab.pixelColor(x, y);
            // Antialiased caption edges mix the two panel colours: no red.
            if (c.red() > 40) ++count;
        }
    }
    return count;
}

TEST(ImageBox, EmptyBoxShowsThePanelAndItsCaption) {
    TBoxFixture box;
    EXPECT_FALSE(box.Image->HasPicture());
    const QImage grab = box.Grab();
    EXPECT_EQ(ForeignPixels(grab, box.BoxArea()), 0);
    EXPECT_GT(CountNear(grab, box.BoxArea(), TBoxColours::Caption, 0), 20);
    EXPECT_TRUE(Near(grab.pixelColor(20, 20), TBoxColours::Background, 0));
}

TEST(ImageBox, SmallPictureSitsUnscaledAtTopLeft) {
    TBoxFixture box;
    box.Load(EncodeJpeg(FlatPicture(200, 120, Red)));
    const QImage grab = box.Grab();
    const QRect picture(box.BoxArea().topLeft(), QSize(200, 120));
    EXPECT_EQ(CountNear(grab, picture, Red), 200 * 120);
    EXPECT_EQ(BoundingBoxNear(grab, Red), picture);
    // Everywhere else the panel shows, caption included.
    EXPECT_TRUE(
        Near(grab.pixelColor(picture.right() + 3, picture.top() + 3), TBoxColours::Background, 0));
    EXPECT_GT(CountNear(grab, box.BoxArea(), TBoxColours::Caption, 0), 20);
}

TEST(ImageBox, FullPictureCoversTheCaption) {
    TBoxFixture box;
    box.Load(EncodeJpeg(FlatPicture(640, 480, Red)));
    const QImage grab = box.Grab();
    EXPECT_EQ(CountNear(grab, box.BoxArea(), Red), 640 * 480);
    EXPECT_EQ(CountNear(grab, box.BoxArea(), TBoxColours::Caption, 60), 0);
}

// 700 x 500 with its quadrants meeting at (352, 240): drawn unscaled, the
// corner stays at (352, 240) and the rest is cut off at the box's edges.
TEST(ImageBox, LargerPictureIsClippedNotScaled) {
    TBoxFixture box;
    box.Load(EncodeJpeg(QuadrantPicture({700, 500}, {352, 240}, {Red, Yellow, Magenta, White})));
    EXPECT_EQ(box.Image->size(), QSize(640, 480)) << "the box must not grow to the picture";

    const QImage shown = box.Image->grab().toImage().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(shown.size(), QSize(640, 480));
    struct TProbe {
        QPoint At;
        QColor Colour;
    };
    for (const TProbe& probe :
         {TProbe{{0, 0}, Red}, TProbe{{348, 236}, Red}, TProbe{{356, 4}, Yellow},
          TProbe{{639, 0}, Yellow}, TProbe{{4, 244}, Magenta}, TProbe{{0, 479}, Magenta},
          TProbe{{356, 244}, White}, TProbe{{639, 479}, White}}) {
        EXPECT_TRUE(Near(shown.pixelColor(probe.At), probe.Colour))
            << probe.At.x() << "," << probe.At.y() << " is "
            << shown.pixelColor(probe.At).name().toStdString();
    }
    // Nothing of the picture reaches the panel beyond the box.
    const QImage grab = box.Grab();
    const QRect boxArea = box.BoxArea();
    const QRect rightStrip(boxArea.right() + 1, 0, grab.width() - boxArea.right() - 1,
                           grab.height());
    const QRect bottomStrip(0, boxArea.bottom() + 1, grab.width(),
                            grab.height() - boxArea.bottom() - 1);
    EXPECT_EQ(ForeignPixels(grab, rightStrip), 0);
    EXPECT_EQ(ForeignPixels(grab, bottomStrip), 0);
}

struct TBadFile {
    const char* Name;
    std::function<QByteArray()> Bytes;
};

class ImageBoxRejectTest : public testing::TestWithParam<TBadFile> {};

// The box shows the file it was given or nothing: a rejected file leaves it
// empty, with the panel and its caption showing, and the reason thrown.
TEST_P(ImageBoxRejectTest, LeavesTheBoxEmpty) {
    TBoxFixture box;
    box.Load(EncodeJpeg(FlatPicture(640, 480, Red)));
    ASSERT_TRUE(Near(box.Grab().pixelColor(100, 100), Red));

    try {
        box.Load(GetParam().Bytes());
        ADD_FAILURE() << "no EJpegError";
    } catch (const EJpegError& error) {
        EXPECT_STRNE(error.what(), "");
    }
    EXPECT_FALSE(box.Image->HasPicture());
    const QImage grab = box.Grab();
    EXPECT_EQ(ForeignPixels(grab, box.BoxArea()), 0);
    EXPECT_GT(CountNear(grab, box.BoxArea(), TBoxColours::Caption, 0), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImageBoxRejectTest,
    testing::Values(TBadFile{"empty", [] { return QByteArray(); }},
                    TBadFile{"png", [] { return PngBytes(FlatPicture(64, 64, Yellow)); }},
                    TBadFile{"noise", [] { return QByteArray(4000, char(0x5A)); }},
                    TBadFile{"header_cut",
                             [] {
                                 const QByteArray jpeg = EncodeJpeg(FlatPicture(64, 64, Yellow));
                                 return jpeg.left(FindLandmarks(jpeg).FrameHeader + 6);
                             }},
                    TBadFile{"huge_declared_size",
                             [] {
                                 return WithDeclaredSize(EncodeJpeg(FlatPicture(64, 64, Yellow)),
                                                         20000, 20000);
                             }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageBox, MissingFileLeavesTheBoxEmpty) {
    TBoxFixture box;
    box.Load(EncodeJpeg(FlatPicture(100, 100, Red)));
    EXPECT_THROW(box.Image->LoadFromFile(box.Dir.filePath("missing.jpg")), EJpegError);
    EXPECT_FALSE(box.Image->HasPicture());
    EXPECT_EQ(CountNear(box.Grab(), box.BoxArea(), Red), 0);
}

// A file whose header is whole but whose data stops early is decoded as it is
// loaded: the load fails with libjpeg's reason and the box shows nothing, no
// half picture; the panel shows instead.
class ImageBoxTruncatedTest : public testing::TestWithParam<int> {};

TEST_P(ImageBoxTruncatedTest, ShowsNoHalfPicture) {
    TBoxFixture box;
    box.Load(EncodeJpeg(FlatPicture(640, 480, Red)));
    ASSERT_TRUE(Near(box.Grab().pixelColor(100, 100), Red));

    const QByteArray whole = EncodeJpeg(FlatPicture(640, 480, Magenta));
    const qsizetype dataStart = FindLandmarks(whole).ScanData;
    const qsizetype cut = dataStart + (whole.size() - dataStart) * GetParam() / 100;
    ASSERT_LT(cut, whole.size());
    try {
        box.Load(whole.left(cut));
        ADD_FAILURE() << "no EJpegError";
    } catch (const EJpegError& error) {
        EXPECT_STREQ(error.what(), "Premature end of JPEG file");
    }
    const QImage grab = box.Grab();
    EXPECT_EQ(ForeignPixels(grab, box.BoxArea()), 0);
    EXPECT_GT(CountNear(grab, box.BoxArea(), TBoxColours::Caption, 0), 20);
    EXPECT_FALSE(box.Image->HasPicture());
}

// Percent of the coded data kept.
INSTANTIATE_TEST_SUITE_P(Cuts, ImageBoxTruncatedTest, testing::Values(0, 50, 99));

}  // namespace
