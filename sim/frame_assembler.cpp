#include "sim/frame_assembler.h"

namespace sim {

namespace {
constexpr uint8_t kFrameStart = 0x56;
constexpr size_t kHeaderSize = 4;
}  // namespace

FrameAssembler::FrameAssembler(std::chrono::milliseconds frameTimeout) : timeout_(frameTimeout) {}

void FrameAssembler::Feed(const uint8_t* bytes, size_t n, Clock::time_point at, Output& out) {
    if (n == 0) return;
    lastByteAt_ = at;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (partial_.bytes.empty()) {
            if (b != kFrameStart) {
                if (garbage_.bytes.empty()) garbage_.at = at;
                garbage_.bytes.push_back(b);
                continue;
            }
            FlushGarbage(out);
            partial_.at = at;
        }
        partial_.bytes.push_back(b);
        const size_t have = partial_.bytes.size();
        if (have >= kHeaderSize && have == kHeaderSize + partial_.bytes[3]) {
            out.frames.push_back(std::move(partial_));
            partial_ = {};
        }
    }
}

void FrameAssembler::Expire(Clock::time_point now, Output& out) {
    if (partial_.bytes.empty() && garbage_.bytes.empty()) return;
    if (now - lastByteAt_ < timeout_) return;
    FlushGarbage(out);
    if (!partial_.bytes.empty()) {
        out.discarded.push_back(std::move(partial_));
        partial_ = {};
    }
}

std::optional<FrameAssembler::Clock::time_point> FrameAssembler::ExpiryDeadline() const {
    if (partial_.bytes.empty() && garbage_.bytes.empty()) return std::nullopt;
    return lastByteAt_ + timeout_;
}

void FrameAssembler::FlushGarbage(Output& out) {
    if (garbage_.bytes.empty()) return;
    out.discarded.push_back(std::move(garbage_));
    garbage_ = {};
}

}  // namespace sim
