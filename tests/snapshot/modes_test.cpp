// Continuous capture and motion detection through the real buttons: the stop
// clicks that run nested in a mode's waits, one mode nested in the other, and
// the modes with the port closed.

#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "camera/chunk_reader.h"
#include "serial/qz_comm_device.h"
#include "tests/snapshot/small_jpeg.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/snapshot/when.h"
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

class ModesTest : public TSnapshotTest {
  protected:
    // Should a mode fail to end, the captions are set to idle after a long
    // time so that its loop ends and the test fails instead of hanging.
    void AddWatchdog(TWhen& when) {
        auto deadline = std::make_shared<QDeadlineTimer>(4 * testsupport::GenerousMs);
        when.Add([deadline] { return deadline->hasExpired(); },
                 [this] {
                     ADD_FAILURE() << "the mode did not end in time";
                     Form().BitBtn7->setText(ContinuousIdle);
                     Form().BitBtn5->setText(MotionIdle);
                 });
    }

    int FramesSent(const QString& frame) { return CountOf(Rig().FramesHex(), frame); }

    // A report counts only once the switch-on exchange is over (its reply
    // logged): from then on the mode waits for reports.
    bool SwitchedOn() {
        const QStringList log = Rig().Memo1Lines();
        const qsizetype sent = log.indexOf(QStringLiteral("SEND CMD: ") + MotionSwitchFrame(true));
        return sent >= 0 && sent + 1 < log.size();
    }

    const TJpegPicture* PictureNow() { return Form().Image1->Picture(); }
};

TEST_F(ModesTest, StopDuringACaptureLetsItFinishAndStartsNoOther) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = SmallJpeg(80, 60, 0, 120, 0);
    Sim().SetFrameBuffer(frame);
    QString captionAfterStop;
    bool stopEnabled = false, othersOffAfterStop = false, othersOffAtControl03 = false;
    TWhen when;
    AddWatchdog(when);
    when.Add([&] { return FramesSent(ReadFrame(0, static_cast<uint32_t>(frame.size()))) > 0; },
             [&] {
                 Form().BitBtn7->click();  // nested stop
                 captionAfterStop = Form().BitBtn7->text();
                 stopEnabled = Form().BitBtn7->isEnabled();
                 othersOffAfterStop = !Form().BitBtn2->isEnabled() &&
                                      !Form().BitBtn4->isEnabled() &&
                                      !Form().BitBtn9->isEnabled() && !Form().BitBtn3->isEnabled();
             });
    when.Add([&] { return FramesSent(ControlFrame(0x03)) > 0; },
             [&] { othersOffAtControl03 = !Form().BitBtn9->isEnabled(); });

    Form().BitBtn7->click();

    EXPECT_EQ(captionAfterStop, ContinuousIdle);
    EXPECT_TRUE(stopEnabled);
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
    int capturesStartedAtStop = -1;
    TWhen when;
    AddWatchdog(when);
    // The picture is loaded last in a capture; the next wait is the pause.
    when.Add([&] { return PictureNow() != nullptr; },
             [&] {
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
    Sim().SetNoReplyTo(0x32);
    const QString gaveUp = QStringLiteral("read failed at 0: capture abandoned");
    int capturesWhenGivenUp = -1;
    TWhen when;
    AddWatchdog(when);
    when.Add([&] { return Rig().Memo2Lines().contains(gaveUp); },
             [&] {
                 capturesWhenGivenUp = FramesSent(ControlFrame(0x00));
                 Sim().ClearFaults();
             });
    when.Add([&] { return PictureNow() != nullptr; }, [&] { Form().BitBtn7->click(); });

    Form().BitBtn7->click();

    EXPECT_EQ(capturesWhenGivenUp, 1);
    QStringList expected{ControlFrame(0x00), LengthFrame()};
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
    bool switchedOffAtStop = true;
    {
        TWhen when;
        AddWatchdog(when);
        when.Add([&] { return SwitchedOn(); }, [&] { Sim().TriggerMotion(); });
        when.Add([&] { return Rig().Memo2Lines().contains(first); },
                 [&] { Sim().TriggerMotion(); });
        when.Add([&] { return Rig().Memo2Lines().contains(second); },
                 [&] {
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
        when.Add([&] { return Rig().Memo2Lines().size() == 3; }, [&] { Form().BitBtn5->click(); });
        Form().BitBtn5->click();
    }
    EXPECT_EQ(Rig().Memo2Lines(), (QStringList{first, second, first}));
    const QStringList onOff{MotionSetupFrame(), MotionSwitchFrame(true), MotionSetupFrame(),
                            MotionSwitchFrame(false)};
    EXPECT_EQ(Rig().FramesHex(), onOff + onOff);
    EXPECT_FALSE(Sim().MotionDetectionOn());
}

TEST_F(ModesTest, MotionDetectionStartedDuringContinuousCaptureRunsNestedAndFreezesIt) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetFrameBuffer(SmallJpeg(80, 60, 120, 0, 120));
    int capturesBeforeMotion = -1, capturesAtMotionStop = -1;
    bool buttonsOnAfterMotion = false;
    QString captureCaptionAfterMotion;
    bool motionEnded = false;
    TWhen when;
    AddWatchdog(when);
    // In the pause after the first capture, motion detection is started.
    when.Add([&] { return PictureNow() != nullptr; },
             [&] {
                 capturesBeforeMotion = FramesSent(ControlFrame(0x00));
                 Form().BitBtn5->click();  // the whole mode runs in here
                 buttonsOnAfterMotion = CommandButtonsAre(true);
                 captureCaptionAfterMotion = Form().BitBtn7->text();
                 motionEnded = true;
             });
    when.Add([&] { return SwitchedOn(); }, [&] { Sim().TriggerMotion(); });
    when.Add([&] { return Rig().Memo2Lines().contains(QStringLiteral("检测到移动:1")); },
             [&] {
                 capturesAtMotionStop = FramesSent(ControlFrame(0x00));
                 Form().BitBtn5->click();
             });
    // The capture loop, resumed, takes one more picture; then it is stopped.
    when.Add([&] { return motionEnded && FramesSent(ControlFrame(0x03)) == 2; },
             [&] { Form().BitBtn7->click(); });

    Form().BitBtn7->click();

    EXPECT_EQ(capturesBeforeMotion, 1);
    EXPECT_EQ(capturesAtMotionStop, 1) << "no capture while motion detection ran";
    EXPECT_TRUE(buttonsOnAfterMotion) << "the motion mode enables the command buttons";
    EXPECT_EQ(captureCaptionAfterMotion, ContinuousRunning);
    const QStringList frames = Rig().FramesHex();
    const int setup = static_cast<int>(frames.indexOf(MotionSetupFrame()));
    ASSERT_GE(setup, 0);
    EXPECT_EQ(frames.mid(setup, 4), (QStringList{MotionSetupFrame(), MotionSwitchFrame(true),
                                                 MotionSetupFrame(), MotionSwitchFrame(false)}));
    EXPECT_EQ(frames.value(setup - 1), ControlFrame(0x03));
    EXPECT_EQ(frames.value(setup + 4), ControlFrame(0x00));
    EXPECT_EQ(FramesSent(ControlFrame(0x00)), 2);
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
    EXPECT_TRUE(CommandButtonsAre(true));
}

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
    Sim().ClearFrames();
    Rig().Modals().Clear();
    Form().Memo2->setPlainText(QStringLiteral("earlier result"));
    QPushButton* button = Form().*c.Button;
    QString captionWhileRunning;
    TWhen when;
    AddWatchdog(when);
    // Stopped after three waits have run out empty.
    when.Add(
        [&] { return Rig().Memo1Lines().count(QStringLiteral("UART RECEIVE[0 Bytes]: ")) >= 3; },
        [&] {
            captionWhileRunning = button->text();
            button->click();
        });

    button->click();

    EXPECT_EQ(captionWhileRunning, c.Running);
    EXPECT_EQ(button->text(), c.Idle);
    EXPECT_EQ(Rig().Modals().Texts(), QStringList(c.Boxes, QStringLiteral("串口未打开")));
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
