// A whole session of another client of the module, in its byte order, against
// the module's documented answers: every reply byte for byte, at the default
// rate and unpaced.

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;

namespace {

// A frame-buffer read naming its buffer (00 current, 01 next).
Bytes Read(uint8_t buffer, uint32_t at, uint32_t count, uint16_t delay) {
    // ReadFrameCommand lays out the whole command; only byte 4, the buffer selector, is replaced,
    // so offset, count and delay stay as it encoded them.
    Bytes frame = ReadFrameCommand(at, count, delay);
    frame[4] = buffer;
    return frame;
}

// What of the frozen frame a reply carries besides its fixed bytes.
enum class Served { Nothing, Length, Slice };

// Stands for the rate the test run was started with. It cannot be 0, which in BaudAfter means not
// checked, although the unpaced run's own rate is 0.
constexpr int DefaultRate = -1;

// One exchange of the session. At and Count matter only for a Slice, and At + Count must stay
// within the frozen frame.
struct Step {
    const char* What;
    Bytes Frame;  // empty: the module reports motion by itself
    Bytes Reply;  // Slice: the ack before and after the data
    Served Serves = Served::Nothing;
    uint32_t At = 0;
    uint32_t Count = 0;
    int BaudAfter = 0;  // the pacing after the reply; 0 not checked
};

// The order matters, as steps rely on state left by earlier ones: the downsize set to 0x11 must
// read back as 0x11 and be 0x00 again after the last reset, and the version is asked again at
// 38400 to show that the line still works there. The refused rate expects status 0x03 and a pacing
// still at 115200.
const Step Session[] = {
    {"version", Frame(0x11), Concat({0x76, 0x00, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"))},
    {"reset", Frame(0x26), Concat(Ack(0x26), BootText()), Served::Nothing, 0, 0, DefaultRate},
    {"downsize after reset", Frame(0x55), {0x76, 0x00, 0x55, 0x00, 0x01, 0x00}},
    {"set downsize 1/2", Frame(0x54, {0x11}), Ack(0x54)},
    {"downsize status", Frame(0x55), {0x76, 0x00, 0x55, 0x00, 0x01, 0x11}},
    {"downsize status under 54", Frame(0x54), {0x76, 0x00, 0x54, 0x00, 0x01, 0x11}},
    {"TV out on", Frame(0x44, {0x01}), Ack(0x44)},
    {"TV out off", Frame(0x44, {0x00}), Ack(0x44)},
    {"freeze the next frame", Frame(0x36, {0x01}), Ack(0x36)},
    {"length of buffer 00", Frame(0x34, {0x00}), {0x76, 0x00, 0x34, 0x00, 0x04}, Served::Length},
    {"length of buffer 01", Frame(0x34, {0x01}), {0x76, 0x00, 0x34, 0x00, 0x04}, Served::Length},
    {"read buffer 01, short delay", Read(0x01, 0, 32, 0x000A), Ack(0x32), Served::Slice, 0, 32},
    {"read buffer 01, long delay", Read(0x01, 32, 64, 0x0BB8), Ack(0x32), Served::Slice, 32, 64},
    {"read buffer 00", Read(0x00, 96, 32, 0x000A), Ack(0x32), Served::Slice, 96, 32},
    {"resume with 02", Frame(0x36, {0x02}), Ack(0x36)},
    {"freeze the current frame", Frame(0x36, {0x00}), Ack(0x36)},
    {"read buffer 01 after a freeze with 00", Read(0x01, 0, 2048, 0x0BB8), Ack(0x32), Served::Slice,
     0, 2048},
    {"resume with 03", Frame(0x36, {0x03}), Ack(0x36)},
    {"set port 38400", Frame(0x24, {0x01, 0x2A, 0xF2}), Ack(0x24), Served::Nothing, 0, 0, 38400},
    {"version at 38400", Frame(0x11), Concat({0x76, 0x00, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"))},
    {"set port back to 115200", Frame(0x24, {0x01, 0x0D, 0xA6}), Ack(0x24), Served::Nothing, 0, 0,
     115200},
    {"set port to a rate not in the table",
     Frame(0x24, {0x01, 0x12, 0x34}),
     {0x76, 0x00, 0x24, 0x03, 0x00},
     Served::Nothing,
     0,
     0,
     115200},
    {"motion control", Frame(0x42, {0x00, 0x01, 0x01}), Ack(0x42)},
    {"motion on", Frame(0x37, {0x01}), Ack(0x37)},
    {"motion status on", Frame(0x38), {0x76, 0x00, 0x38, 0x00, 0x01, 0x01}},
    {"motion report", {}, {0x76, 0x00, 0x39, 0x00, 0x00}},
    {"motion off", Frame(0x37, {0x00}), Ack(0x37)},
    {"motion status off", Frame(0x38), {0x76, 0x00, 0x38, 0x00, 0x01, 0x00}},
    {"53 is no command", Frame(0x53), {0x76, 0x00, 0x53, 0x01, 0x00}},
    {"reset at the end", Frame(0x26), Concat(Ack(0x26), BootText()), Served::Nothing, 0, 0,
     DefaultRate},
    {"downsize back to 00", Frame(0x55), {0x76, 0x00, 0x55, 0x00, 0x01, 0x00}},
};

// Completes a step's fixed bytes with what depends on the frame. Length appends the size in four
// bytes, highest first: 12345 gives 00 00 30 39. Slice puts the data between two copies of the
// ack, so At 32 and Count 64 give bytes 32 to 95 with 5 bytes on either side, 74 in all.
Bytes Expected(const Step& step, const Bytes& frozen) {
    switch (step.Serves) {
        case Served::Length: {
            const auto n = static_cast<uint32_t>(frozen.size());
            return Concat(step.Reply, {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                       static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
        }
        case Served::Slice: {
            const auto from = frozen.begin() + step.At;
            return Concat(Concat(step.Reply, Bytes(from, from + step.Count)), step.Reply);
        }
        case Served::Nothing:
            break;
    }
    return step.Reply;
}

// The parameter is the starting baud rate, with 0 for no pacing.
class ClientSession : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ClientSession, EveryReplyIsTheModulesByteForByte) {
    sim::TSimOptions options;
    options.Baud = GetParam();
    sim::TSimCamera sim(options);
    sim.Start();
    // Declared after the simulator, so this end is destroyed first.
    ToolEnd tool(sim.SlavePath());
    size_t frames = 0;
    for (const Step& step : Session) {
        SCOPED_TRACE(step.What);
        // Taken before the command goes out, so the expected reply is built from the buffer as it
        // stood then.
        const Bytes frozen = sim.FrameBuffer();
        // The longest slice in the table ends at 2048; a shorter frame would make Expected read
        // past its end.
        ASSERT_GE(frozen.size(), 2048u);
        const Bytes expected = Expected(step, frozen);
        if (step.Frame.empty()) {
            sim.TriggerMotion();
        } else {
            tool.Send(step.Frame);
            ++frames;
        }
        // Reads no more than the expected length, so a surplus byte shows up in the next step's
        // reply or in the quiet check after the loop.
        EXPECT_EQ(tool.ReadExactly(expected.size()), expected);
        if (step.BaudAfter != 0) {
            // In the unpaced run this gives 0 after a reset but 38400 after the port command, so
            // pacing is expected there too.
            const int rate = step.BaudAfter == DefaultRate ? GetParam() : step.BaudAfter;
            EXPECT_EQ(sim.Baud(), rate);
            if (rate != 0) tool.SetBaud(rate);  // the client follows the module's rate
        }
        if (step.Serves == Served::Slice && step.At == 0) {
            // The ack takes indexes 0 to 4, so the picture's first two bytes, the JPEG start
            // marker FF D8, are at 5 and 6.
            EXPECT_EQ(expected[5], 0xFF);
            EXPECT_EQ(expected[6], 0xD8) << "the frozen frame is a JPEG";
        }
    }
    EXPECT_TRUE(tool.ReadUntilQuiet(std::chrono::milliseconds(100)).empty()) << "bytes beyond";
    const auto received = sim.Frames();
    // Fatal on a mismatch, because the loop below indexes received without a bounds check.
    ASSERT_EQ(received.size(), frames);
    size_t i = 0;
    for (const Step& step : Session) {
        if (!step.Frame.empty()) {
            // The index advances only for steps that sent something, so the motion report, which
            // has no command, does not shift the comparison.
            EXPECT_EQ(received[i++].Bytes, step.Frame) << step.What;
        }
    }
}

// Names the runs At115200 and Unpaced.
INSTANTIATE_TEST_SUITE_P(Rates, ClientSession, ::testing::Values(115200, 0), [](const auto& info) {
    return info.param ? "At" + std::to_string(info.param) : std::string("Unpaced");
});
