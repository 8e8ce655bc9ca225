// Every reply of the simulated camera, byte for byte, through its pseudo-terminal.

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Sends command frames to a camera running inside the test process and compares what comes back
// byte for byte, using a ToolEnd on the camera's pseudo-terminal. The fixture gives its tests a
// newly started camera with default options; the test of automatic motion reports builds its own
// with an interval. The table of replies runs against one camera from top to bottom, so a row can
// depend on what earlier rows switched or wrote. Beside the bytes on the line, tests look at the
// camera object itself: its recorded frames, its rate and its motion switch.
struct ReplyCase {
    const char* What;
    Bytes Frame;
    // Its size is also the number of bytes asked for, so surplus bytes shift into the next row's
    // comparison or the quiet check at the end.
    Bytes Reply;
};

// In order: the motion status answers follow the switch before them.
const ReplyCase Replies[] = {
    {"version", Frame(0x11), Concat({0x76, 0x00, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"))},
    {"stop current frame", Frame(0x36, {0x00}), {0x76, 0x00, 0x36, 0x00, 0x00}},
    {"stop next frame", Frame(0x36, {0x01}), {0x76, 0x00, 0x36, 0x00, 0x00}},
    {"resume 02", Frame(0x36, {0x02}), {0x76, 0x00, 0x36, 0x00, 0x00}},
    {"resume 03", Frame(0x36, {0x03}), {0x76, 0x00, 0x36, 0x00, 0x00}},
    {"control 04 refused", Frame(0x36, {0x04}), {0x76, 0x00, 0x36, 0x03, 0x00}},
    {"motion control", Frame(0x42, {0x00, 0x01, 0x01}), {0x76, 0x00, 0x42, 0x00, 0x00}},
    {"motion status off", Frame(0x38), {0x76, 0x00, 0x38, 0x00, 0x01, 0x00}},
    {"motion on", Frame(0x37, {0x01}), {0x76, 0x00, 0x37, 0x00, 0x00}},
    {"motion status on", Frame(0x38), {0x76, 0x00, 0x38, 0x00, 0x01, 0x01}},
    {"motion off", Frame(0x37, {0x00}), {0x76, 0x00, 0x37, 0x00, 0x00}},
    {"motion 02 refused", Frame(0x37, {0x02}), {0x76, 0x00, 0x37, 0x03, 0x00}},
    {"write chip register",
     Frame(0x31, {0x01, 0x02, 0x1A, 0x06, 0x60, 0x01}),
     {0x76, 0x00, 0x31, 0x00, 0x00}},
    {"write EEPROM", Frame(0x31, {0x04, 0x01, 0x00, 0x30, 0x12}), {0x76, 0x00, 0x31, 0x00, 0x00}},
    {"write type 0 refused",
     Frame(0x31, {0x00, 0x02, 0x1A, 0x06, 0x60, 0x01}),
     {0x76, 0x00, 0x31, 0x03, 0x00}},
    {"write type 7 refused",
     Frame(0x31, {0x07, 0x02, 0x1A, 0x06, 0x60, 0x01}),
     {0x76, 0x00, 0x31, 0x03, 0x00}},
    {"write count not the length",
     Frame(0x31, {0x01, 0x03, 0x1A, 0x06, 0x60, 0x01}),
     {0x76, 0x00, 0x31, 0x03, 0x00}},
    {"write too short", Frame(0x31, {0x01, 0x00, 0x1A}), {0x76, 0x00, 0x31, 0x02, 0x00}},
    {"read back the write",
     Frame(0x30, {0x01, 0x02, 0x1A, 0x06}),
     {0x76, 0x00, 0x30, 0x00, 0x02, 0x60, 0x01}},
    {"read back EEPROM write",
     Frame(0x30, {0x04, 0x01, 0x00, 0x30}),
     {0x76, 0x00, 0x30, 0x00, 0x01, 0x12}},
    {"EEPROM resolution and compression",
     Frame(0x30, {0x04, 0x02, 0x00, 0x19}),
     {0x76, 0x00, 0x30, 0x00, 0x02, 0x00, 0x35}},
    {"read type 9 refused", Frame(0x30, {0x09, 0x01, 0x00, 0x19}), {0x76, 0x00, 0x30, 0x03, 0x00}},
    {"TV out", Frame(0x44, {0x01}), {0x76, 0x00, 0x44, 0x00, 0x00}},
    {"downsize status under 54", Frame(0x54), {0x76, 0x00, 0x54, 0x00, 0x01, 0x00}},
    {"set downsize with two bytes", Frame(0x54, {0x11, 0x00}), {0x76, 0x00, 0x54, 0x02, 0x00}},
    {"set port, unknown rate", Frame(0x24, {0x01, 0x12, 0x34}), {0x76, 0x00, 0x24, 0x03, 0x00}},
    {"unknown command", Frame(0x99), {0x76, 0x00, 0x99, 0x01, 0x00}},
    {"unknown command with data", Frame(0x20, {0x01, 0x02}), {0x76, 0x00, 0x20, 0x01, 0x00}},
    {"version with data", Frame(0x11, {0x00}), {0x76, 0x00, 0x11, 0x02, 0x00}},
    {"control without data", Frame(0x36), {0x76, 0x00, 0x36, 0x02, 0x00}},
    {"length with two bytes", Frame(0x34, {0x00, 0x00}), {0x76, 0x00, 0x34, 0x02, 0x00}},
    {"read frame short", Frame(0x32, {0x00, 0x0A, 0x00}), {0x76, 0x00, 0x32, 0x02, 0x00}},
    {"reset with data", Frame(0x26, {0x00}), {0x76, 0x00, 0x26, 0x02, 0x00}},
};

class SimReplies : public ::testing::Test {
  protected:
    void SetUp() override {
        // The camera is started before the tool opens its line by the slave path.
        sim_.Start();
        tool_ = std::make_unique<ToolEnd>(sim_.SlavePath());
    }
    sim::TSimCamera sim_;
    // A pointer, because the path to open is known only after the start. Declared after the
    // camera, it is destroyed first, so the tool lets go of the line before the camera ends.
    std::unique_ptr<ToolEnd> tool_;
};

}  // namespace

TEST_F(SimReplies, EachCommandGetsItsReplyByteForByte) {
    for (const ReplyCase& c : Replies) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(tool_->Exchange(c.Frame, c.Reply.size()), c.Reply);
    }
    // Nothing more than the replies came, and every frame was recorded as sent.
    EXPECT_TRUE(tool_->ReadUntilQuiet(100ms).empty());
    const auto frames = sim_.Frames();
    // Fatal on purpose: the loop below indexes the table by the number of frames recorded.
    ASSERT_EQ(frames.size(), std::size(Replies));
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].Bytes, Replies[i].Frame) << i;
}

TEST_F(SimReplies, LengthReplyGivesTheFrameBufferLengthHighByteFirst) {
    // Current and next frame, 0x00 and 0x01, both give the length of the one frame buffer.
    for (uint8_t which : {0x00, 0x01}) {
        const size_t n = sim_.FrameBuffer().size();
        const Bytes expected = {0x76,
                                0x00,
                                0x34,
                                0x00,
                                0x04,
                                static_cast<uint8_t>(n >> 24),
                                static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8),
                                static_cast<uint8_t>(n)};
        EXPECT_EQ(tool_->Exchange(Frame(0x34, {which}), 9), expected);
    }
    // 0x012345 has a different value in each of its bytes, so a swapped byte order cannot pass
    // unnoticed.
    sim_.SetFrameBuffer(Bytes(0x012345, 0xAB));
    EXPECT_EQ(tool_->Exchange(Frame(0x34, {0x00}), 9),
              (Bytes{0x76, 0x00, 0x34, 0x00, 0x04, 0x00, 0x01, 0x23, 0x45}));
    // A frame selector other than 0x00 or 0x01 gets status 0x03 and no length, five bytes in all.
    EXPECT_EQ(tool_->Exchange(Frame(0x34, {0x02}), 5), (Bytes{0x76, 0x00, 0x34, 0x03, 0x00}));
}

TEST_F(SimReplies, ResetAcksThenPrintsTheBootTextAndRestoresDefaults) {
    // Detection is switched on first, because finding it off after the reset would otherwise prove
    // nothing.
    tool_->Exchange(Frame(0x37, {0x01}), 5);
    ASSERT_TRUE(sim_.MotionDetectionOn());
    // Taken before the send, so the measured time includes the whole exchange. The check is a
    // lower bound only, and a slow machine cannot fail it.
    const auto sent = Clock::now();
    const Bytes expected = Concat({0x76, 0x00, 0x26, 0x00, 0x00}, BootText());
    tool_->Send(Frame(0x26));
    EXPECT_EQ(tool_->ReadExactly(expected.size()), expected);
    // About 10 ms between the ack and the text, plus the line time of 82 bytes.
    EXPECT_GE(Clock::now() - sent, 12ms);
    EXPECT_FALSE(sim_.MotionDetectionOn());
    EXPECT_TRUE(tool_->ReadUntilQuiet(100ms).empty());
}

TEST_F(SimReplies, SetPortAcksAtTheOldRateAndResetRestoresIt) {
    struct Rate {
        uint8_t High, Low;
        int Baud;
    };
    const Rate rates[] = {{0xAE, 0xC8, 9600},
                          {0x56, 0xE4, 19200},
                          {0x2A, 0xF2, 38400},
                          {0x1C, 0x1C, 57600},
                          {0x0D, 0xA6, 115200}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.Baud);
        // The ack must arrive while the tool is still at the previous rate; the tool changes over
        // only afterwards. Each further pass thus also proves that both ends met at the rate set
        // before.
        EXPECT_EQ(tool_->Exchange(Frame(0x24, {0x01, r.High, r.Low}), 5),
                  (Bytes{0x76, 0x00, 0x24, 0x00, 0x00}));
        EXPECT_EQ(sim_.Baud(), r.Baud);
        tool_->SetBaud(r.Baud);
    }
    // The loop ends at 115200, which is also the rate after a reset, so a slow rate is set again
    // to make both the timing and the return visible.
    tool_->Exchange(Frame(0x24, {0x01, 0xAE, 0xC8}), 5);
    ASSERT_EQ(sim_.Baud(), 9600);
    tool_->SetBaud(9600);
    // At 9600 baud the 16-byte version reply needs 16.7 ms of line time.
    const auto sent = Clock::now();
    // Ten bits per byte on the line make 160 bits, and 160 / 9600 is 16.7 ms. The bound of 14 ms
    // leaves a little slack.
    EXPECT_EQ(tool_->Exchange(Frame(0x11), 16).size(), 16u);
    EXPECT_GE(Clock::now() - sent, 14ms);
    tool_->Send(Frame(0x26));
    // The tool stays at 9600 while the camera goes back to 115200, so the bytes are only drained
    // and not compared.
    tool_->ReadUntilQuiet(200ms);
    EXPECT_EQ(sim_.Baud(), 115200);
}

TEST_F(SimReplies, MotionReportsComeOnlyWhileDetectionIsOn) {
    sim_.TriggerMotion();
    EXPECT_TRUE(tool_->ReadUntilQuiet(150ms).empty()) << "report while detection is off";
    tool_->Exchange(Frame(0x37, {0x01}), 5);
    sim_.TriggerMotion();
    EXPECT_EQ(tool_->ReadExactly(5), (Bytes{0x76, 0x00, 0x39, 0x00, 0x00}));
    // Switching off must stop reports that had been working a moment ago, which the first check,
    // on a new camera, cannot show.
    tool_->Exchange(Frame(0x37, {0x00}), 5);
    sim_.TriggerMotion();
    EXPECT_TRUE(tool_->ReadUntilQuiet(150ms).empty()) << "report after detection went off";
}

TEST(SimMotion, AutomaticReportsFollowTheIntervalWhileOn) {
    sim::TSimOptions options;
    options.MotionIntervalMs = 40;
    sim::TSimCamera sim(options);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    // 200 ms spans five intervals of 40 ms, enough for a report that ignores the switch to show
    // up.
    EXPECT_TRUE(tool.ReadUntilQuiet(200ms).empty()) << "reports before detection is on";
    tool.Exchange(Frame(0x37, {0x01}), 5);
    // Three reports of five bytes, so they repeat and are not a single answer to the switch.
    const Bytes reports = tool.ReadExactly(15, 10s);
    EXPECT_EQ(reports, (Bytes{0x76, 0x00, 0x39, 0x00, 0x00, 0x76, 0x00, 0x39, 0x00, 0x00, 0x76,
                              0x00, 0x39, 0x00, 0x00}));
    // A reset switches detection off, and the reports stop.
    tool.Send(Frame(0x26));
    // Clears the ack, the boot text and any report already under way, so that the silence checked
    // next counts from after the reset.
    tool.ReadUntilQuiet(200ms);
    EXPECT_FALSE(sim.MotionDetectionOn());
    EXPECT_TRUE(tool.ReadUntilQuiet(300ms).empty());
}

TEST_F(SimReplies, AnotherSerialNumberGetsNoAnswerButIsRecorded) {
    // Written out by hand to put 0x01 in the second byte, the serial number; the other requests
    // here use 0x00.
    const Bytes other = {0x56, 0x01, 0x11, 0x00};
    tool_->Send(other);
    EXPECT_TRUE(tool_->ReadUntilQuiet(200ms).empty());
    // A normal request is still answered, so the ignored frame left nothing behind that spoils the
    // next one.
    EXPECT_EQ(tool_->Exchange(Frame(0x11), 16).size(), 16u);
    const auto frames = sim_.Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].Bytes, other);
}
