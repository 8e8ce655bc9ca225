#include "sim/paced_sender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sim {

namespace {
constexpr int kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr auto kChunkPeriod = std::chrono::milliseconds(1);
}  // namespace

void PacedSender::SetBaud(int baud) {
    const auto sentUntil = headStart_ + ByteTime() * static_cast<long>(headSent_);
    baud_ = std::max(0, baud);
    // A segment under way goes on at the new rate from where it is.
    if (headStarted_) headStart_ = sentUntil - ByteTime() * static_cast<long>(headSent_);
}

std::chrono::nanoseconds PacedSender::ByteTime() const {
    if (baud_ <= 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(1'000'000'000LL * kBitsPerByte / baud_);
}

// About a millisecond's worth of bytes: fine enough for 20 ms silences to mean something.
size_t PacedSender::ChunkBytes() const {
    const auto bt = ByteTime();
    if (bt.count() == 0) return SIZE_MAX;
    return std::max<size_t>(1, static_cast<size_t>(kChunkPeriod / bt));
}

void PacedSender::Enqueue(OutSegment segment) { queue_.push_back(std::move(segment)); }

void PacedSender::Clear() {
    queue_.clear();
    headStarted_ = false;
    headSent_ = 0;
}

PacedSender::Result PacedSender::Service(int fd, Clock::time_point now) {
    Result result;
    while (!queue_.empty()) {
        OutSegment& head = queue_.front();
        if (!headStarted_) {
            Clock::time_point start = lineFreeAt_ + head.gapBefore;
            if (head.notBefore) start = std::max(start, *head.notBefore);
            headStart_ = start;
            headStarted_ = true;
            headSent_ = 0;
        }
        if (now < headStart_) {
            result.wakeAt = headStart_;
            return result;
        }
        const auto bt = ByteTime();
        size_t due = head.bytes.size();
        if (bt.count() > 0) {
            // A byte is written once it would have been fully sent on the line.
            const auto elapsed = now - headStart_;
            due = std::min(head.bytes.size(), static_cast<size_t>(elapsed / bt));
        }
        while (headSent_ < due) {
            const ssize_t n = ::write(fd, head.bytes.data() + headSent_, due - headSent_);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    result.blocked = true;
                    return result;
                }
                result.failed = true;
                return result;
            }
            headSent_ += static_cast<size_t>(n);
        }
        lineFreeAt_ = bt.count() > 0 ? headStart_ + bt * static_cast<long>(headSent_) : now;
        if (headSent_ < head.bytes.size()) {
            const size_t next = std::min(head.bytes.size(), headSent_ + ChunkBytes());
            result.wakeAt = headStart_ + bt * static_cast<long>(next);
            return result;
        }
        const bool hangUp = head.hangUpAfter;
        if (head.newBaudAfter >= 0) SetBaud(head.newBaudAfter);
        queue_.pop_front();
        headStarted_ = false;
        if (hangUp) {
            result.hangUp = true;
            return result;
        }
    }
    return result;
}

}  // namespace sim
