/*
 * Sorts a byte stream into complete frames and discarded runs. Feed collects bytes and Expire,
 * which the owner must call, gives up what stays unfinished. A garbage run is flushed when a frame
 * starts, so garbage and a partial frame are never held together.
 */
#include "sim/frame_assembler.h"

namespace sim {

namespace {
constexpr uint8_t FrameStart = 0x56;
constexpr size_t HeaderSize = 4;
}  // namespace

TFrameAssembler::TFrameAssembler(std::chrono::milliseconds frameTimeout) : timeout_(frameTimeout) {}

void TFrameAssembler::Feed(const uint8_t* bytes, size_t n, TClock::time_point at, TOutput& out) {
    // An empty read must not restart the silence timer.
    if (n == 0) return;
    lastByteAt_ = at;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        if (partial_.Bytes.empty()) {
            if (b != FrameStart) {
                if (garbage_.Bytes.empty()) garbage_.At = at;
                garbage_.Bytes.push_back(b);
                continue;
            }
            FlushGarbage(out);
            partial_.At = at;
        }
        partial_.Bytes.push_back(b);
        const size_t have = partial_.Bytes.size();
        // The size test guards the access to the length byte. A length of 1 completes the frame at
        // 5 bytes; a start byte inside a frame counts as data.
        if (have >= HeaderSize && have == HeaderSize + partial_.Bytes[3]) {
            out.Frames.push_back(std::move(partial_));
            // A moved-from frame has no guaranteed content, so it is reset.
            partial_ = {};
        }
    }
}

void TFrameAssembler::Expire(TClock::time_point now, TOutput& out) {
    if (partial_.Bytes.empty() && garbage_.Bytes.empty()) return;
    if (now - lastByteAt_ < timeout_) return;
    FlushGarbage(out);
    if (!partial_.Bytes.empty()) {
        out.Discarded.push_back(std::move(partial_));
        partial_ = {};
    }
}

std::optional<TFrameAssembler::TClock::time_point> TFrameAssembler::ExpiryDeadline() const {
    if (partial_.Bytes.empty() && garbage_.Bytes.empty()) return std::nullopt;
    return lastByteAt_ + timeout_;
}

void TFrameAssembler::FlushGarbage(TOutput& out) {
    if (garbage_.Bytes.empty()) return;
    out.Discarded.push_back(std::move(garbage_));
    garbage_ = {};
}

}  // namespace sim
