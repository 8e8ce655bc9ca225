// Each fault on demand does what it says, through the pseudo-terminal.

#include <gtest/gtest.h>

#include <functional>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Runs the simulated camera inside the test process and talks to it through a tool end on its
// pseudo-terminal, to check what an injected fault does to the bytes, the timing or the line
// itself. SetUp starts the camera first, because the tool end opens the path the camera reports.
// Reply faults come from a table that pairs a setter with the change expected in a normal reply,
// so two tests run one sequence over the whole table. The other tests set their faults directly
// and check what only those show, such as a silence, a restart or a hang-up.
class SimFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_.Start();
        tool_ = std::make_unique<ToolEnd>(sim_.SlavePath());
    }
    // Everything that comes back for one frame.
    Bytes Answer(const Bytes& frame, std::chrono::milliseconds quiet = 150ms) {
        // A bent reply has no length known in advance, so silence marks its end. quiet must be
        // longer than a pause inside the reply; the 40 ms split and delay of the table fit within
        // the default 150 ms.
        tool_->Send(frame);
        return tool_->ReadUntilQuiet(quiet);
    }
    sim::TSimCamera sim_;
    // Declared after sim_, so it is destroyed first, while the camera object still exists.
    std::unique_ptr<ToolEnd> tool_;
};

struct ReplyFault {
    const char* What;
    // A code of -1 means every code, and times of -1 means until ClearFaults.
    std::function<void(sim::TSimCamera&, int code, int times)> Set;
    std::function<Bytes(Bytes)> Bend;  // the normal reply -> the faulty one
};

// Bend has to hold for replies of different lengths: a cut after 7 leaves 7 of the 16 version
// bytes but all 5 of an acknowledgement, hence the min. Split and delay change only the timing, so
// they return the reply as it came.
const ReplyFault ReplyFaults[] = {
    {"no reply", [](sim::TSimCamera& s, int c, int t) { s.SetNoReplyTo(c, t); },
     [](Bytes) { return Bytes{}; }},
    {"cut after 7", [](sim::TSimCamera& s, int c, int t) { s.SetCutReplyAfter(c, 7, t); },
     [](Bytes r) { return Bytes(r.begin(), r.begin() + std::min<size_t>(7, r.size())); }},
    {"cut after 0", [](sim::TSimCamera& s, int c, int t) { s.SetCutReplyAfter(c, 0, t); },
     [](Bytes) { return Bytes{}; }},
    {"wrong byte 0", [](sim::TSimCamera& s, int c, int t) { s.SetWrongByte0(c, true, t); },
     [](Bytes r) {
         r[0] = 0x77;
         return r;
     }},
    {"wrong echo", [](sim::TSimCamera& s, int c, int t) { s.SetWrongEcho(c, true, t); },
     [](Bytes r) {
         // Flipping all bits gives a wrong echo for whatever code was sent: 0x11 becomes 0xEE,
         // 0x36 becomes 0xC9.
         r[2] ^= 0xFF;
         return r;
     }},
    {"extra bytes",
     [](sim::TSimCamera& s, int c, int t) {
         s.SetExtraBytes(c, {0x01, 0x02, 0x03}, t);
     },
     [](Bytes r) {
         // Must stay the same three bytes as the setter above passes in.
         r.insert(r.end(), {0x01, 0x02, 0x03});
         return r;
     }},
    {"split", [](sim::TSimCamera& s, int c, int t) { s.SetSplitReply(c, 5, 40, t); },
     [](Bytes r) { return r; }},
    {"delay", [](sim::TSimCamera& s, int c, int t) { s.SetReplyDelay(c, 40, t); },
     [](Bytes r) { return r; }},
};

}  // namespace

// The command with another code stands between the two hits to show that it does not use up the
// count. As the count runs out within the loop body, no fault is left over for the next table
// entry.
TEST_F(SimFaults, EachReplyFaultHitsItsCodeForTheCountGivenThenEnds) {
    for (const ReplyFault& f : ReplyFaults) {
        SCOPED_TRACE(f.What);
        f.Set(sim_, 0x11, 2);
        EXPECT_EQ(Answer(Frame(0x11)), f.Bend(VersionReply()));
        EXPECT_EQ(Answer(Frame(0x36, {0x03})), Ack(0x36)) << "another code is left alone";
        EXPECT_EQ(Answer(Frame(0x11)), f.Bend(VersionReply())) << "second hit";
        EXPECT_EQ(Answer(Frame(0x11)), VersionReply()) << "the fault is used up";
    }
}

TEST_F(SimFaults, FaultForEveryCodeStaysUntilCleared) {
    for (const ReplyFault& f : ReplyFaults) {
        SCOPED_TRACE(f.What);
        f.Set(sim_, -1, -1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Answer(Frame(0x11)), f.Bend(VersionReply()));
            EXPECT_EQ(Answer(Frame(0x36, {0x03})), f.Bend(Ack(0x36)));
        }
        // Without this the endless fault would still act on the next entry's replies.
        sim_.ClearFaults();
        EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
    }
}

TEST_F(SimFaults, NoReplyMeansTheCommandIsNotCarriedOut) {
    sim_.SetNoReplyTo(0x37);
    EXPECT_TRUE(Answer(Frame(0x37, {0x01})).empty());
    // Command 0x37 with 0x01 switches detection on, so the flag still being off shows that the
    // command was dropped and not just its reply.
    EXPECT_FALSE(sim_.MotionDetectionOn());
    EXPECT_EQ(sim_.Frames().size(), 1u) << "still recorded";
}

TEST_F(SimFaults, SplitReplyHasASilenceAtTheByteGiven) {
    sim_.SetSplitReply(0x11, 5, 100);
    tool_->Send(Frame(0x11));
    const auto first = tool_->ReadArrivals(5);
    const auto rest = tool_->ReadArrivals(11);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(rest.empty());
    // Half of the 100 ms asked for is enough, since arrival times shift with scheduling.
    EXPECT_GE(rest.front().At - first.back().At, 50ms);
}

TEST_F(SimFaults, DelayedReplyStartsLate) {
    sim_.SetReplyDelay(0x11, 250);
    const auto sent = Clock::now();
    EXPECT_EQ(tool_->Exchange(Frame(0x11), 16), VersionReply());
    EXPECT_GE(Clock::now() - sent, 240ms);
}

TEST_F(SimFaults, CutFrameBufferReadAfter2057Bytes) {
    // A whole reply is 5 + 2048 + 5 = 2058 bytes, so this cut takes only the last byte of the
    // closing header.
    sim_.SetCutReplyAfter(0x32, 2057, 1);
    tool_->Send(ReadFrameCommand(0, 2048, 0));
    EXPECT_EQ(tool_->ReadUntilQuiet(300ms).size(), 2057u);
    tool_->Send(ReadFrameCommand(0, 2048, 0));
    EXPECT_EQ(tool_->ReadUntilQuiet(300ms).size(), 2058u);
}

// A restart in the middle of a read: the reply stops at the address, then
// (after the acknowledgement as on command 26, or none as after a power
// glitch) the boot text comes after a pause; frames from the restart to the
// end of the boot text get no reply, and the frame runs again with a new
// picture taken.
TEST_F(SimFaults, RestartAtCutsTheReadAndBootsAgain) {
    for (const bool acknowledged : {false, true}) {
        SCOPED_TRACE(acknowledged ? "acknowledged" : "power glitch");
        sim_.UseGeneratedPicture();
        // Copied before the restart, which takes a new picture; the bytes before the cut must come
        // from this one.
        const Bytes frame = sim_.FrameBuffer();
        const int number = sim_.FrameNumber();
        sim_.SetRestartAt(1000, acknowledged);
        tool_->Send(ReadFrameCommand(0, 2048, 0));
        // Right behind the read, so that it reaches the module after the
        // restart and before the boot text, however late this thread runs.
        tool_->Send(Frame(0x11));
        // The address counts picture data, so the 5 header bytes come on top: 1005 bytes, or 1010
        // with the acknowledgement.
        const Bytes cut = tool_->ReadExactly(5 + 1000 + (acknowledged ? 5 : 0), 5s);
        ASSERT_EQ(cut.size(), 5u + 1000 + (acknowledged ? 5 : 0));
        EXPECT_TRUE(std::equal(cut.begin() + 5, cut.begin() + 1005, frame.begin()));
        if (acknowledged) {
            EXPECT_EQ(Bytes(cut.begin() + 1005, cut.end()), (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
        }
        EXPECT_EQ(tool_->ReadUntilQuiet(1s), BootText()) << "the version request went unanswered";
        EXPECT_GT(sim_.FrameNumber(), number);
        EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
        tool_->Send(ReadFrameCommand(0, 2048, 0));
        EXPECT_EQ(tool_->ReadUntilQuiet(300ms).size(), 2058u) << "the fault hit once";
    }
}

TEST_F(SimFaults, NoiseBytesArriveUnaskedUntilSwitchedOff) {
    sim_.SetNoise(10);
    EXPECT_GE(tool_->ReadExactly(10, 10s).size(), 10u);
    sim_.SetNoise(0);
    // Drains noise that was already under way; only the silence after it counts.
    tool_->ReadUntilQuiet(100ms);
    EXPECT_TRUE(tool_->ReadUntilQuiet(300ms).empty());
    EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
}

TEST_F(SimFaults, BurstIsOneRunOfCountingBytesAtLineSpeed) {
    const auto start = Clock::now();
    sim_.SendBurst(5000);
    const Bytes burst = tool_->ReadExactly(5000, 10s);
    ASSERT_EQ(burst.size(), 5000u);
    // Each byte is the low 8 bits of its index, so byte 256 is 0x00 again and a lost byte shows at
    // its position.
    for (size_t i = 0; i < burst.size(); ++i) ASSERT_EQ(burst[i], static_cast<uint8_t>(i)) << i;
    // Ten bits per byte give 5000 * 10 / 115200 = 0.434 s.
    EXPECT_GE(Clock::now() - start, 380ms) << "5000 bytes at 115200 baud take 434 ms";
    EXPECT_TRUE(tool_->ReadUntilQuiet(100ms).empty());
}

TEST_F(SimFaults, FloodSendsNumberedShortPackagesWithGaps) {
    const auto start = Clock::now();
    sim_.SendFlood(30, 25);
    const Bytes flood = tool_->ReadExactly(120, 10s);
    ASSERT_EQ(flood.size(), 120u);
    for (int j = 0; j < 30; ++j) {
        const Bytes package(flood.begin() + 4 * j, flood.begin() + 4 * j + 4);
        EXPECT_EQ(package, (Bytes{0xAA, 0x55, 0x00, static_cast<uint8_t>(j)})) << j;
    }
    // 30 packages have 29 gaps: 725 ms, of which nine tenths, 652 ms in whole milliseconds, are
    // required.
    EXPECT_GE(Clock::now() - start, 29 * 25ms * 9 / 10);
}

TEST_F(SimFaults, StopAnsweringAfterKFrames) {
    sim_.SetStopAnsweringAfter(2);
    EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
    EXPECT_EQ(Answer(Frame(0x36, {0x00})), Ack(0x36));
    EXPECT_TRUE(Answer(Frame(0x11)).empty());
    EXPECT_TRUE(Answer(Frame(0x36, {0x03})).empty());
    // The two unanswered frames are recorded as well.
    EXPECT_EQ(sim_.Frames().size(), 4u);
    sim_.SetStopAnsweringAfter(-1);
    EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
}

TEST_F(SimFaults, HangUpAfterKFramesClosesTheLineAfterTheKthReply) {
    sim_.SetHangUpAfterFrames(2);
    EXPECT_EQ(Answer(Frame(0x11)), VersionReply());
    EXPECT_FALSE(sim_.HungUp());
    tool_->Send(Frame(0x11));
    EXPECT_EQ(tool_->ReadExactly(16), VersionReply());
    EXPECT_TRUE(tool_->SeesHangUp());
    EXPECT_TRUE(sim_.HungUp());
}

TEST_F(SimFaults, HangUpNowClosesTheLine) {
    // A count of 0 hangs up without waiting for a frame.
    sim_.SetHangUpAfterFrames(0);
    EXPECT_TRUE(tool_->SeesHangUp());
    EXPECT_TRUE(WaitFor([&] { return sim_.HungUp(); }));
}

TEST_F(SimFaults, HangUpAfterKDownloadBytesCutsTheReadThere) {
    sim_.SetHangUpAfterDownloadBytes(3000);
    const Bytes frame = sim_.FrameBuffer();
    tool_->Send(ReadFrameCommand(0, 2048, 0));
    EXPECT_EQ(tool_->ReadExactly(2058).size(), 2058u);
    tool_->Send(ReadFrameCommand(2048, 2048, 0));
    const Bytes cut = tool_->ReadUntilQuiet(500ms);
    // The count runs on across reads and leaves out headers: 2048 bytes went with the first read,
    // so 3000 - 2048 = 952 remain for this one, behind its 5-byte header.
    ASSERT_EQ(cut.size(), 5u + 952u);
    EXPECT_EQ(Bytes(cut.begin() + 5, cut.end()), Bytes(frame.begin() + 2048, frame.begin() + 3000));
    EXPECT_TRUE(tool_->SeesHangUp());
    EXPECT_TRUE(sim_.HungUp());
}

TEST_F(SimFaults, MotionReportsTakeTheFaultsOfCode39) {
    const Bytes report = {0x76, 0x00, 0x39, 0x00, 0x00};
    tool_->Exchange(Frame(0x37, {0x01}), 5);
    // Motion reports come unasked but count as replies with code 0x39. Each fault is set for one
    // report, so it is gone before the next is triggered.
    sim_.SetNoReplyTo(0x39, 1);
    sim_.TriggerMotion();
    EXPECT_TRUE(tool_->ReadUntilQuiet(150ms).empty());
    sim_.SetSplitReply(0x39, 3, 100, 1);
    sim_.TriggerMotion();
    const auto first = tool_->ReadArrivals(3);
    const auto rest = tool_->ReadArrivals(2);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(rest.empty());
    EXPECT_GE(rest.front().At - first.back().At, 50ms);
    sim_.SetWrongByte0(0x39, true, 1);
    sim_.TriggerMotion();
    EXPECT_EQ(tool_->ReadExactly(5), (Bytes{0x77, 0x00, 0x39, 0x00, 0x00}));
    sim_.TriggerMotion();
    EXPECT_EQ(tool_->ReadExactly(5), report);
}
