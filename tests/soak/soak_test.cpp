// Continuous capture of many frames from the simulated camera at its fastest
// (no pacing of what it sends). Every capture's file must equal the frame the
// camera served for it; the process's memory is measured after every frame
// and must not grow with the number of frames. The simulated camera's own
// record of received frames is cleared after each frame, so that only the
// tool's memory can grow.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/faults/capture_checker.h"
#include "tests/faults/fault_script.h"
#include "tests/faults/process_meter.h"
#include "tests/support/camera_rig.h"
#include "tests/support/start_directory.h"
#include "ui/captions.h"
#include "ui/image_box.h"
#include "ui/main_window.h"

namespace {

using faulttest::ProcessMemory;
using faulttest::TMemory;

// The full soak is 200 frames; the default run is shorter so that it fits a
// CI stage. SOAK_FRAMES=200 runs the full one.
constexpr int DefaultFrames = 40;
constexpr int WarmUpFrames = 5;
constexpr int64_t GrowthLimitKb = 20 * 1024;
// Memo2 gains about 24 lines a frame and reaches its 2000-line limit near
// frame 85 (Memo1, at about 50 lines a frame, near frame 40). From frame 100
// on nothing may grow any more; the longer runs judge that stretch.
constexpr int LogsFullFrame = 100;
constexpr int64_t FlatGrowthLimitKb = 1024;

using Captions::ContinuousIdle;

// Under AddressSanitizer freed memory stays in quarantine (up to 256 MB) and
// every block carries red zones: the figures are printed but say nothing
// about the tool.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryFiguresMeanSomething = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MemoryFiguresMeanSomething = false;
#else
constexpr bool MemoryFiguresMeanSomething = true;
#endif
#else
constexpr bool MemoryFiguresMeanSomething = true;
#endif

int FramesToRun() {
    const char* text = std::getenv("SOAK_FRAMES");
    if (text == nullptr || *text == '\0') return DefaultFrames;
    const int frames = std::atoi(text);
    return frames > WarmUpFrames ? frames : DefaultFrames;
}

void PrintMemory(const char* when, const TMemory& memory) {
    std::printf("[ memory   ] %-26s VmRSS %7lld kB  VmHWM %7lld kB\n", when,
                static_cast<long long>(memory.RssKb), static_cast<long long>(memory.HwmKb));
}

class SoakTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(startDir_.Enter()); }
    void TearDown() override { rig_.reset(); }

    testsupport::TStartDirectory startDir_;
    std::unique_ptr<testsupport::TCameraRig> rig_;
};

TEST_F(SoakTest, ContinuousCaptureWritesEveryFrameExactlyAndMemoryStaysFlat) {
    const int frames = FramesToRun();
    sim::TSimOptions options;
    options.Baud = 0;  // as fast as the line takes
    rig_ = std::make_unique<testsupport::TCameraRig>(options);
    ASSERT_TRUE(rig_->OpenPort());
    TForm1& form = rig_->Form1();
    sim::TSimCamera& camera = rig_->Sim();
    const QString imagePath = startDir_.ImagePath();

    faulttest::TCaptureChecker captures(
        form.Memo2, [&camera] { return camera.FrameBuffer(); }, imagePath);
    TMemory afterWarmUp;
    std::vector<int64_t> rssAfterFrame;  // index: frame number - 1
    int64_t lengthSum = 0;
    captures.SetOnCompared([&](int capture, bool equal) {
        if (!equal) {
            ADD_FAILURE() << "capture " << capture << ": "
                          << captures.Mismatches().last().toStdString();
        }
        lengthSum += static_cast<int64_t>(faulttest::FileBytes(imagePath).size());
        camera.ClearFrames();
        const TMemory now = ProcessMemory();
        rssAfterFrame.push_back(now.RssKb);
        if (capture == WarmUpFrames) afterWarmUp = now;
    });

    const TMemory atStart = ProcessMemory();
    const auto wallStart = std::chrono::steady_clock::now();
    const auto cpuStart = faulttest::ProcessCpuTime();
    // About three seconds a frame on a loaded machine, and then some.
    faulttest::TFaultScript script(frames * 6000 + 60000,
                                   [&form] { form.BitBtn7->setText(ContinuousIdle); });
    script.When(
        QStringLiteral("all frames captured"), [&] { return captures.Completed() >= frames; },
        [&form] { form.BitBtn7->click(); });

    form.BitBtn7->click();
    captures.Finish();

    const auto wall = std::chrono::steady_clock::now() - wallStart;
    const auto cpu = faulttest::ProcessCpuTime() - cpuStart;
    const TMemory atEnd = ProcessMemory();

    ASSERT_TRUE(script.Finished());
    EXPECT_EQ(form.BitBtn7->text(), ContinuousIdle);
    EXPECT_EQ(captures.Started(), frames);
    EXPECT_EQ(captures.Completed(), frames);
    EXPECT_EQ(captures.Compared(), frames);
    EXPECT_EQ(captures.Abandoned(), 0);
    EXPECT_TRUE(captures.Mismatches().isEmpty());
    EXPECT_NE(form.Image1->Picture(), nullptr);
    EXPECT_TRUE(rig_->Modals().Boxes().isEmpty());

    const double seconds = std::chrono::duration<double>(wall).count();
    std::printf(
        "[ soak     ] %d frames of %lld bytes on average in %.1f s (%.2f s a frame), "
        "CPU %.1f s\n",
        frames, static_cast<long long>(lengthSum / std::max(1, captures.Compared())), seconds,
        seconds / frames, std::chrono::duration<double>(cpu).count());
    PrintMemory("at the start", atStart);
    PrintMemory("after the warm-up frames", afterWarmUp);
    PrintMemory("at the end", atEnd);
    const int64_t growth = atEnd.RssKb - atStart.RssKb;
    const int64_t growthAfterWarmUp = atEnd.RssKb - afterWarmUp.RssKb;
    std::printf(
        "[ memory   ] growth %lld kB in all, %lld kB over the last %d frames "
        "(%.1f kB a frame)\n",
        static_cast<long long>(growth), static_cast<long long>(growthAfterWarmUp),
        frames - WarmUpFrames, static_cast<double>(growthAfterWarmUp) / (frames - WarmUpFrames));
    for (size_t i = 19; i < rssAfterFrame.size(); i += 20)
        std::printf("[ memory   ] after frame %3zu VmRSS %7lld kB\n", i + 1,
                    static_cast<long long>(rssAfterFrame[i]));
    // Once the logs are full, memory that still grows grows with the frames.
    const int framesAfterLogsFull = static_cast<int>(rssAfterFrame.size()) - LogsFullFrame;
    int64_t growthAfterLogsFull = 0;
    if (framesAfterLogsFull >= 50) {
        growthAfterLogsFull = rssAfterFrame.back() - rssAfterFrame[LogsFullFrame - 1];
        std::printf(
            "[ memory   ] growth %lld kB after frame %d, with the logs full (%d frames, "
            "%.1f kB a frame)\n",
            static_cast<long long>(growthAfterLogsFull), LogsFullFrame, framesAfterLogsFull,
            static_cast<double>(growthAfterLogsFull) / framesAfterLogsFull);
    }
    if (MemoryFiguresMeanSomething) {
        EXPECT_LT(growth, GrowthLimitKb);
        EXPECT_LT(growthAfterLogsFull, FlatGrowthLimitKb);
    } else {
        std::printf("[ memory   ] not judged: built with AddressSanitizer\n");
    }
}

}  // namespace
