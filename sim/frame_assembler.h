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

class TFrameAssembler {
  public:
    using TClock = std::chrono::steady_clock;

    struct TOutput {
        std::vector<TReceivedFrame> Frames;     // complete frames, in order
        std::vector<TReceivedFrame> Discarded;  // garbage runs and expired partial frames
    };

    explicit TFrameAssembler(std::chrono::milliseconds frameTimeout);

    void Feed(const uint8_t* bytes, size_t n, TClock::time_point at, TOutput& out);
    // Gives up a partial frame (or a garbage run) after frameTimeout of silence.
    void Expire(TClock::time_point now, TOutput& out);
    std::optional<TClock::time_point> ExpiryDeadline() const;

  private:
    void FlushGarbage(TOutput& out);

    std::chrono::milliseconds timeout_;
    TReceivedFrame partial_;  // starts with 0x56 when not empty
    TReceivedFrame garbage_;
    TClock::time_point lastByteAt_{};
};

}  // namespace sim
