// The monitor window on its own: form, controls, close box, clearing, and a
// send while the serial component's port is closed.

#include "ui/monitor_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "serial/qz_comm_device.h"
#include "tests/support/memo_lines.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/wait.h"

namespace {

using testsupport::Lines;

// A fresh pair per test. No test here opens the component's port, so whatever the form does, it
// does with the port closed.
class MonitorWindow : public testing::Test {
  protected:
    // Declared before the form, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the component outlives the form.
    TQzCommDevice comm_;
    TForm2 form_{comm_};
};

// One control's expected look. Name is both the object name searched for and the test's suffix, so
// it must be unique and hold only letters, digits and underscores.
struct ControlCase {
    const char* Name;
    QRect Geometry;
    const char16_t* Caption;  // nullptr: no caption to check
};

class MonitorWindowControls : public MonitorWindow,
                              public testing::WithParamInterface<ControlCase> {};

TEST_P(MonitorWindowControls, PlacedSizedAndLabelledWithTheLargeFont) {
    const ControlCase& c = GetParam();
    // Searches the whole tree below the form by object name; the parent check then rules out a
    // control nested in some other widget.
    auto* control = form_.findChild<QWidget*>(QString::fromLatin1(c.Name));
    ASSERT_NE(control, nullptr) << c.Name;
    EXPECT_EQ(control->parentWidget(), &form_);
    EXPECT_EQ(control->geometry(), c.Geometry);
    // The form's own font is 11 pixels high, so this fails for a control that merely inherits it.
    EXPECT_EQ(control->font().pixelSize(), 16);
    EXPECT_EQ(control->font().family(), QStringLiteral("MS Sans Serif"));
    if (c.Caption != nullptr) {
        const QString caption = QString::fromUtf16(c.Caption);
        // Whichever cast succeeds supplies the text. A captioned control of neither type stops at
        // the assertion, before the null label could be read.
        const auto* button = qobject_cast<QPushButton*>(control);
        const auto* label = qobject_cast<QLabel*>(control);
        ASSERT_TRUE(button != nullptr || label != nullptr) << c.Name;
        EXPECT_EQ(button != nullptr ? button->text() : label->text(), caption);
    }
    // Resizing the window moves nothing.
    form_.resize(700, 500);
    EXPECT_EQ(control->geometry(), c.Geometry);
}

INSTANTIATE_TEST_SUITE_P(Form, MonitorWindowControls,
                         testing::Values(ControlCase{"Edit1", {24, 16, 361, 29}, nullptr},
                                         ControlCase{"BitBtn1", {400, 16, 73, 33}, u"发送"},
                                         ControlCase{"Label1", {32, 56, 97, 20}, u"串口接收:"},
                                         ControlCase{"Memo1", {24, 88, 361, 193}, nullptr},
                                         ControlCase{"BitBtn2", {400, 88, 73, 33}, u"清空"}),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                             return std::string(info.param.Name);
                         });

TEST_F(MonitorWindow, SizeableTopLevelWindowAtItsPlaceStartingEmpty) {
    EXPECT_TRUE(form_.isWindow());
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(form_.font().pixelSize(), 11);
    EXPECT_TRUE(form_.Edit1->text().isEmpty());
    EXPECT_TRUE(form_.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form_.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    // The frame's position and size are compared only once the window is exposed, since the window
    // system adds the frame.
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    EXPECT_EQ(form_.frameGeometry().topLeft(), TForm2::OuterPosition);
    EXPECT_EQ(form_.frameGeometry().size(), TForm2::OuterSize);
    // Equal minimum and maximum sizes would fix the window's size.
    EXPECT_NE(form_.minimumSize(), form_.maximumSize());
}

TEST_F(MonitorWindow, CloseBoxHidesAndShowingAgainKeepsLineAndDisplay) {
    // Turns null if the form is destroyed. The form is a fixture member, so a close that deleted
    // it would have it destroyed twice.
    QPointer<TForm2> alive(&form_);
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.Edit1->setText(QStringLiteral("56 00 11 00"));
    form_.Memo1->appendPlainText(QStringLiteral("76 00 11 00"));
    form_.Memo1->appendPlainText(QStringLiteral("0A FF"));

    // The window system's close request, as the close box sends it.
    ASSERT_NE(form_.windowHandle(), nullptr);
    // The native window exists only after the first show, and its close may be handled later,
    // hence the wait for the form to hide.
    form_.windowHandle()->close();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form_.isVisible(); }));
    ASSERT_FALSE(alive.isNull());

    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    EXPECT_EQ(form_.Edit1->text(), QStringLiteral("56 00 11 00"));
    EXPECT_EQ(Lines(form_.Memo1),
              (QStringList{QStringLiteral("76 00 11 00"), QStringLiteral("0A FF")}));
}

TEST_F(MonitorWindow, ClearEmptiesTheDisplayAndKeepsTheLine) {
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    form_.Edit1->setText(QStringLiteral("41 42"));
    // Lines "76 00 0" to "76 00 49", far more than the 193-pixel display shows at once, so
    // clearing must also drop those scrolled out of view.
    for (int i = 0; i < 50; ++i) form_.Memo1->appendPlainText(QStringLiteral("76 00 %1").arg(i));

    QTest::mouseClick(form_.BitBtn2, Qt::LeftButton);

    EXPECT_TRUE(form_.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form_.Memo1->blockCount(), 1);  // one empty block: nothing left
    EXPECT_EQ(form_.Edit1->text(), QStringLiteral("41 42"));
}

TEST_F(MonitorWindow, SendWhileThePortIsClosedShowsNothingAndKeepsTheLine) {
    // In place before the click, so that a box opened during it is noticed.
    TModalWatcher modals;
    form_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form_));
    ASSERT_FALSE(comm_.fGetActive());
    form_.Edit1->setText(QStringLiteral("56 00 11 00"));

    QTest::mouseClick(form_.BitBtn1, Qt::LeftButton);
    testsupport::Pump(200);  // a box, had one been opened, would be answered by now

    EXPECT_TRUE(modals.Boxes().isEmpty()) << modals.Texts().join(u'|').toStdString();
    EXPECT_EQ(modals.DialogCount(), 0);
    EXPECT_EQ(form_.Edit1->text(), QStringLiteral("56 00 11 00"));
    EXPECT_TRUE(form_.Memo1->toPlainText().isEmpty());
    // Nothing may stay queued, or it would be waiting when the port is opened later.
    EXPECT_TRUE(comm_.fGetOutQueue().IsEmpty());
}

}  // namespace
