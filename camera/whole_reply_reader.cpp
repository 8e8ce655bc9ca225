#include "camera/whole_reply_reader.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "camera/camera_link.h"
#include "camera/chunk_reader.h"
#include "camera/hex_text.h"
#include "camera/link_observer.h"
#include "camera/protocol.h"
#include "camera/read_reply_scan.h"
#include "camera/receive_accumulator.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

namespace {

using Protocol::ReplyHeaderSize;

// Time for a reply to begin, on top of the read's delay.
constexpr uint32_t ReplyStartMs = 1000;
// Slack on top of twice the reply's line time and delays, for a loaded host.
constexpr uint32_t ReplySlackMs = 1000;
// The line counts as quiet after this long without a byte, and the settling
// ends after SettleLimitMs whatever comes.
constexpr uint32_t QuietMs = 100;
// A refusal may stand behind this many stray bytes.
constexpr int StrayLimit = 16;
// The reader sleeps through a reply's line time in steps of at most
// LongestSleepMs (a stop is noticed between them), waking SleepMarginMs before
// the reply's rest should be in.
constexpr uint32_t LongestSleepMs = 100;
constexpr uint32_t SleepMarginMs = 10;

uint64_t NeededBytes(uint32_t count) {
    return static_cast<uint64_t>(count) + Protocol::ReadReplyOverhead;
}

// Line time of n bytes at 8N1, rounded up, at most a day.
uint32_t LineMs(uint64_t bytes, int baud) {
    constexpr uint64_t Day = 24ull * 3600 * 1000;
    return static_cast<uint32_t>(std::min(LineTimeMs(bytes, baud, 10), Day));
}

}  // namespace

TWholeReplyReader::TWholeReplyReader(TCameraLink& link, uint16_t delayWord)
    : link_(link), delayWord_(delayWord) {}

bool TWholeReplyReader::PortOpen() const { return link_.Comm().fGetActive(); }

TWholeReplyReader::TResult TWholeReplyReader::Read(uint32_t address, uint32_t count) {
    // The other exchanges of the capture use the accumulator: the packages
    // come here only while a read runs.
    struct TSink {
        TCameraLink& Link;
        ~TSink() { Link.SetPackageSink(nullptr); }
    } const sink{link_};
    link_.SetPackageSink(&received_);
    attempts_ = 0;
    restarted_ = false;
    for (int attempt = 0; attempt < MaxChunkAttempts; ++attempt) {
        if (link_.CaptureStopRequested()) {
            // The rest of a reply under way must not meet the next command's reply.
            if (attempt > 0) SettleLine();
            return TResult::Stopped;
        }
        if (!PortOpen()) return TResult::PortClosed;
        if (attempt > 0) SettleLine();
        if (restarted_) return TResult::Restarted;
        switch (Attempt(address, count)) {
            case TAttempt::Whole:
                return TResult::Read;
            case TAttempt::Refused:
                return TResult::Refused;
            case TAttempt::Restarted:
                return TResult::Restarted;
            case TAttempt::Failed:
                break;
        }
    }
    if (link_.CaptureStopRequested()) return TResult::Stopped;
    return PortOpen() ? TResult::GivenUp : TResult::PortClosed;
}

void TWholeReplyReader::SendRequest(uint32_t address, uint32_t count) {
    const uint8_t frame[] = {
        Protocol::CommandMark,
        link_.SerialNumber(),
        Protocol::CmdReadFrame,
        12,
        Protocol::CurrentFrame,
        Protocol::ReadControlSerial,
        static_cast<uint8_t>(address >> 24),
        static_cast<uint8_t>(address >> 16),
        static_cast<uint8_t>(address >> 8),
        static_cast<uint8_t>(address),
        static_cast<uint8_t>(count >> 24),
        static_cast<uint8_t>(count >> 16),
        static_cast<uint8_t>(count >> 8),
        static_cast<uint8_t>(count),
        static_cast<uint8_t>(delayWord_ >> 8),
        static_cast<uint8_t>(delayWord_),
    };
    received_.clear();
    // One package: the module gets the frame in one piece, and the wait for
    // the writer is paid once.
    link_.SendBytes(sizeof frame, frame);
    link_.Observer().CommandLogAdd(QStringLiteral("SEND CMD: ") + HexText(frame, sizeof frame));
}

TWholeReplyReader::TAttempt TWholeReplyReader::Attempt(uint32_t address, uint32_t count) {
    ++attempts_;
    SendRequest(address, count);
    const uint32_t sentAt = platform::GetTickCount();
    // The delay word may be spent before the data and again before the trailer.
    const uint32_t delayMs = 2 * ((delayWord_ + 99u) / 100u);
    const uint32_t startLimit = ReplyStartMs + delayMs;
    const int baud = BaudRateValue(link_.Comm().Baud());
    const uint32_t wholeLimit =
        2 * LineMs(count + Protocol::ReadReplyOverhead, baud) + delayMs + ReplySlackMs;
    TAttempt verdict = TAttempt::Failed;
    for (;;) {
        verdict = Judge(count, false);
        if (verdict != TAttempt::Failed) break;
        if (link_.CaptureStopRequested() || !PortOpen()) break;
        const uint32_t waited = platform::MsSince(sentAt);
        const uint32_t limit = received_.isEmpty() ? startLimit : startLimit + wholeLimit;
        if (waited >= limit) break;
        // While much of the reply is still on the line, the thread sleeps
        // through its line time instead of waking for every piece; the
        // pieces wait in the component's queue.
        const uint32_t restMs = LineMs(
            NeededBytes(count) - std::min<uint64_t>(received_.size(), NeededBytes(count)), baud);
        if (restMs > SleepMarginMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::min({restMs - SleepMarginMs, LongestSleepMs, limit - waited})));
            platform::WaitForMessages(0);
            continue;
        }
        platform::WaitForMessages(limit - waited);
    }
    if (verdict == TAttempt::Failed) verdict = Judge(count, true);
    const int shown = static_cast<int>(std::min<qsizetype>(received_.size(), INT16_MAX));
    link_.Observer().CommandLogAdd(
        ReceivedLogLine(reinterpret_cast<const uint8_t*>(received_.constData()), shown));
    return verdict;
}

TWholeReplyReader::TAttempt TWholeReplyReader::Judge(uint32_t count, bool final) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(received_.constData());
    const int received = static_cast<int>(std::min<qsizetype>(received_.size(), INT32_MAX));
    const uint8_t serial = link_.SerialNumber();
    // A refusal: a read reply header whose status is not 00.
    for (int i = 0; i + ReplyHeaderSize <= std::min(received, StrayLimit + ReplyHeaderSize); ++i) {
        const uint8_t* at = bytes + i;
        if (at[Protocol::ReplyMarkAt] != Protocol::ReplyMark || at[1] != serial ||
            at[Protocol::ReplyCodeAt] != Protocol::CmdReadFrame)
            continue;
        if (at[Protocol::ReplyStatusAt] == Protocol::StatusOk) break;
        status_ = at[Protocol::ReplyStatusAt];
        return TAttempt::Refused;
    }
    const int headerAt = std::max(FindReadHeader(bytes, received), 0);
    const uint64_t needed = static_cast<uint64_t>(headerAt) + count + Protocol::ReadReplyOverhead;
    // The whole scan only once enough has come, or at the end of the wait.
    if (!final && static_cast<uint64_t>(received) < needed) return TAttempt::Failed;
    const TReadReplyScan scan = ScanReadReply(bytes, received, count, serial);
    if (scan.RestartAt >= 0) return TAttempt::Restarted;
    if (scan.WholeAt < 0) return TAttempt::Failed;
    dataAt_ = scan.WholeAt + ReplyHeaderSize;
    return TAttempt::Whole;
}

void TWholeReplyReader::SettleLine() {
    const uint32_t start = platform::GetTickCount();
    const uint8_t serial = link_.SerialNumber();
    const auto restartAmong = [this, serial] {
        return FindRestartSign(reinterpret_cast<const uint8_t*>(received_.constData()),
                               static_cast<int>(received_.size()), serial) >= 0;
    };
    for (;;) {
        if (restartAmong()) restarted_ = true;
        received_.clear();
        TCameraLink::PumpDelay(QuietMs);
        if (received_.isEmpty() || platform::MsSince(start) >= SettleLimitMs || !PortOpen()) break;
    }
    if (restartAmong()) restarted_ = true;
    received_.clear();
}

}  // namespace Vc0706
