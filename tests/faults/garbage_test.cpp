// A camera that answers garbage: replies with a wrong first byte, and noise
// bytes at random times between what it sends, while continuous capture runs.

#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <optional>
#include <string>

#include "tests/faults/fault_fixture.h"
#include "tests/faults/process_meter.h"
#include "tests/support/named_case.h"
#include "ui/main_window.h"

namespace faulttest {
namespace {

using testsupport::PrintTo;

enum class TCompletion { None, Any };

struct TGarbageCase {
    std::string Name;
    std::function<void(sim::TSimCamera&)> Arm;
    // None: no capture may reach the download (the length reply is judged by
    // its first byte); Any: captures may complete or be given up, but those
    // that complete must hold the frame exactly.
    TCompletion Completion;
};

class GarbageTest : public TFaultTest, public ::testing::WithParamInterface<TGarbageCase> {};

constexpr int CaptureAttempts = 4;
constexpr int CaptureFrameLength = 8192;

TEST_P(GarbageTest, ContinuousCaptureNeverWritesAWrongByteAndRecovers) {
    const TGarbageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetFrameBuffer(DistinctBytes(CaptureFrameLength, 5));
    c.Arm(Sim());

    const QString control00 = QStringLiteral("56 00 36 01 00");
    std::optional<TCpuStamp> running;
    double cpuInMode = -1;
    std::unique_ptr<TFaultScript> script = NewScript();
    script->When(
        QStringLiteral("the first capture has begun"), [&] { return FramesSent(control00) >= 1; },
        [&] { running.emplace(); });
    script->When(
        QStringLiteral("several captures were tried"),
        [&] { return FramesSent(control00) >= CaptureAttempts; },
        [&] {
            cpuInMode = running->Percent();
            (Form().BitBtn7)->click();  // stop
        });

    Form().BitBtn7->click();

    ASSERT_TRUE(script->Finished()) << "stuck at: " << script->Waiting().toStdString();
    EXPECT_EQ(Form().BitBtn7->text(), ContinuousIdle);
    std::printf("[ cpu      ] continuous capture against garbage: %.1f %% of one core\n",
                cpuInMode);
    EXPECT_LT(cpuInMode, QuietCpuLimitPercent);
    if (c.Completion == TCompletion::None) {
        EXPECT_EQ(Captures().Started(), 0);
        EXPECT_FALSE(ImageFileExists());
    }
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());

    Sim().ClearFaults();
    ExpectRecovered();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, GarbageTest,
    ::testing::Values(TGarbageCase{"WrongByte0OnEveryReply",
                                   [](sim::TSimCamera& sim) { sim.SetWrongByte0(-1, true); },
                                   TCompletion::None},
                      TGarbageCase{"WrongByte0OnTheReads",
                                   [](sim::TSimCamera& sim) { sim.SetWrongByte0(0x32, true); },
                                   TCompletion::Any},
                      TGarbageCase{"NoiseBytes", [](sim::TSimCamera& sim) { sim.SetNoise(40); },
                                   TCompletion::Any}),
    [](const ::testing::TestParamInfo<TGarbageCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace faulttest
