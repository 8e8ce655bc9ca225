// The line's rate as a real module's UART sees it: a tool at another rate is
// not heard and reads wrong bytes; within a UART's tolerance it is answered.

#include <gtest/gtest.h>

#include <algorithm>

#include "sim/sim_camera.h"
#include "sim/uart_resample.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

sim::TSimOptions AtRate(int baud) {
    sim::TSimOptions o;
    o.Baud = baud;
    o.MotionIntervalMs = 0;
    return o;
}

Bytes Counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
    return b;
}

}  // namespace

TEST(UartResample, SameRateKeepsTheBytesAndOtherRatesChangeThem) {
    const Bytes all = Counting(256);
    EXPECT_EQ(sim::ResampleUart(all, 38400, 38400), all);
    EXPECT_EQ(sim::ResampleUart(all, 57971, 57600), all) << "0.64 % off";
    // 00 sent at 38400 read at 19200: start bit and data low for 4.5 of the
    // receiver's bits, the rest high.
    EXPECT_EQ(sim::ResampleUart({0x00}, 38400, 19200), (Bytes{0xF8}));
    // FF at half the rate: the start bit is over before its middle: a false start.
    EXPECT_TRUE(sim::ResampleUart({0xFF}, 38400, 19200).empty());
    // 00 read at twice the rate: a framing error (0x00), then a second byte
    // starting inside it.
    EXPECT_EQ(sim::ResampleUart({0x00}, 19200, 38400), (Bytes{0x00, 0x80}));
    EXPECT_TRUE(sim::RatesMatch(sim::RateOfDivider(0x1C, 0x1C), 57600));
    EXPECT_FALSE(sim::RatesMatch(38400, 40000));
    EXPECT_NEAR(sim::RateOfDivider(0x2A, 0xF2), 38400, 1);
}

TEST(SimLineRate, TheCameraAnswersAToolAtItsRate) {
    sim::TSimCamera sim(AtRate(38400));
    sim.Start();
    ToolEnd tool(sim.SlavePath(), 38400);
    EXPECT_EQ(tool.Exchange(Frame(0x11), VersionReply().size()), VersionReply());
    EXPECT_EQ(sim.Frames().size(), 1u);
    EXPECT_TRUE(sim.Discarded().empty());
}

TEST(SimLineRate, AToolAtAnotherRateIsNotHeardAndReadsWrongBytes) {
    sim::TSimCamera sim(AtRate(38400));
    sim.Start();
    const Bytes burst = Counting(200);
    for (int toolBaud : {9600, 19200, 57600, 115200}) {
        SCOPED_TRACE(toolBaud);
        sim.ClearFrames();
        ToolEnd tool(sim.SlavePath(), toolBaud);
        tool.Send(Frame(0x11));
        EXPECT_TRUE(tool.ReadUntilQuiet(300ms).empty()) << "no answer";
        ASSERT_TRUE(WaitFor([&] { return !sim.Discarded().empty(); }));
        EXPECT_EQ(sim.Discarded().front().Bytes, Frame(0x11));
        EXPECT_TRUE(sim.Frames().empty());

        sim.SendBurst(static_cast<int>(burst.size()));
        const Bytes seen = tool.ReadUntilQuiet(300ms);
        EXPECT_EQ(seen, sim::ResampleUart(burst, 38400, toolBaud));
        EXPECT_NE(seen, burst);
        // A UART takes at most one byte per byte time of its own (a framing
        // error restarts it half a bit early), and a slower one misses bytes.
        const double ratio = toolBaud / 38400.0;
        EXPECT_LE(seen.size(), burst.size() * std::max(1.0, ratio) * 1.1);
        EXPECT_GE(seen.size(), burst.size() * std::min(1.0, ratio) * 0.5);
    }
}

TEST(SimLineRate, ASwitchTo57600As1C1CTakesA57600Tool) {
    sim::TSimCamera sim(AtRate(38400));
    sim.Start();
    ToolEnd tool(sim.SlavePath(), 38400);
    EXPECT_EQ(tool.Exchange(Frame(0x24, {0x01, 0x1C, 0x1C}), 5),
              (Bytes{0x76, 0x00, 0x24, 0x00, 0x00}));
    ASSERT_TRUE(WaitFor([&] { return sim.Quiet(); }));
    tool.SetBaud(57600);
    EXPECT_EQ(tool.Exchange(Frame(0x11), VersionReply().size()), VersionReply());
    EXPECT_TRUE(sim.Discarded().empty());
}

// A tool that follows the camera to its factory rate during the pause after a
// reset reads the boot text whole: the bytes are judged at the rate the tool
// has when they go on the line, not when they were queued.
TEST(SimLineRate, ABootTextReachesAToolThatFollowedDuringThePause) {
    sim::TSimOptions options = AtRate(115200);
    options.FactoryBaud = 38400;
    options.BootMs = 400;
    sim::TSimCamera sim(options);
    sim.Start();
    ToolEnd tool(sim.SlavePath(), 115200);
    EXPECT_EQ(tool.Exchange(Frame(0x26), 5), (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
    tool.SetBaud(38400);
    EXPECT_EQ(tool.ReadUntilQuiet(std::chrono::milliseconds(1000)), BootText());
}
