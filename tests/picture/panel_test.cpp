// TPanel: single-line border and a caption centred inside its border width.
#include <gtest/gtest.h>

#include "tests/picture/box_fixture.h"
#include "tests/picture/pixel_checks.h"

namespace {

// The parameter is the border width. It insets all sides alike, so the expected centre is the same
// for each value.
class PanelCaptionTest : public testing::TestWithParam<int> {};

TEST_P(PanelCaptionTest, CaptionIsCentred) {
    TPanel panel;
    panel.resize(649, 489);
    panel.SetCaption("Panel2");
    panel.SetBorderWidth(GetParam());
    StylePanel(panel);
    const QImage grab = panel.grab().toImage().convertToFormat(QImage::Format_RGB888);

    // Caption pixels, the border ring left out.
    const QRect inner = panel.rect().adjusted(1, 1, -1, -1);
    QImage inside = grab.copy(inner);
    // The border has the caption's colour and would stretch the box to the whole panel, so it is
    // cropped off first. The result is then moved back to panel coordinates.
    const QRect text = BoundingBoxNear(inside, TBoxColours::Caption, 0).translated(inner.topLeft());
    ASSERT_FALSE(text.isNull());
    EXPECT_TRUE(panel.CaptionArea().contains(text));
    EXPECT_GT(text.width(), 40);
    EXPECT_NEAR(text.center().x(), panel.width() / 2, 3);
    // The vertical tolerance is wider because "Panel2" has tall letters but no descenders, so its
    // ink sits above the middle of the text line.
    EXPECT_NEAR(text.center().y(), panel.height() / 2, 6);
}

INSTANTIATE_TEST_SUITE_P(BorderWidths, PanelCaptionTest, testing::Values(0, 4, 12));

TEST(Panel, DrawsASingleLineBorder) {
    TPanel panel;
    panel.resize(120, 60);
    StylePanel(panel);
    const QImage grab = panel.grab().toImage().convertToFormat(QImage::Format_RGB888);
    const int right = panel.width() - 1;
    const int bottom = panel.height() - 1;
    // The middle of each edge must have the line colour and the pixel just inside it the
    // background, which together prove a line one pixel thick.
    for (const QPoint p : {QPoint(0, 30), QPoint(right, 30), QPoint(60, 0), QPoint(60, bottom)}) {
        EXPECT_TRUE(Near(grab.pixelColor(p), TBoxColours::Caption, 0)) << p.x() << "," << p.y();
    }
    for (const QPoint p :
         {QPoint(1, 30), QPoint(right - 1, 30), QPoint(60, 1), QPoint(60, bottom - 1)}) {
        EXPECT_TRUE(Near(grab.pixelColor(p), TBoxColours::Background, 0)) << p.x() << "," << p.y();
    }
}

TEST(Panel, NoCaptionNoText) {
    TPanel panel;
    panel.resize(120, 60);
    StylePanel(panel);
    const QImage grab = panel.grab().toImage().convertToFormat(QImage::Format_RGB888);
    // The wide tolerance also catches the blended edge pixels of faint text.
    EXPECT_EQ(CountNear(grab, panel.rect().adjusted(1, 1, -1, -1), TBoxColours::Caption, 60), 0);
}

}  // namespace
