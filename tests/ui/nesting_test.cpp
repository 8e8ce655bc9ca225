// Handlers nested in a waiting handler, and a close request during a wait.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/handler_guard.h"
#include "serial/qz_comm_device.h"
#include "tests/support/camera_rig.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"
#include "ui/receive_timer.h"

namespace {

using testsupport::TCameraRig;

const QString W1 = QStringLiteral("56 00 31 06 01 02 1A 06 60 01");
const QString W2 = QStringLiteral("56 00 31 06 01 02 1A 08 20 01");
const QString W3 = QStringLiteral("56 00 31 06 01 02 0E 02 60 01");
const QString W4 = QStringLiteral("56 00 31 06 01 02 12 14 60 01");
const QString W5 = QStringLiteral("56 00 31 06 01 02 12 16 20 01");

class NestingTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig_.OpenPortAndClearRecord()); }
    TCameraRig rig_;
};

TEST_F(NestingTest, AClickDuringAWaitRunsToItsEndInsideIt) {
    TForm1& form = rig_.Form1();
    // The second click lands in the wait for the first write's reply.
    rig_.Sim().SetReplyDelay(0x31, 300, 1);
    testsupport::WhenLineAppears(form.Memo1, QStringLiteral("SEND CMD: "),
                                 [&] { form.BitBtn3->click(); });
    form.BitBtn3->click();
    EXPECT_EQ(rig_.FramesHex(), (QStringList{W1, W1, W2, W3, W4, W5, W2, W3, W4, W5}));
    EXPECT_EQ(platform::HandlerDepth(), 0);
}

TEST_F(NestingTest, APortClosingNestedInTheResetsPauseLetsTheResetFinish) {
    TForm1& form = rig_.Form1();
    QStringList events;
    // In the second of pumping that follows the result line.
    testsupport::WhenLineAppears(form.Memo2, QStringLiteral("DSP Reset"), [&] {
        form.BitBtn1->click();
        events << QStringLiteral("closed inside, depth %1").arg(platform::HandlerDepth());
    });
    form.BitBtn4->click();
    events << QStringLiteral("reset returned");

    EXPECT_EQ(events, (QStringList{QStringLiteral("closed inside, depth 1"),
                                   QStringLiteral("reset returned")}));
    EXPECT_EQ(rig_.Memo2Lines(), QStringList{QStringLiteral("DSP Reset：成功")});
    EXPECT_FALSE(form.QzComm1->Active());
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("打开串口1"));
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_TRUE(form.BitBtn2->isEnabled());
    EXPECT_TRUE(rig_.Modals().Boxes().isEmpty());
}

TEST_F(NestingTest, AClosingNestedInAnExchangeMakesTheLaterSendsFail) {
    TForm1& form = rig_.Form1();
    rig_.Sim().SetReplyDelay(0x31, 300, 1);
    testsupport::WhenLineAppears(form.Memo1, QStringLiteral("SEND CMD: "),
                                 [&] { form.BitBtn1->click(); });
    form.BitBtn3->click();
    // The first write went out; the four after the closing failed, header
    // and data each with the message.
    EXPECT_EQ(rig_.FramesHex(), QStringList{W1});
    EXPECT_EQ(rig_.Modals().Texts().size(), 8);
    EXPECT_EQ(rig_.Modals().Texts().value(0), QStringLiteral("串口未打开"));
}

TEST_F(NestingTest, ACloseRequestDuringAWaitEndsTheRunWhenTheHandlerReturns) {
    TForm1& form = rig_.Form1();
    form.show();
    rig_.Form2().show();  // the monitor being shown keeps nothing alive
    bool refused = false;
    bool visibleAfterTheRequest = false;
    bool resetStillWaiting = false;
    QTimer::singleShot(0, [&] { form.BitBtn4->click(); });
    testsupport::WhenLineAppears(form.Memo2, QStringLiteral("DSP Reset"), [&] {
        refused = !form.close();
        visibleAfterTheRequest = form.isVisible();
        resetStillWaiting = platform::HandlerDepth() > 0;
    });
    // A safety net: a run that does not end fails instead of hanging.
    QTimer::singleShot(testsupport::GenerousMs, [] { QCoreApplication::exit(99); });

    const int result = QApplication::exec();

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(visibleAfterTheRequest);
    EXPECT_TRUE(resetStillWaiting);
    EXPECT_FALSE(form.isVisible());
    // The reset ran to its end: result line and buttons back.
    EXPECT_EQ(rig_.Memo2Lines(), QStringList{QStringLiteral("DSP Reset：成功")});
    EXPECT_TRUE(form.BitBtn2->isEnabled());
}

TEST_F(NestingTest, ClosingTheIdleMainWindowEndsTheRunWhileTheMonitorIsShown) {
    TForm1& form = rig_.Form1();
    form.show();
    rig_.Form2().show();
    bool closed = false;
    QTimer::singleShot(50, [&] { closed = form.close(); });
    QTimer::singleShot(testsupport::GenerousMs, [] { QCoreApplication::exit(99); });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
