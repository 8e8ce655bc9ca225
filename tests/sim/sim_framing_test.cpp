// Frames assembled from pieces, several at once, and bytes that make no frame.

#include <gtest/gtest.h>

#include <thread>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Feeds the simulator frames in pieces, two at once, behind garbage or left short, and checks how
// it finds their borders in the byte stream. A frame starts with 0x56, and its fourth byte gives
// the number of data bytes that follow, so a frame is complete only when these have arrived. The
// tests look at both sides: the replies that reach the tool, and the simulator's own records of
// accepted frames and discarded bytes.
const Bytes VersionReplyHead = {0x76, 0x00, 0x11, 0x00, 0x0B};

// A short timeout keeps the test of an incomplete frame quick. It would not suit the arrival-time
// test, whose 400 ms pause in the middle of a frame would outlast it.
sim::TSimOptions QuickTimeout() {
    sim::TSimOptions o;
    o.FrameTimeoutMs = 100;
    return o;
}

}  // namespace

TEST(SimFraming, FrameFedOneByteAtATimeIsAnsweredOnce) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const Bytes write = Frame(0x31, {0x01, 0x02, 0x1A, 0x06, 0x60, 0x01});
    // Stops one short of the end: the first nine of the ten bytes must bring no answer, and the
    // last one is sent on its own below.
    for (size_t i = 0; i + 1 < write.size(); ++i) {
        tool.Send({write[i]});
        EXPECT_TRUE(tool.ReadUntilQuiet(5ms).empty()) << "answered after byte " << i;
    }
    tool.Send({write.back()});
    EXPECT_EQ(tool.ReadExactly(5), (Bytes{0x76, 0x00, 0x31, 0x00, 0x00}));
    EXPECT_TRUE(tool.ReadUntilQuiet(100ms).empty());
    const auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Bytes, write);
}

TEST(SimFraming, TwoFramesInOneWriteGetTwoRepliesInOrder) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    // The two replies differ in code and length, so a swapped order would show.
    Bytes both = Frame(0x36, {0x00});
    const Bytes second = Frame(0x11);
    both.insert(both.end(), second.begin(), second.end());
    tool.Send(both);
    // 5 bytes of acknowledgement and 16 of version reply, whose fifth byte 0x0B announces 11 data
    // bytes after the 5-byte head.
    const Bytes replies = tool.ReadExactly(21);
    ASSERT_EQ(replies.size(), 21u);
    EXPECT_EQ(Bytes(replies.begin(), replies.begin() + 5), (Bytes{0x76, 0x00, 0x36, 0x00, 0x00}));
    EXPECT_EQ(Bytes(replies.begin() + 5, replies.begin() + 10), VersionReplyHead);
    const auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Bytes, Frame(0x36, {0x00}));
    EXPECT_EQ(frames[1].Bytes, second);
}

TEST(SimFraming, HeaderAndDataInTwoPiecesMakeOneFrame) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    tool.Send({0x56, 0x00, 0x37, 0x01});
    EXPECT_TRUE(tool.ReadUntilQuiet(30ms).empty());
    tool.Send({0x01});
    EXPECT_EQ(tool.ReadExactly(5), (Bytes{0x76, 0x00, 0x37, 0x00, 0x00}));
    // Shows that the late data byte was taken as this frame's argument, not just that a reply
    // came.
    EXPECT_TRUE(sim.MotionDetectionOn());
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_TRUE(sim.Discarded().empty());
}

TEST(SimFraming, GarbageBeforeAFrameIsDiscardedAndRecorded) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    // None of these is 0x56, so no frame can start here; 0x76 is the first byte of replies, not of
    // commands.
    Bytes stream = {0x01, 0x76, 0xFF};
    const Bytes frame = Frame(0x11);
    stream.insert(stream.end(), frame.begin(), frame.end());
    tool.Send(stream);
    EXPECT_EQ(Bytes(tool.ReadExactly(5)), VersionReplyHead);
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(sim.Frames()[0].Bytes, frame);
    const auto discarded = sim.Discarded();
    // The three bytes were skipped as one run and make one record.
    ASSERT_EQ(discarded.size(), 1u);
    EXPECT_EQ(discarded[0].Bytes, (Bytes{0x01, 0x76, 0xFF}));
}

TEST(SimFraming, IncompleteFrameIsDroppedAfterTheTimeoutAndTheNextOneWorks) {
    sim::TSimCamera sim(QuickTimeout());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    tool.Send({0x56, 0x00, 0x11, 0x02, 0xAA});  // one data byte short
    // The next frame may go out only after this. Sent earlier, its 0x56 would be taken as the
    // missing data byte and complete the short frame.
    EXPECT_TRUE(WaitFor([&] { return !sim.Discarded().empty(); }));
    EXPECT_EQ(sim.Discarded()[0].Bytes, (Bytes{0x56, 0x00, 0x11, 0x02, 0xAA}));
    EXPECT_TRUE(sim.Frames().empty());
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16).size(), 16u);
    ASSERT_EQ(sim.Frames().size(), 1u);
    EXPECT_EQ(sim.Frames()[0].Bytes, Frame(0x11));
}

TEST(SimFraming, FramesKeepTheArrivalTimeOfTheirFirstByte) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const auto before = Clock::now();
    tool.Send({0x56, 0x00});
    std::this_thread::sleep_for(400ms);
    tool.Send({0x11, 0x00});
    tool.ReadExactly(16);
    const auto frames = sim.Frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(frames[0].At, before);
    // The last bytes leave at least 400 ms after the start, so a stamp taken at the end of the
    // frame could not be below 350 ms.
    EXPECT_LT(frames[0].At, before + 350ms) << "stamped at the last byte, not the first";
    sim.ClearFrames();
    EXPECT_TRUE(sim.Frames().empty());
}
