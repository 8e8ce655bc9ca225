// The exchange primitives: the receive poll, the waits and sending.

#include "camera/receive_link.h"

#include <QObject>
#include <algorithm>

#include "camera/link_observer.h"
#include "platform/app_services.h"
#include "platform/handler_guard.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

namespace {

// Longest single sleep of the drain wait. The component's OutQueueEmptied
// normally ends it much sooner; the cap only matters should a wake-up be lost.
constexpr uint32_t DrainSleepCapMs = 10;

int QueuedBytes(const TOutQueue& queue) {
    return queue.Size > 0 ? (queue.WritePos + queue.Size - queue.ReadPos) % queue.Size : 0;
}

constexpr uint32_t PollPauseMs = 10;

// The polls of a wait for `expected` bytes: up to `tries` polls, each followed
// by a pause of 10 ms; returns the count of the poll that decided. Only the
// receive poll, run by the messages dispatched meanwhile, changes the count,
// so the wait sleeps until an event instead of every 10 ms, and reads the
// count after each: one that reached `expected` before the last poll's time
// ends the wait at once, where the next poll would have found it. Bytes of the
// pause after the last poll stay uncounted, as that poll had the last word.
// Time spent in handlers run inside the wait (a click that waits for the
// camera itself) does not use up pauses, as each plain PumpDelay(10) would
// count it as one.
int16_t PollUntil(const TCameraLink& link, uint16_t expected, uint16_t tries) {
    int16_t count = static_cast<int16_t>(link.ReceivedCount());
    if (tries == 0 || count >= expected || link.DeviceGone()) return count;
    const uint32_t start = platform::GetTickCount();
    const uint32_t total = static_cast<uint32_t>(tries) * PollPauseMs;
    // Near the tick counter's wrap a pause returns at once: every poll finds
    // the same count.
    if (start + total <= start) return count;
    const uint32_t lastPoll = total - PollPauseMs;
    const int nestedDepth = platform::HandlerDepth() + 1;
    const uint64_t busyAtStart = platform::HandlerBusyMs(nestedDepth);
    const auto pausedMs = [&]() -> uint32_t {
        const uint64_t elapsed = platform::GetTickCount() - start;
        const uint64_t busy = platform::HandlerBusyMs(nestedDepth) - busyAtStart;
        return static_cast<uint32_t>(elapsed > busy ? elapsed - busy : 0);
    };

    bool lastPolled = tries == 1;
    for (;;) {
        const uint32_t paused = pausedMs();
        if (!lastPolled) {
            count = static_cast<int16_t>(link.ReceivedCount());
            if (count >= expected) return count;
            lastPolled = paused >= lastPoll;
        }
        // Nothing more can arrive: the remaining polls would all find the same.
        if (link.DeviceGone() || paused >= total) return count;
        platform::WaitForMessages((lastPolled ? total : lastPoll) - paused);
    }
}

}  // namespace

uint32_t SendDrainLimitMs(int queuedBytes, int baudRate) {
    // Fixed part: room for a loaded machine to schedule the component's writer.
    constexpr uint64_t SlackMs = 500;
    // Upper bound of one byte's line time: start, 8 data, parity, 2 stop bits.
    constexpr int BitsPerByte = 12;
    constexpr uint64_t Longest = 24ull * 3600 * 1000;
    const uint64_t lineMs =
        LineTimeMs(static_cast<uint64_t>(std::max(0, queuedBytes)), baudRate, BitsPerByte);
    return static_cast<uint32_t>(std::min(SlackMs + 2 * lineMs, Longest));
}

uint64_t LineTimeMs(uint64_t bytes, int baudRate, int bitsPerByte) {
    const uint64_t baud = static_cast<uint64_t>(std::max(1, baudRate));
    return (bytes * static_cast<uint64_t>(std::max(0, bitsPerByte)) * 1000 + baud - 1) / baud;
}

void TCameraLink::Timer1Timer(void* /*sender*/) {
    // The accumulator never holds more than ReceiveBufferSize bytes, so more
    // of a package is never needed; the component drops the rest of a longer
    // one. A package that finds the accumulator full is thus taken and
    // dropped whole (a read of length 0 would only peek at it).
    uint8_t package[ReceiveBufferSize];
    const int length = comm_.Read(package, ReceiveBufferSize);
    AppendPackage(package, length);
}

void TCameraLink::PumpDelay(uint32_t ms) {
    if (ms == 0) return;
    const uint32_t start = platform::GetTickCount();
    const uint32_t end = start + ms;
    if (end <= start) return;  // the end lies beyond the counter's wrap

    for (;;) {
        const uint32_t elapsed = platform::GetTickCount() - start;
        // Sleeps until the next event or the end, then dispatches; at least
        // once, even when the end has already come.
        platform::WaitForMessages(elapsed < ms ? ms - elapsed : 0);
        const uint32_t now = platform::GetTickCount();
        // The elapsed test also ends the wait should the counter jump over
        // the end and wrap during a long sleep.
        if (now >= end || now - start >= ms) return;
    }
}

bool TCameraLink::SendBytes(uint16_t length, const uint8_t* bytes) {
    if (!comm_.fGetActive()) {
        observer_.PortNotOpen();
        return false;
    }
    return WriteAndDrain(comm_, [this, length, bytes] { comm_.WritePackage(bytes, length); });
}

bool WriteAndDrain(TQzCommDevice& comm, const std::function<void()>& write) {
    // The component signals from its writer thread when the queue has been
    // taken; the queued call wakes the sleeping wait below.
    QObject wakeTarget;
    QObject::connect(
        &comm, &TQzCommDevice::OutQueueEmptied, &wakeTarget, [] {}, Qt::QueuedConnection);

    write();

    const uint32_t limit =
        SendDrainLimitMs(QueuedBytes(comm.fGetOutQueue()), BaudRateValue(comm.Baud()));
    const uint32_t start = platform::GetTickCount();
    while (!comm.fGetOutQueue().IsEmpty()) {
        const uint32_t elapsed = platform::GetTickCount() - start;
        if (elapsed >= limit) {
            // Held by flow control or a dead device: what is still queued must
            // not go out later, behind what follows.
            comm.PurgeWrite(false);
            return false;
        }
        platform::WaitForMessages(std::min(limit - elapsed, DrainSleepCapMs));
    }
    return true;
}

int WriteWaitingForRoom(TQzCommDevice& comm, const uint8_t* bytes, int count) {
    const int queued = comm.Write(bytes, count);
    if (queued > 0 || count == 0 || !comm.fGetActive()) return queued;
    // Earlier packages fill the output queue; once the writer has taken them
    // there is room.
    if (!WriteAndDrain(comm, [] {})) return 0;
    return comm.Write(bytes, count);
}

int16_t TCameraLink::AwaitCount(uint16_t expected, uint16_t tries) {
    return PollUntil(*this, expected, tries);
}

int16_t TCameraLink::WaitForReply(uint16_t expected, uint16_t tries) {
    const int16_t count = AwaitCount(expected, tries);
    LogReceived(count);
    return count;
}

}  // namespace Vc0706
