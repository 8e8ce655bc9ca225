#pragma once
// Sends queued segments at a baud rate (8N1: 10 bit times a byte), a few
// bytes at a time on absolute deadlines, so that silences in the output are
// real silences on the line and long replies take their line time.

#include <chrono>
#include <deque>
#include <optional>

#include "sim/out_segment.h"

namespace sim {

class TPacedSender {
  public:
    using TClock = std::chrono::steady_clock;

    explicit TPacedSender(int baud) { SetBaud(baud); }

    void SetBaud(int baud);  // 0: as fast as the device takes
    int Baud() const { return baud_; }

    void Enqueue(TOutSegment segment);
    void Clear();
    bool Idle() const { return queue_.empty(); }

    struct TResult {
        std::optional<TClock::time_point> WakeAt;  // next write due; none when idle or blocked
        bool Blocked = false;                      // the device took no more: wait for POLLOUT
        bool HangUp = false;                       // a segment asked for the line to be closed
        bool Failed = false;                       // write error other than "try again"
    };
    // Writes what is due at now to fd (non-blocking).
    TResult Service(int fd, TClock::time_point now);

  private:
    std::chrono::nanoseconds ByteTime() const;
    size_t ChunkBytes() const;

    int baud_ = 0;
    std::deque<TOutSegment> queue_;
    bool headStarted_ = false;
    TClock::time_point headStart_{};
    size_t headSent_ = 0;
    TClock::time_point lineFreeAt_{};  // when the last byte written so far has left the line
};

}  // namespace sim
