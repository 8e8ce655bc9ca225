#include "camera/chunk_reader.h"

#include <algorithm>

#include "camera/camera_link.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

namespace {

using Protocol::ReplyHeaderSize;
constexpr uint16_t ReplyOverhead = Protocol::ReadReplyOverhead;
// Bytes of noise or of a stray package that may stand in front of a reply
// that still fits into ReceiveBuffer (2064 - 2058).
constexpr int MaxStrayBytes =
    ReceiveBufferSize - static_cast<int>(Protocol::ChunkSize) - ReplyOverhead;
// A reply that has begun and then stays silent this long is over.
constexpr uint16_t ReplyQuietPolls = 30;
// Steps of the listening for a late reply.
constexpr uint32_t LateStepMs = 100;
// Steps of the settling before a chunk is asked for again, and their limit.
constexpr uint32_t QuietStepMs = 100;
constexpr uint32_t SettleLimitMs = 3000;
// Longest time spent letting owed replies pass before the capture gives up.
constexpr uint32_t DrainLimitMs = 3 * LateReplyMs;

uint32_t Since(uint32_t start) { return platform::GetTickCount() - start; }

uint16_t PollsFor(uint32_t ms) {
    return static_cast<uint16_t>(std::clamp<uint32_t>(ms / 10, 1, UINT16_MAX));
}

}  // namespace

bool TChunkReader::PortOpen() const { return link_.Comm().fGetActive(); }

// A reply header or trailer of a read at offset i: 76 <serial> 32 00 <length>.
bool TChunkReader::ReadMarkAt(int i) {
    if (i < 0 || i + ReplyHeaderSize > link_.ReceivedCount()) return false;
    const uint8_t* at = link_.ReceivedAt(static_cast<uint16_t>(i));
    return TCameraLink::IsReplyTo(Protocol::CmdReadFrame, at) &&
           at[Protocol::ReplyStatusAt] == Protocol::StatusOk;
}

// Offset of the first reply header behind at most MaxStrayBytes stray bytes; -1 when none.
int TChunkReader::HeaderOffset() {
    for (int i = 0; i <= MaxStrayBytes; ++i) {
        if (ReadMarkAt(i)) return i;
    }
    return -1;
}

// Offset of a whole reply for count data bytes, header and trailer in place; -1 when none.
int TChunkReader::WholeReplyOffset(uint32_t count) {
    for (int i = 0; i <= MaxStrayBytes; ++i) {
        if (ReadMarkAt(i) && ReadMarkAt(i + ReplyHeaderSize + static_cast<int>(count))) return i;
    }
    return -1;
}

// Whether a reply to a read has been among the received bytes: its header
// near the start, or its trailer where it would stand (the header itself may
// be damaged).
bool TChunkReader::ReplySeen(uint32_t count) {
    if (HeaderOffset() >= 0) return true;
    for (int i = 0; i <= MaxStrayBytes; ++i) {
        if (ReadMarkAt(ReplyHeaderSize + static_cast<int>(count) + i)) return true;
    }
    return false;
}

// Before a chunk is asked for again, lets whatever is still arriving from the
// failed attempt pass, so that it cannot be taken for the new reply.
void TChunkReader::SettleLine() {
    const uint32_t start = platform::GetTickCount();
    do {
        link_.ClearReceived();
        TCameraLink::PumpDelay(QuietStepMs);
    } while (link_.ReceivedCount() > 0 && Since(start) < SettleLimitMs);
    link_.ClearReceived();
}

TChunkReader::TResult TChunkReader::Read(uint32_t address, uint32_t count) {
    if (owed_ > 0 && address != address_) {
        const TResult drained = LetOwedRepliesPass();
        if (drained != TResult::Read) return drained;
    }
    address_ = address;
    bool lateWindowUsed = false;
    for (int attempt = 0; attempt < MaxChunkAttempts; ++attempt) {
        if (link_.CaptureStopRequested()) return TResult::Stopped;
        if (!PortOpen()) return TResult::PortClosed;
        if (attempt > 0) SettleLine();
        if (Attempt(address, count, lateWindowUsed)) return TResult::Read;
    }
    return TResult::GivenUp;
}

bool TChunkReader::Attempt(uint32_t address, uint32_t count, bool& lateWindowUsed) {
    lastRequestAt_ = platform::GetTickCount();
    ++owed_;
    link_.ReadFrameBuffer(address, count);
    ListenOn(count, lastRequestAt_, lateWindowUsed);

    // In order, the reply seen belongs to the oldest request still owed; all
    // of them asked for this address.
    if (owed_ > 0 && ReplySeen(count)) --owed_;
    const int at = WholeReplyOffset(count);
    if (at < 0) return false;
    dataOffset_ = static_cast<uint16_t>(at + ReplyHeaderSize);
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
            const uint32_t waited = Since(requestedAt);
            if (waited >= LateReplyMs) break;
            link_.AwaitCount(1, PollsFor(std::min(LateReplyMs - waited, LateStepMs)));
        }
        if (link_.ReceivedCount() == 0) return;
    }
    for (;;) {
        if (link_.CaptureStopRequested() || !PortOpen()) break;
        const int32_t heard = link_.ReceivedCount();
        if (heard >= needed() || Since(requestedAt) >= 2 * LateReplyMs) break;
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
        link_.ClearReceived();
        TCameraLink::PumpDelay(QuietStepMs);
        if (link_.CaptureStopRequested()) return TResult::Stopped;
        if (!PortOpen()) return TResult::PortClosed;
        if (link_.ReceivedCount() == 0 && Since(lastRequestAt_) >= LateReplyMs) break;
        if (Since(start) >= DrainLimitMs) return TResult::GivenUp;
    }
    link_.ClearReceived();
    owed_ = 0;
    return TResult::Read;
}

}  // namespace Vc0706
