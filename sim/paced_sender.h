#pragma once
// Sends queued segments at a baud rate (8N1: 10 bit times a byte), a few
// bytes at a time on absolute deadlines, so that silences in the output are
// real silences on the line and long replies take their line time.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "sim/out_segment.h"

namespace sim {

class TPacedSender {
  public:
    using TClock = std::chrono::steady_clock;

    explicit TPacedSender(int baud) { SetBaud(baud); }

    // 0: as fast as the device takes. actualBaud: the rate the bits really go
    // at (a divider's), which pacing ignores; 0: the nominal rate.
    void SetBaud(int baud, double actualBaud = 0);
    int Baud() const { return baud_; }
    double ActualBaud() const { return actualBaud_; }

    // What the far end makes of a segment's bytes, given the rate they go at;
    // nullopt: the bytes as they are. Asked once as each segment starts.
    using TWireFilter =
        std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&, double)>;
    void SetWireFilter(TWireFilter filter) { filter_ = std::move(filter); }

    void Enqueue(TOutSegment segment);
    void Clear();
    bool Idle() const { return queue_.empty(); }

    struct TResult {
        std::optional<TClock::time_point> WakeAt;  // next write due; none when idle or blocked
        bool Blocked = false;                      // the device took no more: wait for POLLOUT
        bool HangUp = false;                       // a segment asked for the line to be closed
        bool Failed = false;                       // write error other than "try again"
        bool BootEnded = false;                    // a segment that ends a boot went out
    };
    // Writes what is due at now to fd (non-blocking).
    TResult Service(int fd, TClock::time_point now);

  private:
    std::chrono::nanoseconds ByteTime() const;
    size_t ChunkBytes() const;

    const std::vector<uint8_t>& HeadWire() const;

    int baud_ = 0;
    double actualBaud_ = 0;
    TWireFilter filter_;
    std::deque<TOutSegment> queue_;
    bool headStarted_ = false;
    TClock::time_point headStart_{};
    size_t headSent_ = 0;
    std::optional<std::vector<uint8_t>> headWire_;  // the head's bytes as the far end gets them
    bool headWireChosen_ = false;                   // headWire_ made for the head, at its start
    size_t headWireSent_ = 0;
    TClock::time_point lineFreeAt_{};  // when the last byte written so far has left the line
};

}  // namespace sim
