// What the simulator sends takes its line time, and its silences are real.

#include <gtest/gtest.h>

#include "sim/sim_camera.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

// Times replies as the tool receives them, to show that the simulator takes as long as a serial
// line would and keeps the silences a read command asks for. A byte counts as 10 bits, which gives
// the line time at a rate, and the lower bounds lie below it to leave room for timing errors. The
// clock is read before the command is sent, so the measured time includes the command's own way.
// The last test sets the rate to 0 and checks content alone.
std::chrono::milliseconds Ms(Clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

}  // namespace

TEST(SimPacing, A2058ByteReplyAt115200TakesItsLineTime) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const auto sent = Clock::now();
    tool.Send(ReadFrameCommand(0, 2048, 0));
    const auto arrivals = tool.ReadArrivals(2058);
    size_t total = 0;
    // Arrivals are pieces of varying size, so the bytes have to be summed; the check after it also
    // makes sure there is a last arrival to take the time from.
    for (const auto& a : arrivals) total += a.Bytes.size();
    ASSERT_EQ(total, 2058u);
    // 2058 bytes of 10 bits at 115200 baud: 179 ms.
    const auto took = Ms(arrivals.back().At - sent);
    EXPECT_GE(took, 120ms);
    EXPECT_LE(took, 1500ms);
    // Sent a few bytes at a time, not in one lump.
    EXPECT_GT(arrivals.size(), 10u);
}

TEST(SimPacing, ReadDelayBytesPutSilencesAroundTheData) {
    sim::TSimCamera sim;
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const auto sent = Clock::now();
    tool.Send(ReadFrameCommand(0, 64));  // delay 0x0BB8: 30 ms
    const auto arrivals = tool.ReadArrivals(74);
    Bytes all;
    std::vector<std::pair<size_t, Clock::time_point>> lastByteAt;  // (bytes so far, time)
    for (const auto& a : arrivals) {
        all.insert(all.end(), a.Bytes.begin(), a.Bytes.end());
        // Stores the running total with each piece, so that the arrival of a given byte can be
        // looked up: a total of 5, then 69, then 74 would mark the ends of header, data and
        // trailer.
        lastByteAt.emplace_back(all.size(), a.At);
    }
    ASSERT_EQ(all.size(), 74u);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + 5), (Bytes{0x76, 0x00, 0x32, 0x00, 0x00}));
    EXPECT_EQ(Bytes(all.end() - 5, all.end()), (Bytes{0x76, 0x00, 0x32, 0x00, 0x00}));
    const auto frame = sim.FrameBuffer();
    EXPECT_EQ(Bytes(all.begin() + 5, all.end() - 5), Bytes(frame.begin(), frame.begin() + 64));
    // Header, data and trailer came in three separate pieces, 30 ms apart.
    auto timeOfByte = [&](size_t count) {
        // The first piece whose total reaches the count holds that byte. If no piece gets that
        // far, the last arrival's time is returned.
        for (const auto& [n, at] : lastByteAt)
            if (n >= count) return at;
        return lastByteAt.back().second;
    };
    // Bytes are counted from 1: byte 5 ends the header and byte 6 starts the data, while byte 69
    // ends the data and byte 70 starts the trailer.
    EXPECT_GE(timeOfByte(6) - timeOfByte(5), 10ms);
    EXPECT_GE(timeOfByte(70) - timeOfByte(69), 10ms);
    EXPECT_GE(Ms(arrivals.back().At - sent), 60ms);
}

TEST(SimPacing, SlowerRateTakesLonger) {
    sim::TSimOptions options;
    options.Baud = 9600;
    sim::TSimCamera sim(options);
    sim.Start();
    // The tool is set to the same rate, as the simulator doesn't hear a tool at another one.
    ToolEnd tool(sim.SlavePath(), 9600);
    const auto sent = Clock::now();
    tool.Send(ReadFrameCommand(0, 200, 0));
    EXPECT_EQ(tool.ReadExactly(210).size(), 210u);
    // 210 bytes at 9600 baud: 219 ms.
    EXPECT_GE(Ms(Clock::now() - sent), 180ms);
}

TEST(SimPacing, RateZeroSendsEverythingCorrectly) {
    sim::TSimOptions options;
    options.Baud = 0;
    sim::TSimCamera sim(options);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const auto frame = sim.FrameBuffer();
    // 5 header bytes, 4096 data bytes and 5 closing bytes make 4106.
    const Bytes reply = tool.Exchange(ReadFrameCommand(0, 4096, 0), 4106);
    ASSERT_EQ(reply.size(), 4106u);
    EXPECT_EQ(Bytes(reply.begin() + 5, reply.end() - 5),
              Bytes(frame.begin(), frame.begin() + 4096));
}
