#pragma once
// The tool's end of the simulator's line in tests: the pseudo-terminal slave
// opened and read with plain POSIX calls.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// What arrived in one read() call.
struct Arrival {
    Clock::time_point At;
    std::vector<uint8_t> Bytes;
};

class ToolEnd {
  public:
    // Raw 8N1 at baud (the simulator's default rate unless told); fails the
    // test when it cannot.
    explicit ToolEnd(const std::string& path, int baud = 115200);
    ~ToolEnd();
    ToolEnd(const ToolEnd&) = delete;
    ToolEnd& operator=(const ToolEnd&) = delete;

    // The line's rate from now on (a rate with a termios constant).
    void SetBaud(int baud);
    void Send(const Bytes& bytes);
    // Reads until n bytes have come or the timeout passed; returns what came.
    Bytes ReadExactly(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads everything that comes until quiet for `quiet` (at most `limit` in all).
    Bytes ReadUntilQuiet(std::chrono::milliseconds quiet,
                         std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Like ReadExactly, keeping each read's time of arrival.
    std::vector<Arrival> ReadArrivals(size_t n,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // True when the far end closed the line (read gives EIO or end of file) within the timeout.
    bool SeesHangUp(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Sends a frame and reads its reply of known length.
    Bytes Exchange(const Bytes& frame, size_t replyLength);

  private:
    int fd_ = -1;
};

// 56 00 <code> <n> <data...>
Bytes Frame(uint8_t code, const Bytes& data = {});
Bytes Text(const std::string& s);
Bytes Concat(Bytes a, const Bytes& b);
// What the module prints after the ack of a reset; the video line of a PAL
// module is 625.
const Bytes& BootText();
Bytes BootText(const std::string& videoLine);
// The reply to a version request (56 00 11 00).
const Bytes& VersionReply();
// The acknowledgement of a command that went well: 76 00 <code> 00 00.
Bytes Ack(uint8_t code);
// The file's bytes; empty when it cannot be read.
Bytes FileBytes(const std::string& path);
// The 16 data bytes of a frame-buffer read of count bytes at address, 30 ms delays.
Bytes ReadFrameCommand(uint32_t address, uint32_t count, uint16_t delay = 0x0BB8);
// Polls a condition until it holds or the timeout passed.
bool WaitFor(const auto& condition, std::chrono::milliseconds timeout = std::chrono::seconds(5));

bool WaitFor(const auto& condition, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() > end) return false;
        struct timespec t = {0, 2'000'000};
        nanosleep(&t, nullptr);
    }
    return true;
}

}  // namespace simtest
