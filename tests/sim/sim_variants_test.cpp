// Module variants and the power cycle: the factory rate, the serial number, the
// boot time, the video line of the boot text, a broken RX wire.

#include <gtest/gtest.h>

#include "sim/sim_camera.h"
#include "sim/uart_resample.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// With the default of 0 the simulator runs unpaced, so a test passes a rate only when the line
// speed matters to it.
sim::TSimOptions Variant(int baud = 0) {
    sim::TSimOptions o;
    o.Baud = baud;
    o.MotionIntervalMs = 0;
    return o;
}

}  // namespace

// A session rate set with 0x24 lasts until a reset or power cycle, which
// brings the factory rate back: the boot text comes at it.
TEST(SimVariants, AResetOrPowerCycleReturnsToTheFactoryRate) {
    for (const bool power : {false, true}) {
        SCOPED_TRACE(power ? "power cycle" : "reset");
        sim::TSimOptions o = Variant(38400);
        // The factory rate differs from the start rate of 38400, so a module that fell back to its
        // start rate instead would fail the checks below.
        o.FactoryBaud = 115200;
        sim::TSimCamera sim(o);
        sim.Start();
        ToolEnd tool(sim.SlavePath(), 38400);
        // The divider 0xAE, 0xC8 selects 9600, yet the acknowledgement still comes at 38400, where
        // the tool end is listening.
        EXPECT_EQ(tool.Exchange(Frame(0x24, {0x01, 0xAE, 0xC8}), 5),
                  (Bytes{0x76, 0x00, 0x24, 0x00, 0x00}));
        // The tool end changes its own rate only once the simulator is quiet, so the two rates
        // don't part in the middle of a transfer.
        ASSERT_TRUE(WaitFor([&] { return sim.Quiet(); }));
        tool.SetBaud(9600);
        EXPECT_EQ(tool.Exchange(Frame(0x11), VersionReply().size()), VersionReply());
        if (power) {
            sim.PowerCycle();
        } else {
            // Takes just the five bytes of the acknowledgement, still sent at 9600; the boot text
            // stays queued for the read below. A power cycle has no such reply.
            EXPECT_EQ(tool.Exchange(Frame(0x26), 5), (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
        }
        // Still at 9600: what its UART makes of the boot text at 115200.
        EXPECT_EQ(tool.ReadUntilQuiet(500ms), sim::ResampleUart(BootText("525"), 115200, 9600));
        EXPECT_EQ(sim.Baud(), 115200);
        tool.SetBaud(115200);
        EXPECT_EQ(tool.Exchange(Frame(0x11), VersionReply().size()), VersionReply());
    }
}

TEST(SimVariants, PowerCycleForgetsTheSessionAndHearsNothingWhileOff) {
    sim::TSimCamera sim(Variant());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    // Three session settings leave their defaults here: motion detection goes on, the picture is
    // frozen and register 0x1204 becomes 0x80. Each is checked again after the power cycle.
    tool.Exchange(Frame(0x37, {0x01}), 5);
    tool.Exchange(Frame(0x36, {0x00}), 5);
    tool.Exchange(Frame(0x31, {0x01, 0x01, 0x12, 0x04, 0x80}), 5);
    const int number = sim.FrameNumber();
    // Drops the record of the three commands above, so an empty list later speaks for the version
    // request alone.
    sim.ClearFrames();
    sim.PowerCycle();
    tool.Send(Frame(0x11));  // while off: not heard
    EXPECT_EQ(tool.ReadUntilQuiet(1s), BootText("525")) << "no acknowledgement";
    EXPECT_TRUE(sim.Frames().empty());
    ASSERT_EQ(sim.Discarded().size(), 1u);
    EXPECT_EQ(sim.Discarded()[0].Bytes, Frame(0x11));
    EXPECT_FALSE(sim.MotionDetectionOn());
    EXPECT_GT(sim.FrameNumber(), number);
    EXPECT_EQ(tool.Exchange(Frame(0x30, {0x01, 0x01, 0x12, 0x04}), 6),
              (Bytes{0x76, 0x00, 0x30, 0x00, 0x01, 0x35}))
        << "the register back to its default";
}

TEST(SimVariants, OnlyFramesWithItsSerialNumberAreAnswered) {
    sim::TSimOptions o = Variant();
    o.SerialNumber = 5;
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    // Frame puts serial number 0 in its second byte, so a module numbered 5 stays silent. The
    // commands after it are therefore spelled out with 0x05.
    tool.Send(Frame(0x11));
    EXPECT_TRUE(tool.ReadUntilQuiet(200ms).empty());
    EXPECT_EQ(tool.Exchange({0x56, 0x05, 0x11, 0x00}, VersionReply().size()),
              Concat({0x76, 0x05, 0x11, 0x00, 0x0B}, Text("VC0703 1.00")));
    EXPECT_EQ(tool.Exchange({0x56, 0x05, 0x37, 0x01, 0x01}, 5),
              (Bytes{0x76, 0x05, 0x37, 0x00, 0x00}));
    // The motion report comes without a command and has to carry the module's number as well.
    sim.TriggerMotion();
    EXPECT_EQ(tool.ReadExactly(5), (Bytes{0x76, 0x05, 0x39, 0x00, 0x00}));
    // The version request to number 0 is recorded too, although it got no answer; the other two
    // are the commands to number 5.
    EXPECT_EQ(sim.Frames().size(), 3u);
}

TEST(SimVariants, FramesDuringTheBootGetNoAnswer) {
    sim::TSimOptions o = Variant();
    // A boot this long leaves time for the version request to arrive before it ends. The quiet
    // time of the read below must stay longer than it, or the read would give up before the boot
    // text.
    o.BootMs = 400;
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    EXPECT_EQ(tool.Exchange(Frame(0x26), 5), (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
    tool.Send(Frame(0x11));
    EXPECT_EQ(tool.ReadUntilQuiet(1s), BootText("525"));
    // The two are the reset and the version request. Bytes sent during a boot are still recorded
    // as a frame, unlike those sent while the power is off, which are discarded.
    EXPECT_EQ(sim.Frames().size(), 2u) << "recorded, unanswered";
    EXPECT_EQ(tool.Exchange(Frame(0x11), VersionReply().size()), VersionReply());
}

TEST(SimVariants, APalModuleBootsWith625) {
    sim::TSimOptions o = Variant();
    o.VideoLines = 625;
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    sim.PowerCycle();
    EXPECT_EQ(tool.ReadUntilQuiet(1s), BootText("625"));
}

TEST(SimVariants, ABrokenRxWireBootsButHearsNothing) {
    sim::TSimOptions o = Variant();
    // Only the direction towards the module is cut, so the boot text still reaches the tool.
    o.NoRx = true;
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    sim.PowerCycle();
    EXPECT_EQ(tool.ReadUntilQuiet(1s), BootText("525"));
    tool.Send(Frame(0x11));
    EXPECT_TRUE(tool.ReadUntilQuiet(300ms).empty());
    EXPECT_TRUE(sim.Frames().empty());
    // No reply marks the moment the bytes were dropped, so the test polls for it before it indexes
    // the list.
    ASSERT_TRUE(WaitFor([&] { return !sim.Discarded().empty(); }));
    EXPECT_EQ(sim.Discarded()[0].Bytes, Frame(0x11));
}
