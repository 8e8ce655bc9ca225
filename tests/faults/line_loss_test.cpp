// The line lost under a running handler: the camera hangs up (closes its end)
// in the middle of a download, during continuous capture and during motion
// detection, where the handler or mode ends by itself with one box for the
// loss and the window closed; the port toggle closes the port in the middle
// of a download.

#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "serial/qz_comm_device.h"
#include "tests/faults/fault_fixture.h"
#include "tests/faults/process_meter.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace faulttest {
namespace {

using testsupport::PrintTo;

using TArm = std::function<void(TFaultTest&, sim::TSimCamera&, TFaultScript&)>;

struct TLineLossCase {
    std::string Name;
    QPushButton* TForm1::*Start;  // the click that runs when the line is lost
    QPushButton* TForm1::*Stop;   // nullptr: the handler (or mode) ends by itself
    TArm Arm;                     // sets the fault up, in the simulator or as script steps
    std::function<bool(TFaultTest&)> Lost;  // the line is gone
    TArm BeforeStop;                        // optional steps between the loss and the stop
    int Completed;                          // captures that complete
    int Abandoned;                          // captures cut by the loss
    QStringList ResultLines;                // lines Memo2 must hold at the end
    // The camera hung up: one box for the loss and no other, and the window
    // closed with its command buttons off. Else "串口未打开" boxes may come.
    bool HungUp = false;
};

class LineLossTest : public TFaultTest, public ::testing::WithParamInterface<TLineLossCase> {};

TEST_P(LineLossTest, TheToolRecoversAndKeepsCompletedCapturesExact) {
    const TLineLossCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    std::unique_ptr<TFaultScript> script = NewScript();

    std::optional<TCpuStamp> sinceLoss;
    double cpuInMode = -1;
    bool monitorShownInHandler = false;
    const auto clickMonitor = [&] {
        Form().BitBtn6->click();
        monitorShownInHandler = MonitorShown();
        Rig().Form2().hide();
    };
    // A hang-up ends the handler at once, with nothing left to wait for: the
    // click comes while it waits for the camera, before the loss.
    if (c.HungUp) script->After(QStringLiteral("a click while the handler waits"), 0, clickMonitor);
    c.Arm(*this, Sim(), *script);
    if (!c.HungUp) {
        script->When(
            QStringLiteral("the line is lost"), [&] { return c.Lost(*this); },
            [&] { sinceLoss.emplace(); });
    }
    if (c.Stop != nullptr) {
        // The mode goes on over the lost line for a while, then is stopped.
        script->After(QStringLiteral("the mode has run on"), 1500, [&] {
            cpuInMode = sinceLoss->Percent();
            clickMonitor();
        });
        if (c.BeforeStop) c.BeforeStop(*this, Sim(), *script);
        script->After(QStringLiteral("stop"), 0, [&] { (Form().*c.Stop)->click(); });
    } else if (!c.HungUp) {
        script->After(QStringLiteral("a click while the capture waits"), 0, clickMonitor);
    }

    (Form().*c.Start)->click();

    ASSERT_TRUE(script->Finished()) << "stuck at: " << script->Waiting().toStdString();
    if (c.HungUp) {
        EXPECT_TRUE(c.Lost(*this)) << "the handler ended before the line was lost";
    }
    EXPECT_TRUE(monitorShownInHandler) << "a click during the handler had no effect";
    if (c.Stop != nullptr) {
        std::printf("[ cpu      ] mode running over the lost line: %.1f %% of one core\n",
                    cpuInMode);
        EXPECT_LT(cpuInMode, QuietCpuLimitPercent);
    }
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    EXPECT_EQ(Form().BitBtn5->text(), MotionIdle);
    EXPECT_EQ(Captures().Completed(), c.Completed);
    EXPECT_EQ(Captures().Abandoned(), c.Abandoned);
    if (c.Completed == 0) {
        EXPECT_FALSE(ImageFileExists()) << "no capture completed, yet a file was left";
    }
    const QStringList results = Rig().Memo2Lines();
    for (const QString& line : c.ResultLines) {
        EXPECT_TRUE(results.contains(line)) << line.toStdString();
    }
    if (c.HungUp) {
        const QStringList boxes = Rig().Modals().Texts();
        ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(IsPortLostBox(boxes[0])) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QString::fromStdString(Sim().SlavePath())))
            << boxes[0].toStdString();
        EXPECT_EQ(Form().BitBtn1->text(), Captions::PortClosed);
        EXPECT_EQ(Form().StatusText(), QStringLiteral("控制端口:串口关闭1"));
        for (QPushButton* button :
             {Form().BitBtn2, Form().BitBtn4, Form().BitBtn9, Form().BitBtn3, Form().BitBtn7}) {
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        }
    }

    ExpectRecovered();
}

constexpr int LineLossFrameLength = 8192;

bool CameraHungUp(TFaultTest& test) { return test.Sim().HungUp(); }

bool PortToggledClosed(TFaultTest& test) {
    return test.Form().BitBtn1->text() == Captions::PortClosed && !test.Form().QzComm1->Active();
}

// The port toggle is clicked in the wait for the second chunk: at the first
// dispatch after its request has been logged. Slow replies to the first two
// requests keep that wait going meanwhile.
void CloseWhileTheSecondChunkIsAwaited(TFaultTest& test, sim::TSimCamera& sim, TFaultScript&) {
    sim.SetFrameBuffer(DistinctBytes(LineLossFrameLength, 3));
    sim.SetReplyDelay(0x32, 300, 2);
    testsupport::WhenLineAppears(test.Form().Memo1,
                                 QStringLiteral("SEND CMD: ") + ReadFrame(2048, 2048),
                                 [&test] { test.Form().BitBtn1->click(); });
}

const QString AbandonedAt2048 = QStringLiteral("read failed at 2048: capture abandoned");
const QString LostAt2048 = QStringLiteral("read failed at 2048: port lost, capture abandoned");

INSTANTIATE_TEST_SUITE_P(
    HangUp, LineLossTest,
    ::testing::Values(
        TLineLossCase{"InTheMiddleOfADownload",
                      &TForm1::BitBtn9,
                      nullptr,
                      [](TFaultTest&, sim::TSimCamera& sim, TFaultScript&) {
                          sim.SetFrameBuffer(DistinctBytes(LineLossFrameLength, 1));
                          // The first chunk arrives whole, the second is cut.
                          sim.SetHangUpAfterDownloadBytes(3000);
                      },
                      CameraHungUp,
                      nullptr,
                      0,
                      1,
                      {"read 2048  %25", LostAt2048},
                      true},
        TLineLossCase{"DuringContinuousCapture",
                      &TForm1::BitBtn7,
                      nullptr,
                      [](TFaultTest&, sim::TSimCamera& sim, TFaultScript&) {
                          sim.SetFrameBuffer(DistinctBytes(LineLossFrameLength, 2));
                          // The first capture completes, the second is cut.
                          sim.SetHangUpAfterDownloadBytes(LineLossFrameLength + 3000);
                      },
                      CameraHungUp,
                      nullptr,
                      1,
                      1,
                      {LostAt2048},
                      true},
        TLineLossCase{
            "DuringMotionDetection",
            &TForm1::BitBtn5,
            nullptr,
            [](TFaultTest& test, sim::TSimCamera& sim, TFaultScript& script) {
                script.When(
                    QStringLiteral("detection switched on"),
                    [&test] { return test.MotionSwitchedOn(); }, [&sim] { sim.TriggerMotion(); });
                script.When(
                    QStringLiteral("the report counted"),
                    [&test] { return test.ResultLines().contains(QStringLiteral("检测到移动:1")); },
                    [&sim] { sim.SetHangUpAfterFrames(0); });
            },
            CameraHungUp,
            nullptr,
            0,
            0,
            {"检测到移动:1"},
            true}),
    [](const ::testing::TestParamInfo<TLineLossCase>& info) { return info.param.Name; });

INSTANTIATE_TEST_SUITE_P(
    PortToggle, LineLossTest,
    ::testing::Values(TLineLossCase{"InTheMiddleOfASnapshot",
                                    &TForm1::BitBtn9,
                                    nullptr,
                                    CloseWhileTheSecondChunkIsAwaited,
                                    PortToggledClosed,
                                    nullptr,
                                    0,
                                    1,
                                    {AbandonedAt2048}},
                      TLineLossCase{"InTheMiddleOfContinuousCapture",
                                    &TForm1::BitBtn7,
                                    &TForm1::BitBtn7,
                                    CloseWhileTheSecondChunkIsAwaited,
                                    PortToggledClosed,
                                    nullptr,
                                    0,
                                    1,
                                    {AbandonedAt2048}},
                      // Closed and opened again while the mode runs: the captures after
                      // the opening complete, exactly.
                      TLineLossCase{"ClosedAndOpenedDuringContinuousCapture",
                                    &TForm1::BitBtn7,
                                    &TForm1::BitBtn7,
                                    CloseWhileTheSecondChunkIsAwaited,
                                    PortToggledClosed,
                                    [](TFaultTest& test, sim::TSimCamera&, TFaultScript& script) {
                                        script.After(QStringLiteral("open the port again"), 0,
                                                     [&test] { test.Form().BitBtn1->click(); });
                                        script.When(
                                            QStringLiteral("a capture completed"),
                                            [&test] { return test.Captures().Completed() >= 1; },
                                            nullptr);
                                    },
                                    1,
                                    1,
                                    // Memo2 then holds the lines of the last capture only.
                                    {"length: 8192", "read 2048  %100"}}),
    [](const ::testing::TestParamInfo<TLineLossCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace faulttest
