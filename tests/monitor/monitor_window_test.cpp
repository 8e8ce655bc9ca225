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

class MonitorWindow : public testing::Test {
  protected:
    TQzCommDevice comm;
    TForm2 form{comm};
};

struct ControlCase {
    const char* name;
    QRect geometry;
    const char16_t* caption;  // nullptr: no caption to check
};

class MonitorWindowControls : public MonitorWindow,
                              public testing::WithParamInterface<ControlCase> {};

TEST_P(MonitorWindowControls, PlacedSizedAndLabelledWithTheLargeFont) {
    const ControlCase& c = GetParam();
    auto* control = form.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->parentWidget(), &form);
    EXPECT_EQ(control->geometry(), c.geometry);
    EXPECT_EQ(control->font().pixelSize(), 16);
    EXPECT_EQ(control->font().family(), QStringLiteral("MS Sans Serif"));
    if (c.caption != nullptr) {
        const QString caption = QString::fromUtf16(c.caption);
        const auto* button = qobject_cast<QPushButton*>(control);
        const auto* label = qobject_cast<QLabel*>(control);
        ASSERT_TRUE(button != nullptr || label != nullptr) << c.name;
        EXPECT_EQ(button != nullptr ? button->text() : label->text(), caption);
    }
    // Resizing the window moves nothing.
    form.resize(700, 500);
    EXPECT_EQ(control->geometry(), c.geometry);
}

INSTANTIATE_TEST_SUITE_P(Form, MonitorWindowControls,
                         testing::Values(ControlCase{"Edit1", {24, 16, 361, 29}, nullptr},
                                         ControlCase{"BitBtn1", {400, 16, 73, 33}, u"发送"},
                                         ControlCase{"Label1", {32, 56, 97, 20}, u"串口接收:"},
                                         ControlCase{"Memo1", {24, 88, 361, 193}, nullptr},
                                         ControlCase{"BitBtn2", {400, 88, 73, 33}, u"清空"}),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(MonitorWindow, SizeableTopLevelWindowAtItsPlaceStartingEmpty) {
    EXPECT_TRUE(form.isWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Form2"));
    EXPECT_EQ(form.font().pixelSize(), 11);
    EXPECT_TRUE(form.Edit1->text().isEmpty());
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.frameGeometry().topLeft(), TForm2::OuterPosition);
    EXPECT_EQ(form.frameGeometry().size(), TForm2::OuterSize);
    EXPECT_NE(form.minimumSize(), form.maximumSize());
}

TEST_F(MonitorWindow, CloseBoxHidesAndShowingAgainKeepsLineAndDisplay) {
    QPointer<TForm2> alive(&form);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("56 00 11 00"));
    form.Memo1->appendPlainText(QStringLiteral("76 00 11 00"));
    form.Memo1->appendPlainText(QStringLiteral("0A FF"));

    // The window system's close request, as the close box sends it.
    ASSERT_NE(form.windowHandle(), nullptr);
    form.windowHandle()->close();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
    ASSERT_FALSE(alive.isNull());

    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("56 00 11 00"));
    EXPECT_EQ(Lines(form.Memo1),
              (QStringList{QStringLiteral("76 00 11 00"), QStringLiteral("0A FF")}));
}

TEST_F(MonitorWindow, ClearEmptiesTheDisplayAndKeepsTheLine) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.Edit1->setText(QStringLiteral("41 42"));
    for (int i = 0; i < 50; ++i) form.Memo1->appendPlainText(QStringLiteral("76 00 %1").arg(i));

    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);

    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_EQ(form.Memo1->blockCount(), 1);  // one empty block: nothing left
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("41 42"));
}

TEST_F(MonitorWindow, SendWhileThePortIsClosedShowsNothingAndKeepsTheLine) {
    TModalWatcher modals;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_FALSE(comm.fGetActive());
    form.Edit1->setText(QStringLiteral("56 00 11 00"));

    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    testsupport::Pump(200);  // a box, had one been opened, would be answered by now

    EXPECT_TRUE(modals.Boxes().isEmpty()) << modals.Texts().join(u'|').toStdString();
    EXPECT_EQ(modals.DialogCount(), 0);
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("56 00 11 00"));
    EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(comm.fGetOutQueue().IsEmpty());
}

}  // namespace
