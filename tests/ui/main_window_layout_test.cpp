// The main window as it opens: window frame, every control's place, size,
// font, caption and state, and the start state of Form1OnCreate.

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <ostream>

#include "camera/camera_link.h"
#include "camera/protocol.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "ui/image_box.h"
#include "ui/main_window.h"
#include "ui/memo_limit.h"
#include "ui/panel.h"
#include "ui/receive_timer.h"
#include "ui/status_bar.h"

namespace {

using testsupport::PrintTo;

using testsupport::Lines;

// Compares a newly built main window with literal expected values: frame, geometry, fonts,
// captions, colours and start state. One table drives the check of the single controls and another
// feeds texts to the status bar; both use fixtures derived from this one. The remaining tests
// change the window through SetCommandButtons or the observer interface and read back the result.
// GoogleTest builds a new fixture for each test, so no change to the window carries over to the
// next.
class MainWindowLayoutTest : public ::testing::Test {
  protected:
    TForm1 form_;
};

TEST_F(MainWindowLayoutTest, WindowIsFixedWithoutMaximizeBox) {
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(form_.size(), QSize(801, 690));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(form_.minimumSize(), QSize(801, 690));
    EXPECT_EQ(form_.maximumSize(), QSize(801, 690));
    EXPECT_EQ(form_.pos(), QPoint(360, 52));
    const Qt::WindowFlags flags = form_.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // Fonts are compared in pixels, because a size set in points would vary with the screen
    // resolution.
    EXPECT_EQ(form_.font().pixelSize(), 11);
    // The window shows what its own link does.
    EXPECT_EQ(&form_.Link().Observer(), static_cast<Vc0706::ILinkObserver*>(&form_));
    EXPECT_EQ(&form_.Link().Comm(), form_.QzComm1);
}

// One row of the control table. The controls are reached through functions because the form does
// not exist yet when the table is built.
struct ControlCase {
    const char* Name;
    // std::function lets each lambda return its own widget type and converts the pointer to
    // QWidget*. The plain function pointer below needs the exact return type.
    std::function<QWidget*(TForm1&)> Control;
    QWidget* (*Parent)(TForm1&);
    // Relative to the parent, not to the window: Label5 at (12, 10) in Panel1 at (8, 8) appears at
    // (20, 18) in the window.
    QRect Place;
    int FontPixels;
    const char* Caption;  // nullptr: not a button
};

// The explicit QWidget* return type makes these three fit the Parent field, whatever the type of
// the member they return.
QWidget* Window(TForm1& f) { return &f; }
QWidget* InPanel1(TForm1& f) { return f.Panel1; }
QWidget* InPanel2(TForm1& f) { return f.Panel2; }

class ControlTest : public MainWindowLayoutTest,
                    public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlTest, SitsAtItsPlaceWithItsFontAndCaption) {
    const ControlCase& c = GetParam();
    QWidget* control = c.Control(form_);
    // A fatal check, since every line below dereferences the pointer.
    ASSERT_NE(control, nullptr);
    // Checked before the place, because the same rectangle means another spot under another
    // parent.
    EXPECT_EQ(control->parentWidget(), c.Parent(form_));
    EXPECT_EQ(control->geometry(), c.Place);
    EXPECT_EQ(control->font().pixelSize(), c.FontPixels);
    if (c.Caption != nullptr) {
        auto* button = qobject_cast<QPushButton*>(control);
        // The cast gives null for any other widget type, so a row with a caption also demands a
        // QPushButton.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(c.Caption));
        EXPECT_TRUE(button->icon().isNull());
    }
}

// Each row gives name, accessor, parent, rectangle, font pixels and caption. The name also becomes
// part of the test name through the lambda at the end, so it must be unique and consist of
// letters, digits or underscores. The rectangles depend on each other: StatusBar1 starts at 657
// and is 33 high, which ends exactly at the window height of 690.
INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTest,
    ::testing::Values(
        ControlCase{
            "Panel1", [](TForm1& f) { return f.Panel1; }, Window, {8, 8, 193, 41}, 11, nullptr},
        ControlCase{
            "Label5", [](TForm1& f) { return f.Label5; }, InPanel1, {12, 10, 69, 20}, 13, nullptr},
        ControlCase{"BitBtn1",
                    [](TForm1& f) { return f.BitBtn1; },
                    InPanel1,
                    {84, 3, 95, 30},
                    11,
                    "打开串口1"},
        ControlCase{"BitBtn6",
                    [](TForm1& f) { return f.BitBtn6; },
                    Window,
                    {240, 8, 137, 41},
                    16,
                    "串口监视窗口"},
        ControlCase{
            "Panel2", [](TForm1& f) { return f.Panel2; }, Window, {8, 56, 649, 489}, 11, nullptr},
        ControlCase{
            "Image1", [](TForm1& f) { return f.Image1; }, InPanel2, {1, 1, 640, 480}, 11, nullptr},
        ControlCase{"BitBtn2",
                    [](TForm1& f) { return f.BitBtn2; },
                    Window,
                    {664, 80, 129, 33},
                    16,
                    "通讯检验"},
        ControlCase{"BitBtn4",
                    [](TForm1& f) { return f.BitBtn4; },
                    Window,
                    {664, 128, 129, 33},
                    16,
                    "Reset"},
        ControlCase{"BitBtn9",
                    [](TForm1& f) { return f.BitBtn9; },
                    Window,
                    {664, 176, 129, 33},
                    16,
                    "拍照"},
        ControlCase{"BitBtn7",
                    [](TForm1& f) { return f.BitBtn7; },
                    Window,
                    {664, 232, 129, 33},
                    16,
                    "连续拍照"},
        ControlCase{"BitBtn5",
                    [](TForm1& f) { return f.BitBtn5; },
                    Window,
                    {664, 336, 129, 33},
                    16,
                    "移动检测状态"},
        ControlCase{"BitBtn3",
                    [](TForm1& f) { return f.BitBtn3; },
                    Window,
                    {664, 408, 121, 33},
                    16,
                    "修改分辨率"},
        ControlCase{"RadioGroup1",
                    [](TForm1& f) { return f.RadioGroup1; },
                    Window,
                    {664, 448, 121, 81},
                    16,
                    nullptr},
        ControlCase{
            "Memo1", [](TForm1& f) { return f.Memo1; }, Window, {8, 544, 649, 105}, 11, nullptr},
        ControlCase{
            "Memo2", [](TForm1& f) { return f.Memo2; }, Window, {664, 544, 145, 105}, 11, nullptr},
        ControlCase{
            "Label2", [](TForm1& f) { return f.Label2; }, Window, {552, 616, 7, 24}, 19, nullptr},
        ControlCase{"StatusBar1",
                    [](TForm1& f) { return f.StatusBar1; },
                    Window,
                    {0, 657, 801, 33},
                    11,
                    nullptr}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindowLayoutTest, ColoursAndDecorations) {
    // The colour group is named because a palette keeps separate colours for active, inactive and
    // disabled widgets.
    EXPECT_EQ(form_.BitBtn4->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor(Qt::red));
    EXPECT_EQ(form_.Memo1->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(form_.Memo1->palette().color(QPalette::Text), QColor(Qt::blue));
    EXPECT_EQ(form_.Label2->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(form_.Label2->font().bold());
    EXPECT_TRUE(form_.Label2->text().isEmpty());
    EXPECT_EQ(form_.Label5->text(), QStringLiteral("控制端口"));
    EXPECT_EQ(form_.BitBtn1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form_.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form_.Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form_.Memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(form_.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form_.Memo2->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form_.Panel2->Caption(), QStringLiteral("Panel2"));
    EXPECT_EQ(form_.Panel2->BorderWidth(), 4);
    EXPECT_TRUE(form_.Panel1->Caption().isEmpty());
    EXPECT_FALSE(form_.Image1->HasPicture());
    // Memo1 covers Label2.
    const QObjectList& children = form_.children();
    // Siblings are painted in child order, so the later one lies on top. Label2 spans 552 to 559
    // across and 616 to 640 down, wholly inside Memo1, which spans 8 to 657 and 544 to 649.
    EXPECT_LT(children.indexOf(form_.Label2), children.indexOf(form_.Memo1));
}

// Counts clearly red pixels. The thresholds also accept the blended edges of smoothed text, while
// white and grey fail: their three channels are about equal, so red above 150 means green is above
// 100 too.
int RedPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++count;
        }
    }
    return count;
}

// Reset's caption is red while the button can be clicked; disabled it greys
// as every other button's caption does.
TEST_F(MainWindowLayoutTest, ResetLooksDisabledWhileDisabled) {
    const QPalette reset = form_.BitBtn4->palette();
    const QColor disabled = reset.color(QPalette::Disabled, QPalette::ButtonText);
    // An enabled button in a window without focus uses the inactive group, so that must be red as
    // well.
    EXPECT_EQ(reset.color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::red));
    // Compared with another button instead of a fixed colour, because the disabled grey comes from
    // the style in use.
    EXPECT_EQ(disabled, form_.BitBtn2->palette().color(QPalette::Disabled, QPalette::ButtonText));
    EXPECT_NE(disabled, QColor(Qt::red));

    form_.SetCommandButtons(false);
    // The palette alone does not prove what is painted, so the button is rendered into an image;
    // grab works without the window being on screen.
    const int redWhileDisabled = RedPixels(form_.BitBtn4->grab().toImage());
    form_.SetCommandButtons(true);
    const int redWhileEnabled = RedPixels(form_.BitBtn4->grab().toImage());
    // Only a lower bound, since the exact number of red pixels depends on the font and its
    // smoothing.
    EXPECT_GT(redWhileEnabled, 10);
    EXPECT_EQ(redWhileDisabled, 0);
}

// One status text; Name labels the test and Text is UTF-8.
struct StatusCase {
    const char* Name;
    const char* Text;
};

class StatusTextTest : public MainWindowLayoutTest,
                       public ::testing::WithParamInterface<StatusCase> {};

// The first panel is as wide as its text needs (never narrower than its
// designed 150 pixels), so no digit is cut off; the other two move right.
TEST_P(StatusTextTest, FirstPanelShowsItsWholeText) {
    const QString text = QString::fromUtf8(GetParam().Text);
    form_.StatusBar1->SetPanelText(0, text);
    const QLabel* first = form_.StatusBar1->Panel(0);
    // The room for text is the contents width less the indent on the left, and it must hold the
    // text as measured in the label's own font.
    EXPECT_GE(first->contentsRect().width() - first->indent(),
              first->fontMetrics().horizontalAdvance(text));
    EXPECT_GE(first->width(), 150);
    EXPECT_EQ(first->x(), 0);
    // The panels adjoin without a gap, so each position follows from the widths before it. With a
    // first panel of 180 the second starts at 180 and the third at 330.
    EXPECT_EQ(form_.StatusBar1->Panel(1)->x(), first->width());
    EXPECT_EQ(form_.StatusBar1->Panel(1)->width(), 150);
    EXPECT_EQ(form_.StatusBar1->Panel(2)->x(), first->width() + 150);
    EXPECT_EQ(form_.StatusBar1->Panel(2)->width(), 50);
    // StatusText must give back the first panel's text unchanged.
    EXPECT_EQ(form_.StatusText(), text);
}

// Pseudo-terminals get port numbers above 1000.
INSTANTIATE_TEST_SUITE_P(
    Texts, StatusTextTest,
    ::testing::Values(StatusCase{"Com3At115200", "控制端口:COM3: 115200"},
                      StatusCase{"Com1009At115200", "控制端口:COM1009: 115200"},
                      StatusCase{"Com1009At256000", "控制端口:COM1009: 256000"},
                      StatusCase{"Com65535At128000", "控制端口:COM65535: 128000"},
                      StatusCase{"Closed", "控制端口:串口关闭1"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainWindowLayoutTest, RadioGroupOffersThreeSizesWithTheFirstSelected) {
    EXPECT_EQ(form_.RadioGroup1->title(), QStringLiteral("分辨率"));
    // findChildren returns the buttons in child order, which the index checks below rely on.
    const QList<QRadioButton*> items = form_.RadioGroup1->findChildren<QRadioButton*>();
    // Fatal, because the lines below index three entries.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("VGA"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("QVGA"));
    EXPECT_EQ(items[2]->text(), QStringLiteral("QQVGA"));
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_FALSE(items[1]->isChecked() || items[2]->isChecked());
}

TEST_F(MainWindowLayoutTest, StatusBarHasThreeEmptyFixedPanels) {
    ASSERT_EQ(form_.StatusBar1->PanelCount(), 3);
    const int widths[] = {150, 150, 50};
    // Running left edge, the sum of the widths so far: the panels start at 0, 150 and 300.
    int left = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form_.StatusBar1->Panel(i)->x(), left);
        EXPECT_EQ(form_.StatusBar1->Panel(i)->width(), widths[i]);
        EXPECT_TRUE(form_.StatusBar1->PanelText(i).isEmpty());
        left += widths[i];
    }
    EXPECT_TRUE(form_.StatusText().isEmpty());
}

TEST_F(MainWindowLayoutTest, StartStateAsksToOpenThePort) {
    EXPECT_EQ(Lines(form_.Memo1), QStringList{QStringLiteral("请开启串口")});
    EXPECT_TRUE(Lines(form_.Memo2).isEmpty());
    // The list type is spelled out because RadioGroup1 is not a button, and a braced list of mixed
    // pointer types cannot be deduced.
    for (QWidget* off :
         std::initializer_list<QWidget*>{form_.BitBtn2, form_.BitBtn4, form_.BitBtn9, form_.BitBtn3,
                                         form_.BitBtn7, form_.RadioGroup1}) {
        // The object name tells which control failed, as the loop uses one line for all of them.
        EXPECT_FALSE(off->isEnabled()) << off->objectName().toStdString();
    }
    for (QWidget* on : {form_.BitBtn1, form_.BitBtn5, form_.BitBtn6}) {
        EXPECT_TRUE(on->isEnabled());
    }
    EXPECT_TRUE(form_.Timer1->Enabled());
    EXPECT_EQ(form_.Timer1->Interval(), 1);
}

TEST_F(MainWindowLayoutTest, SetCommandButtonsSwitchesExactlyTheFive) {
    const std::initializer_list<QWidget*> five = {form_.BitBtn2, form_.BitBtn4, form_.BitBtn9,
                                                  form_.BitBtn3, form_.BitBtn7};
    const std::initializer_list<QWidget*> others = {form_.BitBtn1, form_.BitBtn5, form_.BitBtn6};
    // The buttons start disabled, so the first true is a real change; false and true again cover
    // both directions.
    for (bool on : {true, false, true}) {
        form_.SetCommandButtons(on);
        for (QWidget* button : five) EXPECT_EQ(button->isEnabled(), on);
        // These three must stay usable even while the command buttons are off.
        for (QWidget* button : others) EXPECT_TRUE(button->isEnabled());
        // The size selection is not part of the switch and stays disabled even when the buttons
        // come on.
        EXPECT_FALSE(form_.RadioGroup1->isEnabled());
    }
}

}  // namespace

namespace {

// The logs that fill without end during a mode keep their latest lines only.
TEST_F(MainWindowLayoutTest, LogsKeepTheirLatestLinesOnly) {
    // Called through the interface, the way the link reports to the window.
    Vc0706::ILinkObserver& observer = form_;
    // 500 lines more than a memo may hold, so the oldest 500 must have been dropped.
    const int lines = MemoLineLimit + 500;
    for (int i = 0; i < lines; ++i) {
        observer.CommandLogAdd(QStringLiteral("line %1").arg(i));
        // The running number is passed as the bytes done, which the checks below expect at the end
        // of each Memo2 line.
        observer.ChunkStored(Vc0706::Protocol::ChunkSize, static_cast<uint64_t>(i), 100);
    }
    for (QPlainTextEdit* memo : {form_.Memo1, form_.Memo2}) {
        const QStringList kept = Lines(memo);
        // Exactly the limit: trimming must neither lag behind nor remove too much. Fatal, so that
        // first and last are not called on an empty list.
        ASSERT_EQ(kept.size(), MemoLineLimit);
        EXPECT_TRUE(kept.last().endsWith(QString::number(lines - 1)));
        EXPECT_TRUE(kept.first().endsWith(QString::number(lines - MemoLineLimit)));
    }
}

}  // namespace
