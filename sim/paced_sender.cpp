#include "sim/paced_sender.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "sim/port_rates.h"

namespace sim {

namespace {
constexpr auto ChunkPeriod = std::chrono::milliseconds(1);
}  // namespace

void TPacedSender::SetBaud(int baud, double actualBaud) {
    const auto sentUntil = headStart_ + ByteTime() * static_cast<long>(headSent_);
    baud_ = std::max(0, baud);
    actualBaud_ = actualBaud > 0 ? actualBaud : baud_;
    // A segment under way goes on at the new rate from where it is.
    if (headStarted_) headStart_ = sentUntil - ByteTime() * static_cast<long>(headSent_);
}

std::chrono::nanoseconds TPacedSender::ByteTime() const {
    if (baud_ <= 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(1'000'000'000LL * BitsPerByte / baud_);
}

// About a millisecond's worth of bytes: fine enough for 20 ms silences to mean something.
size_t TPacedSender::ChunkBytes() const {
    const auto bt = ByteTime();
    if (bt.count() == 0) return SIZE_MAX;
    return std::max<size_t>(1, static_cast<size_t>(ChunkPeriod / bt));
}

void TPacedSender::Enqueue(TOutSegment segment) { queue_.push_back(std::move(segment)); }

void TPacedSender::Clear() {
    queue_.clear();
    headStarted_ = false;
    headSent_ = 0;
    headWire_.reset();
    headWireSent_ = 0;
}

const std::vector<uint8_t>& TPacedSender::HeadWire() const {
    return headWire_ ? *headWire_ : queue_.front().Bytes;
}

TPacedSender::TResult TPacedSender::Service(int fd, TClock::time_point now) {
    TResult result;
    while (!queue_.empty()) {
        TOutSegment& head = queue_.front();
        if (!headStarted_) {
            TClock::time_point start = lineFreeAt_ + head.GapBefore;
            if (head.NotBefore) start = std::max(start, *head.NotBefore);
            headStart_ = start;
            headStarted_ = true;
            headSent_ = 0;
            headWireSent_ = 0;
            headWire_.reset();
            headWireChosen_ = false;
        }
        if (now < headStart_) {
            result.WakeAt = headStart_;
            return result;
        }
        // The far end's rate as the bytes go on the line, not when they were
        // queued: it may have changed during the gap before them.
        if (!headWireChosen_) {
            headWireChosen_ = true;
            if (filter_ && baud_ > 0) headWire_ = filter_(head.Bytes, actualBaud_);
        }
        const auto bt = ByteTime();
        size_t due = head.Bytes.size();
        if (bt.count() > 0) {
            // A byte is written once it would have been fully sent on the line.
            const auto elapsed = now - headStart_;
            due = std::min(head.Bytes.size(), static_cast<size_t>(elapsed / bt));
        }
        // The far end's bytes go out in proportion to the segment's.
        const std::vector<uint8_t>& wire = HeadWire();
        const size_t wireDue = due == head.Bytes.size()
                                   ? wire.size()
                                   : due * wire.size() / std::max<size_t>(1, head.Bytes.size());
        while (headWireSent_ < wireDue) {
            const ssize_t n = ::write(fd, wire.data() + headWireSent_, wireDue - headWireSent_);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    result.Blocked = true;
                    return result;
                }
                result.Failed = true;
                return result;
            }
            headWireSent_ += static_cast<size_t>(n);
        }
        headSent_ = std::max(headSent_, due);
        lineFreeAt_ = bt.count() > 0 ? headStart_ + bt * static_cast<long>(headSent_) : now;
        if (headSent_ < head.Bytes.size()) {
            const size_t next = std::min(head.Bytes.size(), headSent_ + ChunkBytes());
            result.WakeAt = headStart_ + bt * static_cast<long>(next);
            return result;
        }
        const bool hangUp = head.HangUpAfter;
        if (head.NewBaudAfter >= 0) SetBaud(head.NewBaudAfter, head.NewActualBaudAfter);
        if (head.EndsBoot) result.BootEnded = true;
        queue_.pop_front();
        headStarted_ = false;
        headWire_.reset();
        if (hangUp) {
            result.HangUp = true;
            return result;
        }
    }
    return result;
}

}  // namespace sim
