#include "camera/read_reply_scan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "camera/protocol.h"
#include "camera/receive_accumulator.h"

namespace Vc0706 {

namespace {

using Protocol::ReplyHeaderSize;

static_assert(MaxStrayBytes == ReceiveBufferSize - static_cast<int>(Protocol::ChunkSize) -
                                   Protocol::ReadReplyOverhead);

// The reset's acknowledgement: 76 <serial> 26 00.
constexpr int ResetAckSize = 4;
// Lines of the text the module prints once it has started; each alone tells a
// restart, so that a text cut by a clear or a full accumulator is still seen.
constexpr std::string_view BootLines[] = {"Init end", "Ctrl infr exist", "User-defined sensor"};
// The version line it starts with: "VC0703 1.00".
constexpr std::string_view VersionStart = "VC070";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A reply header or trailer of a read at offset i: 76 <serial> 32 00 <length>.
bool ReadMarkAt(const uint8_t* bytes, int received, int i) {
    if (i < 0 || i + ReplyHeaderSize > received) return false;
    const uint8_t* at = bytes + i;
    return at[Protocol::ReplyMarkAt] == Protocol::ReplyMark &&
           at[Protocol::ReplyCodeAt] == Protocol::CmdReadFrame &&
           at[Protocol::ReplyStatusAt] == Protocol::StatusOk;
}

// A whole read reply header (or trailer) among [from, to): 76 <serial> 32 00 00.
bool WholeReadHeaderIn(const uint8_t* bytes, int from, int to, uint8_t serial) {
    const uint8_t header[] = {Protocol::ReplyMark, serial, Protocol::CmdReadFrame,
                              Protocol::StatusOk, 0x00};
    for (int i = from; i + static_cast<int>(sizeof header) <= to; ++i)
        if (std::memcmp(bytes + i, header, sizeof header) == 0) return true;
    return false;
}

bool TextAt(const uint8_t* bytes, int received, int i, std::string_view text) {
    return i + static_cast<int>(text.size()) <= received &&
           std::memcmp(bytes + i, text.data(), text.size()) == 0;
}

// A boot line at offset i: one of BootLines, or "VC070d d." of the version line.
bool BootTextAt(const uint8_t* bytes, int received, int i) {
    for (std::string_view line : BootLines)
        if (TextAt(bytes, received, i, line)) return true;
    const int v = i + static_cast<int>(VersionStart.size());
    return TextAt(bytes, received, i, VersionStart) && v + 4 <= received && IsDigit(bytes[v]) &&
           bytes[v + 1] == ' ' && IsDigit(bytes[v + 2]) && bytes[v + 3] == '.';
}

bool ResetAckAt(const uint8_t* bytes, int received, int i, uint8_t serial) {
    const uint8_t ack[ResetAckSize] = {Protocol::ReplyMark, serial, Protocol::CmdReset,
                                       Protocol::StatusOk};
    return i + ResetAckSize <= received && std::memcmp(bytes + i, ack, sizeof ack) == 0;
}

// The first restart sign; an acknowledgement only where it lies wholly
// outside [dataFrom, dataTo), the data of a whole reply, which may hold any
// five bytes. A boot line counts anywhere: a restart in the middle of a reply
// can put it where the rest of that reply's data would stand, and a reply
// taken after it would be two frames spliced.
int RestartSignIn(const uint8_t* bytes, int received, int dataFrom, int dataTo, uint8_t serial) {
    for (int i = 0; i < received; ++i) {
        if (BootTextAt(bytes, received, i)) return i;
        const bool outsideData = i + ResetAckSize <= dataFrom || i >= dataTo;
        if (outsideData && ResetAckAt(bytes, received, i, serial)) return i;
    }
    return -1;
}

}  // namespace

int FindReadHeader(const uint8_t* bytes, int received) {
    for (int i = 0; i <= MaxStrayBytes; ++i)
        if (ReadMarkAt(bytes, received, i)) return i;
    return -1;
}

int FindRestartSign(const uint8_t* bytes, int received, uint8_t serial) {
    return RestartSignIn(bytes, received, 0, 0, serial);
}

void TRestartCarry::Cleared(const uint8_t* bytes, int received, int from) {
    received = std::max(received, 0);
    if (from > 0) {
        // What stood before `from` was judged with the bytes around it.
        from = std::min(from, received);
        bytes += from;
        received -= from;
        kept_ = 0;
    }
    const int take = std::min(received, Kept);
    const int keep = std::min(kept_, Kept - take);
    std::memmove(tail_, tail_ + kept_ - keep, static_cast<size_t>(keep));
    std::memcpy(tail_ + keep, bytes + received - take, static_cast<size_t>(take));
    kept_ = keep + take;
}

bool TRestartCarry::SignAcross(const uint8_t* bytes, int received, uint8_t serial) const {
    // A sign wholly in the tail was looked for before the clear; found again
    // here it tells the same.
    uint8_t joined[2 * Kept];
    const int head = std::min(std::max(received, 0), Kept);
    std::memcpy(joined, tail_, static_cast<size_t>(kept_));
    std::memcpy(joined + kept_, bytes, static_cast<size_t>(head));
    return FindRestartSign(joined, kept_ + head, serial) >= 0;
}

TReadReplyScan ScanReadReply(const uint8_t* bytes, int received, uint32_t count, uint8_t serial) {
    TReadReplyScan scan;
    received = std::max(received, 0);
    // Bounded so that the offsets below cannot overflow; no reply is that long.
    constexpr uint32_t LongestCount = 1u << 24;
    const int length = static_cast<int>(std::min<uint32_t>(count, LongestCount));
    scan.HeaderAt = FindReadHeader(bytes, received);
    // A header and a trailer the count apart with another reply's header
    // between them are pieces of two replies (one cut short or cleared in
    // part), not one: such data is not taken.
    for (int i = 0; i <= MaxStrayBytes && scan.WholeAt < 0; ++i) {
        const int data = i + ReplyHeaderSize;
        if (ReadMarkAt(bytes, received, i) && ReadMarkAt(bytes, received, data + length) &&
            !WholeReadHeaderIn(bytes, data, data + length, serial))
            scan.WholeAt = i;
    }
    // The header itself may be damaged: a trailer where it would stand is a
    // reply seen too.
    scan.Seen = scan.HeaderAt >= 0;
    for (int i = 0; i <= MaxStrayBytes && !scan.Seen; ++i)
        scan.Seen = ReadMarkAt(bytes, received, ReplyHeaderSize + length + i);
    const int dataFrom = scan.WholeAt < 0 ? 0 : scan.WholeAt + ReplyHeaderSize;
    const int dataTo = scan.WholeAt < 0 ? 0 : dataFrom + length;
    scan.RestartAt = RestartSignIn(bytes, received, dataFrom, dataTo, serial);
    scan.DataEnd = dataTo;
    return scan;
}

}  // namespace Vc0706
