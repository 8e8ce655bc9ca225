/*
 * Plays the tool's side of the serial line for the tests and builds the byte sequences they send
 * and expect. A terminal device is opened raw and non-blocking, and poll supplies the waiting, so
 * reads end at a deadline instead of hanging. Commands go out whole; replies are collected either
 * up to a byte count or until the line falls silent. A read that times out or fails returns what
 * it has, and the caller's comparison then shows the shortfall. The connection owns its descriptor
 * and closes it at the end.
 */
#include "tests/sim/tool_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace simtest {

namespace {

// Clamped at 0 because a negative timeout makes poll wait without limit: a deadline 5 ms in the
// past gives 0, not -5, and poll returns at once.
int RemainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

ToolEnd::ToolEnd(const std::string& path, int baud) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path << ": " << std::strerror(errno);
    // The failed expectation doesn't end the constructor, so the terminal setup is skipped here.
    // The descriptor stays negative, which the destructor checks before closing.
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    // Raw mode turns off echo, line editing and the translation of line ends, which would
    // otherwise alter binary replies and the CR LF pairs of the boot text.
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd_, TCSANOW, &t);
    SetBaud(baud);
}

void ToolEnd::SetBaud(int baud) {
    const speed_t speed = baud == 9600     ? B9600
                          : baud == 19200  ? B19200
                          : baud == 38400  ? B38400
                          : baud == 57600  ? B57600
                          : baud == 230400 ? B230400
                          : baud == 460800 ? B460800
                          : baud == 921600 ? B921600
                                           : B115200;
    // A rate missing from the list falls through to B115200, so that constant together with
    // another number reveals it: 14400 fails the test here.
    EXPECT_TRUE(speed != B115200 || baud == 115200) << "no constant for " << baud;
    termios t{};
    // Starts from the current settings, so the raw mode set by the constructor survives and only
    // the speed changes.
    tcgetattr(fd_, &t);
    cfsetspeed(&t, speed);
    tcsetattr(fd_, TCSANOW, &t);
}

ToolEnd::~ToolEnd() {
    if (fd_ >= 0) ::close(fd_);
}

void ToolEnd::Send(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "write: " << std::strerror(errno);
            return;
        } else {
            // The output buffer is full or a signal interrupted the write: wait up to 100 ms for
            // room, then go on from the first unsent byte.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

// The timeout covers the whole call, not each chunk, so fewer than n bytes may come back.
std::vector<Arrival> ToolEnd::ReadArrivals(size_t n, std::chrono::milliseconds timeout) {
    std::vector<Arrival> arrivals;
    size_t have = 0;
    const auto end = Clock::now() + timeout;
    while (have < n) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(end)) <= 0) break;
        uint8_t buffer[8192];
        // Never asks for more than is still missing, so bytes behind the reply, such as a boot
        // text after a reset's acknowledgement, stay for the next read.
        const ssize_t got = ::read(fd_, buffer, std::min(sizeof buffer, n - have));
        if (got > 0) {
            arrivals.push_back({Clock::now(), Bytes(buffer, buffer + got)});
            have += static_cast<size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    return arrivals;
}

Bytes ToolEnd::ReadExactly(size_t n, std::chrono::milliseconds timeout) {
    Bytes all;
    for (const Arrival& a : ReadArrivals(n, timeout))
        all.insert(all.end(), a.Bytes.begin(), a.Bytes.end());
    return all;
}

Bytes ToolEnd::ReadUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
    Bytes all;
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        // The quiet time starts anew after each chunk but never runs past the limit: with 500 ms
        // of quiet asked and 200 ms left, it waits 200.
        const int wait = std::min(static_cast<int>(quiet.count()), RemainingMs(end));
        if (::poll(&p, 1, wait) <= 0) break;
        uint8_t buffer[8192];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0)
            all.insert(all.end(), buffer, buffer + got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return all;
}

// Pending bytes are read and dropped, since the hang-up may lie behind them. It shows as end of
// file or as EIO, which Linux gives once the other side of a pseudo-terminal is closed.
bool ToolEnd::SeesHangUp(std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(end)) <= 0) return false;
        uint8_t buffer[4096];
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0 && errno == EIO) return true;
    }
    return false;
}

// Input left over from before is not flushed and would count as the start of this reply, so
// earlier replies must be read in full first.
Bytes ToolEnd::Exchange(const Bytes& frame, size_t replyLength) {
    Send(frame);
    return ReadExactly(replyLength);
}

// Addresses serial number 0. The length is a single byte, so data may hold at most 255 bytes; code
// 0x36 with data 0x03 gives 56 00 36 01 03.
Bytes Frame(uint8_t code, const Bytes& data) {
    Bytes f = {0x56, 0x00, code, static_cast<uint8_t>(data.size())};
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes BootText(const std::string& videoLine) {
    return Text("VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n" + videoLine +
                "\r\nInit end\r\n");
}

const Bytes& BootText() {
    static const Bytes Boot = BootText("525");
    return Boot;
}

const Bytes& VersionReply() {
    // 0x0B is the length of the text that follows, 11 characters.
    static const Bytes Reply = Concat({0x76, 0x00, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"));
    return Reply;
}

Bytes Ack(uint8_t code) { return {0x76, 0x00, code, 0x00, 0x00}; }

// A file that can't be opened gives an empty result, the same as an empty file.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Multi-byte fields go most significant byte first: address 0x00012345 is sent as 00 01 23 45.
Bytes ReadFrameCommand(uint32_t address, uint32_t count, uint16_t delay) {
    return Frame(
        0x32, {0x00, 0x0A, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
               static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
               static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
               static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
               static_cast<uint8_t>(delay >> 8), static_cast<uint8_t>(delay)});
}

}  // namespace simtest
