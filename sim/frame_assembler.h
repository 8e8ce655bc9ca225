#pragma once
// Assembles command frames (56 <serial> <code> <n> <n data bytes>) from bytes
// that arrive in pieces or several frames at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/sim_camera.h"

namespace sim {

class FrameAssembler {
  public:
    using Clock = std::chrono::steady_clock;

    struct Output {
        std::vector<ReceivedFrame> frames;     // complete frames, in order
        std::vector<ReceivedFrame> discarded;  // garbage runs and expired partial frames
    };

    explicit FrameAssembler(std::chrono::milliseconds frameTimeout);

    void Feed(const uint8_t* bytes, size_t n, Clock::time_point at, Output& out);
    // Gives up a partial frame (or a garbage run) after frameTimeout of silence.
    void Expire(Clock::time_point now, Output& out);
    std::optional<Clock::time_point> ExpiryDeadline() const;

  private:
    void FlushGarbage(Output& out);

    std::chrono::milliseconds timeout_;
    ReceivedFrame partial_;  // starts with 0x56 when not empty
    ReceivedFrame garbage_;
    Clock::time_point lastByteAt_{};
};

}  // namespace sim
