// The one-shot buttons against the simulated camera: communication check,
// reset with its pumped second and purges, change resolution, and the
// monitor button.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <ostream>

#include "camera/receive_link.h"
#include "serial/qz_comm_device.h"
#include "tests/support/camera_rig.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace {

using testsupport::PrintTo;

using testsupport::TCameraRig;

using testsupport::CommandButtonsDisabled;
using testsupport::CommandButtonsEnabled;

// Clicks the main window's command buttons and compares what each click leaves behind: frames that
// reached the simulated camera, log lines in Memo1, result lines in Memo2. Every test starts with
// the port open and the record cleared, so exact list comparisons hold only what the test itself
// caused. A click runs its whole command before it returns, so the expectations follow it without
// waiting. State in the middle of a command is caught by a WhenLineAppears callback, which has to
// be registered before the click.
class OneShotTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(rig_.OpenPortAndClearRecord()); }
    TCameraRig rig_;
};

struct CheckCase {
    const char* Name;
    // Applied to the simulator before the click, so it already shapes the reply to that click's
    // command; an empty lambda leaves the camera answering normally.
    std::function<void(sim::TSimCamera&)> Fault;
    const char* Result;
};

class CheckButtonTest : public OneShotTest, public ::testing::WithParamInterface<CheckCase> {};

// Puts a line into Memo1 first, so that the clearing can be seen, then runs one check under the
// case's fault.
TEST_P(CheckButtonTest, ClearsTheLogAndAddsTheResultLine) {
    const CheckCase& c = GetParam();
    c.Fault(rig_.Sim());
    TForm1& form = rig_.Form1();
    form.Memo1->appendPlainText(QStringLiteral("earlier line"));
    form.BitBtn2->click();

    const QStringList log = rig_.Memo1Lines();
    // The sent frame and the received line make two; had the click kept "earlier line" there would
    // be three. Being an ASSERT, it also guards the indexing of log[0] and log[1] below.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0], QStringLiteral("SEND CMD: 56 00 11 00"));
    // Only the prefix is compared, because the byte count and the bytes after it depend on what
    // the camera answers in each case.
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("UART RECEIVE["))) << log[1].toStdString();
    EXPECT_EQ(rig_.Memo2Lines(), QStringList{QString::fromUtf8(c.Result)});
    EXPECT_TRUE(CommandButtonsEnabled(form));
    // A single frame in all three cases: a failed check is not sent again.
    EXPECT_EQ(rig_.FramesHex(), QStringList{QStringLiteral("56 00 11 00")});
}

// The last argument names each instance after its case, as in
// Replies/CheckButtonTest.ClearsTheLogAndAddsTheResultLine/Silent. GoogleTest needs these names to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Replies, CheckButtonTest,
    ::testing::Values(
        CheckCase{"Answered", [](sim::TSimCamera&) {}, "通讯检验：成功"},
        CheckCase{"Silent", [](sim::TSimCamera& sim) { sim.SetNoReplyTo(0x11); }, "通讯检验：失败"},
        CheckCase{"WrongEcho", [](sim::TSimCamera& sim) { sim.SetWrongEcho(0x11, true); },
                  "通讯检验：失败"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OneShotTest, TheCheckDisablesTheCommandButtonsWhileItWaits) {
    TForm1& form = rig_.Form1();
    // The late reply keeps the click waiting long enough for the callback to look at the buttons
    // in the middle of the command.
    rig_.Sim().SetReplyDelay(0x11, 300);
    // Starts as false, so the test also fails when the callback never runs.
    bool disabledDuringTheWait = false;
    testsupport::WhenLineAppears(form.Memo1, QStringLiteral("SEND CMD: "),
                                 [&] { disabledDuringTheWait = CommandButtonsDisabled(form); });
    form.BitBtn2->click();
    EXPECT_TRUE(disabledDuringTheWait);
    EXPECT_TRUE(CommandButtonsEnabled(form));
}

struct ResetCase {
    const char* Name;
    std::function<void(sim::TSimCamera&)> Fault;
    const char* Result;
};

class ResetButtonTest : public OneShotTest, public ::testing::WithParamInterface<ResetCase> {};

// The callback runs inside click(), when the result line appears, and records the window's state
// at that moment. The expectations then compare that snapshot with the state after click() has
// returned.
TEST_P(ResetButtonTest, AddsTheResultAtOnceAndEnablesTheButtonsAfterTheSecond) {
    const ResetCase& c = GetParam();
    c.Fault(rig_.Sim());
    TForm1& form = rig_.Form1();
    QStringList resultDuringThePause;
    bool disabledDuringThePause = false;
    QElapsedTimer sinceTheResult;
    // This prefix occurs in the success text and in the failure text, so one callback serves both
    // cases.
    testsupport::WhenLineAppears(form.Memo2, QStringLiteral("DSP Reset"), [&] {
        sinceTheResult.start();
        resultDuringThePause = rig_.Memo2Lines();
        disabledDuringThePause = CommandButtonsDisabled(form);
    });
    form.BitBtn4->click();

    // The timer is valid only if the callback started it; elapsed() has no defined value for a
    // timer that never was.
    ASSERT_TRUE(sinceTheResult.isValid());
    // The bound lies 100 ms under the full second, which leaves room for a callback that runs
    // slightly after the line was added.
    EXPECT_GE(sinceTheResult.elapsed(), 900);  // the second of pumping came after the line
    EXPECT_EQ(resultDuringThePause, QStringList{QString::fromUtf8(c.Result)});
    EXPECT_TRUE(disabledDuringThePause);
    // The same single line as during the pause: the end of the reset adds nothing to Memo2.
    EXPECT_EQ(rig_.Memo2Lines(), QStringList{QString::fromUtf8(c.Result)});
    EXPECT_TRUE(CommandButtonsEnabled(form));
    // value(0) gives an empty string for an empty list, so a missing log fails the comparison
    // instead of indexing out of range.
    EXPECT_EQ(rig_.Memo1Lines().value(0), QStringLiteral("SEND CMD: 56 00 26 00"));
    EXPECT_EQ(rig_.FramesHex(), QStringList{QStringLiteral("56 00 26 00")});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ResetButtonTest,
    ::testing::Values(ResetCase{"Answered", [](sim::TSimCamera&) {}, "DSP Reset：成功"},
                      ResetCase{"Silent", [](sim::TSimCamera& sim) { sim.SetNoReplyTo(0x26); },
                                "DSP Reset：失败"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OneShotTest, TheResetsPauseKeepsCollectingAndThePurgesLeaveTheAccumulator) {
    TForm1& form = rig_.Form1();
    // Something arrives during the pause: the poll appends it.
    testsupport::WhenLineAppears(form.Memo2, QStringLiteral("DSP Reset"),
                                 [&] { rig_.Sim().SendBurst(7); });
    form.BitBtn4->click();
    // Reply and boot text first, then the seven bytes; nothing removed them.
    Vc0706::TCameraLink& link = form.Link();
    // Five bytes for the reply plus the seven of the burst. It is a lower bound because the boot
    // text adds a length the test does not fix.
    EXPECT_GE(link.ReceivedCount(), 5 + 7);
    // Counts back from the end for the same reason: with 40 bytes received this points at index
    // 33, and the burst is indexes 33 to 39.
    const uint8_t* tail = link.ReceivedAt(static_cast<uint16_t>(link.ReceivedCount() - 7));
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 7), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6}));
    uint8_t peek = 0;
    // A read of length zero returns 0 when no package is waiting, so the poll has taken everything
    // that arrived.
    EXPECT_EQ(form.QzComm1->Read(&peek, 0), 0);
    EXPECT_TRUE(form.QzComm1->fGetOutQueue().IsEmpty());
}

TEST_F(OneShotTest, ChangeResolutionSendsTheFiveWritesAndDisablesNothing) {
    TForm1& form = rig_.Form1();
    form.Memo1->clear();
    form.Memo1->appendPlainText(QStringLiteral("kept"));
    form.Memo2->appendPlainText(QStringLiteral("kept too"));
    bool enabledDuringTheWrites = false;
    testsupport::WhenLineAppears(form.Memo1, QStringLiteral("SEND CMD: "),
                                 [&] { enabledDuringTheWrites = CommandButtonsEnabled(form); });
    form.BitBtn3->click();

    // The list comparison covers the order of the writes as well as their bytes.
    EXPECT_EQ(rig_.FramesHex(), (QStringList{QStringLiteral("56 00 31 06 01 02 1A 06 60 01"),
                                             QStringLiteral("56 00 31 06 01 02 1A 08 20 01"),
                                             QStringLiteral("56 00 31 06 01 02 0E 02 60 01"),
                                             QStringLiteral("56 00 31 06 01 02 12 14 60 01"),
                                             QStringLiteral("56 00 31 06 01 02 12 16 20 01")}));
    const QStringList log = rig_.Memo1Lines();
    // The kept line plus a send line and a receive line for each of the five writes: 1 + 5 * 2 =
    // 11. Index 10 is therefore the reply to the last write.
    ASSERT_EQ(log.size(), 11);
    EXPECT_EQ(log[0], QStringLiteral("kept"));
    EXPECT_EQ(log[1], QStringLiteral("SEND CMD: 56 00 31 06 01 02 1A 06 60 01"));
    EXPECT_EQ(log[10], QStringLiteral("UART RECEIVE[5 Bytes]: 76 00 31 00 00"));
    EXPECT_EQ(rig_.Memo2Lines(), QStringList{QStringLiteral("kept too")});
    EXPECT_TRUE(enabledDuringTheWrites);
    EXPECT_TRUE(CommandButtonsEnabled(form));
}

TEST_F(OneShotTest, TheMonitorButtonShowsTheMonitorWhichThenEchoesPackages) {
    TForm1& form = rig_.Form1();
    EXPECT_FALSE(rig_.Form2().isVisible());
    form.BitBtn6->click();
    EXPECT_TRUE(rig_.Form2().isVisible());
    // A second click leaves the window shown: the button opens the monitor and does not toggle it.
    form.BitBtn6->click();
    EXPECT_TRUE(rig_.Form2().isVisible());

    // The monitor has to be visible before this check, since packages are echoed only while it is
    // shown. The 16 bytes of the reply arrive as one package and so give one line.
    form.BitBtn2->click();
    EXPECT_EQ(testsupport::Lines(rig_.Form2().Memo1),
              QStringList{QStringLiteral("76 00 11 00 0B 56 43 30 37 30 33 20 31 2E 30 30")});
}

}  // namespace
