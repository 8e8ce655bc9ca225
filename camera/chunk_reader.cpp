#include "camera/chunk_reader.h"

#include <algorithm>

#include "camera/camera_link.h"
#include "camera/protocol.h"
#include "camera/read_reply_scan.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

namespace {

using Protocol::ReplyHeaderSize;
constexpr uint16_t ReplyOverhead = Protocol::ReadReplyOverhead;
// A reply that has begun and then stays silent this long is over.
constexpr uint16_t ReplyQuietPolls = 30;
// Steps of the listening for a late reply.
constexpr uint32_t LateStepMs = 100;
// Steps of the settling before a chunk is asked for again.
constexpr uint32_t QuietStepMs = 100;
// Longest time spent letting owed replies pass before the capture gives up.
constexpr uint32_t DrainLimitMs = 3 * LateReplyMs;

uint16_t PollsFor(uint32_t ms) {
    return static_cast<uint16_t>(std::clamp<uint32_t>(ms / 10, 1, UINT16_MAX));
}

}  // namespace

bool TChunkReader::PortOpen() const { return link_.Comm().fGetActive(); }

int TChunkReader::HeaderOffset() {
    return FindReadHeader(link_.ReceivedAt(0), link_.ReceivedCount());
}

// The bytes dropped are a reply to the count last asked for, or part of one:
// the data of a whole one is not searched for an acknowledgement.
void TChunkReader::DropReceived() {
    const uint8_t* bytes = link_.ReceivedAt(0);
    const int received = link_.ReceivedCount();
    const uint8_t serial = link_.SerialNumber();
    const TReadReplyScan scan = ScanReadReply(bytes, received, count_, serial);
    if (scan.RestartAt >= 0 || carry_.SignAcross(bytes, received, serial)) restarted_ = true;
    carry_.Cleared(bytes, received, scan.DataEnd);
    takenEnd_ = 0;
    link_.ClearReceived();
}

// Before a chunk is asked for again, lets whatever is still arriving from the
// failed attempt pass, so that it cannot be taken for the new reply.
void TChunkReader::SettleLine() {
    const uint32_t start = platform::GetTickCount();
    do {
        DropReceived();
        TCameraLink::PumpDelay(QuietStepMs);
    } while (link_.ReceivedCount() > 0 && platform::MsSince(start) < SettleLimitMs);
    DropReceived();
}

TChunkReader::TResult TChunkReader::Read(uint32_t address, uint32_t count) {
    restarted_ = false;
    attempts_ = 0;
    if (owed_ > 0 && address != address_) {
        const TResult drained = LetOwedRepliesPass();
        if (drained != TResult::Read) return drained;
    }
    address_ = address;
    count_ = count;
    bool lateWindowUsed = false;
    for (int attempt = 0; attempt < MaxChunkAttempts; ++attempt) {
        if (link_.CaptureStopRequested()) return TResult::Stopped;
        if (!PortOpen()) return TResult::PortClosed;
        if (attempt > 0) SettleLine();
        if (restarted_) return TResult::Restarted;
        if (Attempt(address, count, lateWindowUsed)) return TResult::Read;
        if (restarted_) return TResult::Restarted;
    }
    return TResult::GivenUp;
}

bool TChunkReader::Attempt(uint32_t address, uint32_t count, bool& lateWindowUsed) {
    ++attempts_;
    lastRequestAt_ = platform::GetTickCount();
    ++owed_;
    // The request clears the received bytes.
    carry_.Cleared(link_.ReceivedAt(0), link_.ReceivedCount(), takenEnd_);
    takenEnd_ = 0;
    link_.ReadFrameBuffer(address, count);
    ListenOn(count, lastRequestAt_, lateWindowUsed);

    // In order, the reply seen belongs to the oldest request still owed; all
    // of them asked for this address.
    const uint8_t serial = link_.SerialNumber();
    const TReadReplyScan scan =
        ScanReadReply(link_.ReceivedAt(0), link_.ReceivedCount(), count, serial);
    if (owed_ > 0 && scan.Seen) --owed_;
    if (scan.RestartAt >= 0 ||
        carry_.SignAcross(link_.ReceivedAt(0), link_.ReceivedCount(), serial)) {
        restarted_ = true;
        return false;
    }
    if (scan.WholeAt < 0) return false;
    dataOffset_ = static_cast<uint16_t>(scan.WholeAt + ReplyHeaderSize);
    takenEnd_ = scan.DataEnd;
    return true;
}

// The wait of ReadFrameBuffer ends after about a second. A reply that has not
// begun by then may still come: the first time in a chunk, the reader listens
// until LateReplyMs after the request. A reply that has begun is listened to
// until it is whole or silent.
void TChunkReader::ListenOn(uint32_t count, uint32_t requestedAt, bool& lateWindowUsed) {
    const int16_t before = static_cast<int16_t>(link_.ReceivedCount());
    const auto needed = [this, count] {
        return static_cast<uint16_t>(std::max(HeaderOffset(), 0) + count + ReplyOverhead);
    };
    if (link_.ReceivedCount() >= needed()) return;

    if (link_.ReceivedCount() == 0) {
        if (lateWindowUsed) return;
        lateWindowUsed = true;
        // In steps, so that a port that goes away or a stop ends the listening.
        while (link_.ReceivedCount() == 0 && !link_.CaptureStopRequested() && PortOpen()) {
            const uint32_t waited = platform::MsSince(requestedAt);
            if (waited >= LateReplyMs) break;
            link_.AwaitCount(1, PollsFor(std::min(LateReplyMs - waited, LateStepMs)));
        }
        if (link_.ReceivedCount() == 0) return;
    }
    for (;;) {
        if (link_.CaptureStopRequested() || !PortOpen()) break;
        const int32_t heard = link_.ReceivedCount();
        if (heard >= needed() || platform::MsSince(requestedAt) >= 2 * LateReplyMs) break;
        link_.AwaitCount(needed(), ReplyQuietPolls);
        if (link_.ReceivedCount() == heard) break;  // silent: the rest is not coming
    }
    if (link_.ReceivedCount() != before)
        link_.LogReceived(static_cast<int16_t>(link_.ReceivedCount()));
}

// Waits until every owed reply has had its time to begin (LateReplyMs after
// the last request) and the line is quiet, dropping what arrives meanwhile.
TChunkReader::TResult TChunkReader::LetOwedRepliesPass() {
    const uint32_t start = platform::GetTickCount();
    for (;;) {
        DropReceived();
        TCameraLink::PumpDelay(QuietStepMs);
        if (restarted_) return TResult::Restarted;
        if (link_.CaptureStopRequested()) return TResult::Stopped;
        if (!PortOpen()) return TResult::PortClosed;
        if (link_.ReceivedCount() == 0 && platform::MsSince(lastRequestAt_) >= LateReplyMs) break;
        if (platform::MsSince(start) >= DrainLimitMs) return TResult::GivenUp;
    }
    DropReceived();
    owed_ = 0;
    return restarted_ ? TResult::Restarted : TResult::Read;
}

}  // namespace Vc0706
