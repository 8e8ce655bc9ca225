// Continuous capture and motion detection through the real buttons: the stop
// clicks that run nested in a mode's waits, the controls held while a capture
// or a mode runs, a switch-on the camera does not take, and the modes with the
// port closed.

#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "camera/chunk_reader.h"
#include "serial/qz_comm_device.h"
#include "tests/snapshot/small_jpeg.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/snapshot/when.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"
#include "ui/captions.h"
#include "ui/image_box.h"
#include "ui/jpeg_picture.h"
#include "ui/main_window.h"

namespace snapshottest {
namespace {

using testsupport::PrintTo;

using namespace Captions;

// In these tests the click that starts a mode returns only after the mode has ended, so whatever
// must happen meanwhile is armed on a TWhen before that click. Steps save what they see in locals
// of the test, which are checked once the outer click has returned.
class ModesTest : public TSnapshotTest {
  protected:
    // Should a mode fail to end, the captions are set to idle after a long
    // time so that its loop ends and the test fails instead of hanging.
    void AddWatchdog(TWhen& when) {
        // Held through a shared_ptr copied into the condition, because the condition is still
        // polled after this function has returned. The time starts counting here, so the watchdog
        // is added shortly before the mode is started.
        auto deadline = std::make_shared<QDeadlineTimer>(4 * testsupport::GenerousMs);
        // In a passing run this step never fires and is still pending at the end, so a test with a
        // watchdog cannot ask for Pending() to be 0.
        when.Add([deadline] { return deadline->hasExpired(); },
                 [this] {
                     ADD_FAILURE() << "the mode did not end in time";
                     // The helper does not know which mode is running, so it sets both captions;
                     // the idle mode's caption merely keeps its text.
                     Form().BitBtn7->setText(ContinuousIdle);
                     Form().BitBtn5->setText(MotionIdle);
                 });
    }

    // Counts whole-frame matches among the frames recorded since they were last cleared, so a
    // frame that differs in one byte is not counted.
    int FramesSent(const QString& frame) { return CountOf(Rig().FramesHex(), frame); }

    // A report counts only once the switch-on exchange is over (its reply
    // logged): from then on the mode waits for reports.
    bool SwitchedOn() {
        const QStringList log = Rig().Memo1Lines();
        // A sent line at index 5 of a 6-line log gives 5 + 1 < 6, false: no reply yet. A seventh
        // line makes it true. Without the test for sent >= 0, a missing line (-1) would pass as
        // soon as the log held anything.
        const qsizetype sent = log.indexOf(QStringLiteral("SEND CMD: ") + MotionSwitchFrame(true));
        return sent >= 0 && sent + 1 < log.size();
    }

    // Null as long as Image1 has no picture; the steps below use the change to non-null as the
    // sign that a capture has got as far as loading one.
    const TJpegPicture* PictureNow() { return Form().Image1->Picture(); }
};

// The stop is clicked while the only chunk is awaited. The capture must still run through to
// control 03 and write its file, and no second control 00 may follow.
TEST_F(ModesTest, StopDuringACaptureLetsItFinishAndStartsNoOther) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = SmallJpeg(80, 60, 0, 120, 0);
    Sim().SetFrameBuffer(frame);
    QString captionAfterStop;
    // All start out false, and two of them are expected to be true, so a step that never ran fails
    // the test instead of passing unnoticed.
    bool stopEnabled = false, othersOffAfterStop = false, othersOffAtControl03 = false;
    TWhen when;
    AddWatchdog(when);
    // This picture fits into one chunk, so a single read asks for its whole length and the capture
    // is then waiting for that reply.
    when.Add([&] { return FramesSent(ReadFrame(0, static_cast<uint32_t>(frame.size()))) > 0; },
             [&] {
                 Form().BitBtn7->click();  // nested stop
                 // Read as soon as the nested click returns, while the outer capture is still
                 // unfinished: the caption goes idle at once, but the button itself must be
                 // disabled.
                 captionAfterStop = Form().BitBtn7->text();
                 stopEnabled = Form().BitBtn7->isEnabled();
                 othersOffAfterStop = !Form().BitBtn2->isEnabled() &&
                                      !Form().BitBtn4->isEnabled() &&
                                      !Form().BitBtn9->isEnabled() && !Form().BitBtn3->isEnabled();
             });
    // Control 03 is the last frame of a capture. The controls must still be held at that point,
    // not released as soon as the picture data is in.
    when.Add([&] { return FramesSent(ControlFrame(0x03)) > 0; },
             [&] { othersOffAtControl03 = !Form().BitBtn9->isEnabled(); });

    Form().BitBtn7->click();

    EXPECT_EQ(captionAfterStop, ContinuousIdle);
    EXPECT_FALSE(stopEnabled) << "a new start would run inside the capture under way";
    EXPECT_TRUE(othersOffAfterStop);
    EXPECT_TRUE(othersOffAtControl03);
    EXPECT_EQ(Rig().FramesHex(),
              (QStringList{ControlFrame(0x00), LengthFrame(),
                           ReadFrame(0, static_cast<uint32_t>(frame.size())), ControlFrame(0x03)}));
    EXPECT_TRUE(ImageFileBytes() == frame);
    EXPECT_NE(PictureNow(), nullptr);
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    EXPECT_TRUE(CommandButtonsAre(true));
}

TEST_F(ModesTest, StopDuringThePauseEndsTheModeWithoutAnotherCapture) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetFrameBuffer(SmallJpeg(80, 60, 0, 0, 120));
    // Starts at -1 so that a step that never ran cannot be mistaken for a stop before any capture.
    int capturesStartedAtStop = -1;
    TWhen when;
    AddWatchdog(when);
    // The picture is loaded last in a capture; the next wait is the pause.
    when.Add([&] { return PictureNow() != nullptr; },
             [&] {
                 // Taken before the stop click: one capture at this moment and still one after the
                 // mode has ended means that the stop cut the pause short of a new capture.
                 capturesStartedAtStop = FramesSent(ControlFrame(0x00));
                 Form().BitBtn7->click();
             });

    Form().BitBtn7->click();

    EXPECT_EQ(capturesStartedAtStop, 1);
    EXPECT_EQ(FramesSent(ControlFrame(0x00)), 1);
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    EXPECT_TRUE(CommandButtonsAre(true));
}

TEST_F(ModesTest, ContinuousCaptureGoesOnAfterACaptureThatGaveUp) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = SmallJpeg(80, 60, 90, 90, 0);
    const uint32_t length = static_cast<uint32_t>(frame.size());
    Sim().SetFrameBuffer(frame);
    // Given without a count, the fault lasts through every re-request of the chunk, until the step
    // below clears it.
    Sim().SetNoReplyTo(0x32);
    const QString gaveUp = QStringLiteral("read failed at 0: capture abandoned");
    int capturesWhenGivenUp = -1;
    TWhen when;
    AddWatchdog(when);
    // The fault is lifted once the first capture has reported giving up, so that the second one,
    // started by the mode itself, can succeed.
    when.Add([&] { return Rig().Memo2Lines().contains(gaveUp); },
             [&] {
                 capturesWhenGivenUp = FramesSent(ControlFrame(0x00));
                 Sim().ClearFaults();
             });
    // The abandoned capture loads no picture, so a non-null picture can only come from the second
    // one; the mode is stopped there.
    when.Add([&] { return PictureNow() != nullptr; }, [&] { Form().BitBtn7->click(); });

    Form().BitBtn7->click();

    EXPECT_EQ(capturesWhenGivenUp, 1);
    QStringList expected{ControlFrame(0x00), LengthFrame()};
    // The first capture uses up all its attempts at offset 0 and resumes the camera with control
    // 03. The second needs a single read.
    for (int i = 0; i < Vc0706::MaxChunkAttempts; ++i) expected << ReadFrame(0, length);
    expected << ControlFrame(0x03) << ControlFrame(0x00) << LengthFrame() << ReadFrame(0, length)
             << ControlFrame(0x03);
    EXPECT_EQ(Rig().FramesHex(), expected);
    EXPECT_TRUE(ImageFileBytes() == frame);
    EXPECT_TRUE(CommandButtonsAre(true));
}

TEST_F(ModesTest, MotionDetectionCountsReportsAndStartsAgainAtOne) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const QString first = QStringLiteral("检测到移动:1");
    const QString second = QStringLiteral("检测到移动:2");
    // Receives the camera's detection state after the stop, so true means still on. Starting at
    // true makes the check fail if the stop step never runs.
    bool switchedOffAtStop = true;
    {
        // Each run gets its own TWhen, and with it a watchdog whose time starts afresh.
        TWhen when;
        AddWatchdog(when);
        when.Add([&] { return SwitchedOn(); }, [&] { Sim().TriggerMotion(); });
        // The second report is triggered only after the first has been counted in Memo2, so the
        // two cannot run into one another.
        when.Add([&] { return Rig().Memo2Lines().contains(first); },
                 [&] { Sim().TriggerMotion(); });
        when.Add([&] { return Rig().Memo2Lines().contains(second); },
                 [&] {
                     // Both checks hold together because BitBtn5, the running mode's stop, is not
                     // among the buttons that CommandButtonsAre looks at.
                     EXPECT_TRUE(CommandButtonsAre(false));
                     EXPECT_TRUE(Form().BitBtn5->isEnabled());
                     Form().BitBtn5->click();  // nested stop
                     switchedOffAtStop = Sim().MotionDetectionOn();
                 });
        Form().BitBtn5->click();
    }
    EXPECT_FALSE(switchedOffAtStop) << "the stop click switches detection off at once";
    EXPECT_EQ(Rig().Memo2Lines(), (QStringList{first, second}));
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
    EXPECT_TRUE(CommandButtonsAre(true));

    {
        TWhen when;
        AddWatchdog(when);
        when.Add([&] { return SwitchedOn(); }, [&] { Sim().TriggerMotion(); });
        // Memo2 keeps the two lines of the first run, so a third line is the first report of this
        // run.
        when.Add([&] { return Rig().Memo2Lines().size() == 3; }, [&] { Form().BitBtn5->click(); });
        Form().BitBtn5->click();
    }
    EXPECT_EQ(Rig().Memo2Lines(), (QStringList{first, second, first}));
    // One run sends the setup frame before the switch-on and again before the switch-off; two runs
    // give this sequence twice.
    const QStringList onOff{MotionSetupFrame(), MotionSwitchFrame(true), MotionSetupFrame(),
                            MotionSwitchFrame(false)};
    EXPECT_EQ(Rig().FramesHex(), onOff + onOff);
    EXPECT_FALSE(Sim().MotionDetectionOn());
}

struct TNamedButton {
    const char* Name;
    // A pointer to member lets the table exist before any form does; it is applied to the form of
    // the running test.
    QPushButton* TForm1::*Button;
};

// The controls that start camera exchanges.
const TNamedButton ExchangeControls[] = {
    {"BitBtn2", &TForm1::BitBtn2}, {"BitBtn4", &TForm1::BitBtn4}, {"BitBtn9", &TForm1::BitBtn9},
    {"BitBtn3", &TForm1::BitBtn3}, {"BitBtn7", &TForm1::BitBtn7}, {"BitBtn5", &TForm1::BitBtn5}};

// Returns names in table order, which makes a failed comparison readable and lets whole lists be
// compared with ==.
QStringList EnabledExchangeControls(TForm1& form) {
    QStringList enabled;
    for (const TNamedButton& control : ExchangeControls)
        if ((form.*control.Button)->isEnabled()) enabled << QString::fromLatin1(control.Name);
    return enabled;
}

// Must keep the order of ExchangeControls, since the list comparison depends on order. A control
// added there belongs here too.
const QStringList AllExchangeControls{"BitBtn2", "BitBtn4", "BitBtn9",
                                      "BitBtn3", "BitBtn7", "BitBtn5"};

// StopName has to name the button that Stop points to: the click goes through the pointer, while
// the expected list is built from the name.
struct TRunningCase {
    const char* Name;
    QPushButton* TForm1::*Start;
    QPushButton* TForm1::*Stop;  // nullptr: ends by itself
    const char* StopName;
    bool Motion;  // under way once switched on, else once a chunk is asked for
};

// Runs the same closing, reopening and stopping inside a single snapshot and inside both modes.
class ExchangeControlsTest : public ModesTest,
                             public ::testing::WithParamInterface<TRunningCase> {};

// While it runs, only its stop can be clicked, also after a nested closing and
// opening of the port; once stopped, not even that until its loop has ended.
TEST_P(ExchangeControlsTest, OnlyTheRunningModesStopIsEnabledUntilItHasEnded) {
    const TRunningCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = SmallJpeg(80, 60, 0, 90, 90);
    Sim().SetFrameBuffer(frame);
    // A snapshot has no stop, so all six controls are expected to be disabled while it runs.
    const QStringList onlyStop =
        c.Stop != nullptr ? QStringList{QString::fromLatin1(c.StopName)} : QStringList{};
    QStringList whileRunning, afterReopening, afterStop;
    bool reopened = false;
    TWhen when;
    AddWatchdog(when);
    when.Add(
        [&] {
            // Either condition holds while the exchange is still waiting for something, so the
            // clicks below run nested inside it.
            return c.Motion ? SwitchedOn()
                            : FramesSent(ReadFrame(0, static_cast<uint32_t>(frame.size()))) > 0;
        },
        [&] {
            whileRunning = EnabledExchangeControls(Form());
            Form().BitBtn1->click();  // closes
            Form().BitBtn1->click();  // opens again through the settings dialog
            // Confirms that the second click really opened the port; otherwise the list taken next
            // would say nothing about what an opening enables.
            reopened = Form().QzComm1->Active();
            afterReopening = EnabledExchangeControls(Form());
            if (c.Stop != nullptr) {
                (Form().*c.Stop)->click();
                afterStop = EnabledExchangeControls(Form());
            }
        });

    (Form().*c.Start)->click();

    EXPECT_EQ(whileRunning, onlyStop);
    EXPECT_TRUE(reopened);
    EXPECT_EQ(afterReopening, onlyStop) << "the opening enables nothing while it runs";
    // For the snapshot no stop is clicked and the list simply stays empty, so this check tells
    // something only for the two modes.
    EXPECT_EQ(afterStop, QStringList{}) << "no new start before the loop has ended";
    // The outer click has returned, so the loop is over and all six controls must be back, the
    // stop button included.
    EXPECT_EQ(EnabledExchangeControls(Form()), AllExchangeControls);
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExchangeControlsTest,
    ::testing::Values(
        TRunningCase{"Snapshot", &TForm1::BitBtn9, nullptr, "", false},
        TRunningCase{"ContinuousCapture", &TForm1::BitBtn7, &TForm1::BitBtn7, "BitBtn7", false},
        TRunningCase{"MotionDetection", &TForm1::BitBtn5, &TForm1::BitBtn5, "BitBtn5", true}),
    [](const ::testing::TestParamInfo<TRunningCase>& info) { return info.param.Name; });

// Motion detection started in the reset's settling pause ends without
// enabling the buttons the reset holds disabled.
TEST_F(ModesTest, MotionDetectionNestedInAResetLeavesTheResetsButtonsDisabled) {
    // Three levels run nested here: the reset's pause fires the timer, the timer's click runs the
    // whole motion mode, and that mode's wait runs the step that stops it.
    ASSERT_NO_FATAL_FAILURE(StartRig());
    QStringList afterMotion;
    bool motionEnded = false;
    TWhen when;
    AddWatchdog(when);
    // Once the camera's boot text is in, so that it meets no exchange.
    testsupport::WhenLineAppears(Form().Memo2, QStringLiteral("DSP Reset"), [&] {
        // The lambda writes to locals of the test by reference, so it has to fire before the test
        // ends; motionEnded shows that it ran to its end within the reset.
        QTimer::singleShot(300, [&] {
            Form().BitBtn5->click();  // the whole mode runs in here
            afterMotion = EnabledExchangeControls(Form());
            motionEnded = true;
        });
    });
    // Armed before the reset starts, but it can only fire once the nested mode has sent its
    // switch-on and something has been logged after it.
    when.Add([&] { return SwitchedOn(); }, [&] { Form().BitBtn5->click(); });

    Form().BitBtn4->click();

    EXPECT_TRUE(motionEnded) << "motion detection ran inside the reset";
    // Ending the mode gives back only its own button; the other five are still held by the reset
    // that is under way.
    EXPECT_EQ(afterMotion, QStringList{"BitBtn5"});
    EXPECT_EQ(Rig().Memo2Lines(), QStringList{"DSP Reset：成功"});
    EXPECT_EQ(EnabledExchangeControls(Form()), AllExchangeControls);
}

// Fault is applied to the simulated camera before the mode is started; both cases spoil a single
// reply to 0x37.
struct TSwitchOnCase {
    const char* Name;
    std::function<void(sim::TSimCamera&)> Fault;
};

class SwitchOnRefusedTest : public ModesTest,
                            public ::testing::WithParamInterface<TSwitchOnCase> {};

// A mode the camera did not acknowledge must end by itself: no stop is clicked here, and only the
// watchdog would end it otherwise.
TEST_P(SwitchOnRefusedTest, EndsTheModeWithOneResultLine) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    GetParam().Fault(Sim());
    TWhen when;
    AddWatchdog(when);

    Form().BitBtn5->click();

    EXPECT_EQ(Rig().Memo2Lines(),
              QStringList{"motion detection not started: the switch-on was not acknowledged"});
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
    // The switch-on is sent once and not repeated, and no switch-off pair follows, unlike after a
    // stop click.
    EXPECT_EQ(Rig().FramesHex(), (QStringList{MotionSetupFrame(), MotionSwitchFrame(true)}));
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_EQ(EnabledExchangeControls(Form()), AllExchangeControls);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SwitchOnRefusedTest,
    ::testing::Values(TSwitchOnCase{"NoReply", [](sim::TSimCamera& s) { s.SetNoReplyTo(0x37, 1); }},
                      TSwitchOnCase{"WrongReply",
                                    [](sim::TSimCamera& s) { s.SetWrongEcho(0x37, true, 1); }}),
    [](const ::testing::TestParamInfo<TSwitchOnCase>& info) { return info.param.Name; });

// A stop click while the switch-on waits for its answer ends the mode as a
// stop does, with nothing said.
TEST_F(ModesTest, AStopDuringAnUnansweredSwitchOnEndsQuietly) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetNoReplyTo(0x37, 1);
    TWhen when;
    AddWatchdog(when);
    when.Add(
        [&] {
            // Looks only for the sent line, not for a line after it as SwitchedOn() does, because
            // the stop has to come while the answer is still awaited.
            return Rig().Memo1Lines().contains(QStringLiteral("SEND CMD: ") +
                                               MotionSwitchFrame(true));
        },
        [&] { Form().BitBtn5->click(); });

    Form().BitBtn5->click();

    EXPECT_TRUE(Rig().Memo2Lines().isEmpty());
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
    // The stop sends the switch-off pair although the switch-on was never acknowledged, so a
    // camera that took it without answering is not left detecting.
    EXPECT_EQ(Rig().FramesHex(), (QStringList{MotionSetupFrame(), MotionSwitchFrame(true),
                                              MotionSetupFrame(), MotionSwitchFrame(false)}));
    EXPECT_FALSE(Sim().MotionDetectionOn());
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
}

// Idle and Running are the captions expected on Button after and during the mode; the same button
// starts and stops it.
struct TClosedPortCase {
    const char* Name;
    QPushButton* TForm1::*Button;
    QString Idle;
    QString Running;
    int Boxes;  // "串口未打开" boxes until the mode has ended
};

class ModeWithPortClosedTest : public ModesTest,
                               public ::testing::WithParamInterface<TClosedPortCase> {};

TEST_P(ModeWithPortClosedTest, RunsUntilStoppedShowingPortNotOpenForEverySend) {
    const TClosedPortCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Form().BitBtn1->click();  // closes the port; the command buttons stay enabled
    ASSERT_FALSE(Form().QzComm1->Active());
    // Clears what the start and the closing may have left, so that the frames and boxes checked
    // below belong to the mode alone.
    Sim().ClearFrames();
    Rig().Modals().Clear();
    // Puts a known line into Memo2, so the check below shows that the mode neither clears earlier
    // results nor adds one of its own.
    Form().Memo2->setPlainText(QStringLiteral("earlier result"));
    QPushButton* button = Form().*c.Button;
    QString captionWhileRunning;
    TWhen when;
    AddWatchdog(when);
    // Stopped after three waits have run out empty.
    when.Add(
        [&] { return Rig().Memo1Lines().count(QStringLiteral("UART RECEIVE[0 Bytes]: ")) >= 3; },
        [&] {
            // Read before the click, since the stop changes the caption at once.
            captionWhileRunning = button->text();
            button->click();
        });

    button->click();

    EXPECT_EQ(captionWhileRunning, c.Running);
    EXPECT_EQ(button->text(), c.Idle);
    // QStringList(n, text) holds n copies, so this checks the number of boxes and that none has
    // another text. For both modes the count is 2 x 2 x 2 = 8.
    EXPECT_EQ(Rig().Modals().Texts(), QStringList(c.Boxes, QStringLiteral("串口未打开")));
    // With the port closed nothing may reach the camera, not even the switch-off that the stop of
    // motion detection tries to send.
    EXPECT_TRUE(Rig().FramesHex().isEmpty());
    EXPECT_EQ(Rig().Memo2Lines(), QStringList{"earlier result"});
    EXPECT_TRUE(CommandButtonsAre(true));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeWithPortClosedTest,
    ::testing::Values(
        // Two passes: control 00 and the length request, two sends each.
        TClosedPortCase{"ContinuousCapture", &TForm1::BitBtn7, ContinuousIdle, ContinuousRunning,
                        8},
        // Switch-on and the stop's switch-off: 0x42 and 0x37, two sends each.
        TClosedPortCase{"MotionDetection", &TForm1::BitBtn5, MotionIdle, MotionRunning, 8}),
    [](const ::testing::TestParamInfo<TClosedPortCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace snapshottest
