#pragma once
// Sends queued segments at a baud rate (8N1: 10 bit times a byte), a few
// bytes at a time on absolute deadlines, so that silences in the output are
// real silences on the line and long replies take their line time.

#include <chrono>
#include <deque>
#include <optional>

#include "sim/out_segment.h"

namespace sim {

class PacedSender {
  public:
    using Clock = std::chrono::steady_clock;

    explicit PacedSender(int baud) { SetBaud(baud); }

    void SetBaud(int baud);  // 0: as fast as the device takes
    int Baud() const { return baud_; }

    void Enqueue(OutSegment segment);
    void Clear();
    bool Idle() const { return queue_.empty(); }
    // When the last byte written so far has left the line.
    Clock::time_point LineFreeAt() const { return lineFreeAt_; }

    struct Result {
        std::optional<Clock::time_point> wakeAt;  // next write due; none when idle or blocked
        bool blocked = false;                     // the device took no more: wait for POLLOUT
        bool hangUp = false;                      // a segment asked for the line to be closed
        bool failed = false;                      // write error other than "try again"
    };
    // Writes what is due at now to fd (non-blocking).
    Result Service(int fd, Clock::time_point now);

  private:
    std::chrono::nanoseconds ByteTime() const;
    size_t ChunkBytes() const;

    int baud_ = 0;
    std::deque<OutSegment> queue_;
    bool headStarted_ = false;
    Clock::time_point headStart_{};
    size_t headSent_ = 0;
    Clock::time_point lineFreeAt_{};
};

}  // namespace sim
