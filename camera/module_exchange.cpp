/*
 * Sends one command and gathers its reply from the link's receive buffer, then words the outcome.
 * The awaited count grows in stages, since the reply's length is known only once its header is in.
 * What arrived is sorted into a single end value, kept with the status, the data and the first
 * bytes heard, and the text functions work from that result alone, without the link.
 */
#include "camera/module_exchange.h"

#include <algorithm>

#include "camera/camera_link.h"
#include "camera/hex_text.h"
#include "camera/protocol.h"
#include "camera/receive_accumulator.h"

namespace Vc0706 {

using namespace Protocol;

namespace {

constexpr int HeardKept = 64;

// Where the reply 76 <serial> <code> starts among the received bytes; -1 none.
int FindReplyHeader(const uint8_t* bytes, int received, uint8_t serial, uint8_t code) {
    // Stops where three bytes no longer fit, so fewer than three received give -1.
    for (int at = 0; at + 2 < received; ++at) {
        if (bytes[at] == ReplyMark && bytes[at + 1] == serial && bytes[at + 2] == code) return at;
    }
    return -1;
}

// A deep copy, so the bytes stay readable after the link clears or refills its buffer.
QByteArray Heard(TCameraLink& link) {
    const int n = std::min<int>(link.ReceivedCount(), HeardKept);
    return QByteArray(reinterpret_cast<const char*>(link.ReceiveBuffer()), std::max(n, 0));
}

}  // namespace

TModuleReply Exchange(TCameraLink& link, uint8_t code, const QByteArray& data, uint16_t polls) {
    TModuleReply reply;
    const auto n = static_cast<uint8_t>(data.size());
    const bool sent = link.SendCommand(code, n, reinterpret_cast<const uint8_t*>(data.constData()));
    if (!sent || !link.Comm().fGetActive()) {
        reply.End = TReplyEnd::PortClosed;
        return reply;
    }
    // The header first (stray bytes may stand before it), then as many bytes
    // as its length byte announces; it ends when a wait brings no more.
    int at = -1;
    // Stays 0 until the length byte is in. With 2 stray bytes, a 5-byte header and a length byte
    // of 4, it becomes 2 + 5 + 4 = 11.
    int whole = 0;  // the end of the whole reply, once its header is in
    auto scan = [&](int received) {
        at = FindReplyHeader(link.ReceiveBuffer(), received, link.SerialNumber(), code);
        whole = at >= 0 && received >= at + ReplyHeaderSize
                    ? at + ReplyHeaderSize + link.ReceiveBuffer()[at + ReplyHeaderSize - 1]
                    : 0;
    };
    for (int expected = ReplyHeaderSize;;) {
        const int received = link.AwaitCount(static_cast<uint16_t>(expected), polls);
        scan(received);
        // Without a header one more byte is awaited, as the bytes so far may be stray. In the
        // example above the awaited count goes from 5 to 7 to 11.
        const int needed = at < 0 ? received + 1 : whole == 0 ? at + ReplyHeaderSize : whole;
        const bool complete = whole > 0 && received >= whole;
        // A count below the awaited one means the wait ran out; a reply larger than the buffer
        // could never become whole.
        if (complete || received < expected || needed > ReceiveBufferSize) break;
        expected = needed;
    }
    // Counted and scanned afresh, so bytes that came after the last wait are included.
    const int received = link.ReceivedCount();
    scan(received);
    link.LogReceived(static_cast<int16_t>(received));
    reply.Heard = Heard(link);
    // Stray bytes before the header are left out, so that the count compares with Awaited.
    reply.Received = received - std::max(at, 0);
    reply.Awaited = whole > 0 ? whole - at : ReplyHeaderSize;
    // Set for a short reply too, as soon as its header is in.
    if (whole > 0) reply.Status = link.ReceiveBuffer()[at + ReplyStatusAt];

    // Tested first: a whole reply counts even if the port has closed since. A refused one keeps
    // its data as well.
    if (whole > 0 && received >= whole) {
        const int length = whole - at - ReplyHeaderSize;
        reply.Data = QByteArray(
            reinterpret_cast<const char*>(link.ReceiveBuffer() + at + ReplyHeaderSize), length);
        reply.End = reply.Status == StatusOk ? TReplyEnd::Ok : TReplyEnd::Refused;
    } else if (!link.Comm().fGetActive() || link.DeviceGone()) {
        // Comes before the empty case, so a lost port is not reported as a silent camera.
        reply.End = TReplyEnd::PortClosed;
    } else if (received == 0) {
        reply.End = TReplyEnd::NoReply;
    } else if (at >= 0) {
        reply.End = TReplyEnd::Short;
    } else {
        reply.End = TReplyEnd::Wrong;
    }
    return reply;
}

QString StatusName(uint8_t status) {
    switch (status) {
        case 0x00:
            return QStringLiteral("ok");
        case 0x01:
            return QStringLiteral("not received");
        case 0x02:
            return QStringLiteral("data-length error");
        case 0x03:
            return QStringLiteral("format error");
        case 0x04:
            return QStringLiteral("cannot execute now");
        case 0x05:
            return QStringLiteral("executed wrongly");
        default:
            return QStringLiteral("unknown");
    }
}

QString StatusText(uint8_t status) {
    // Padded to two digits: status 4 gives "status 04 (cannot execute now)".
    const QString digits =
        QString::number(status, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("status %1 (%2)").arg(digits, StatusName(status));
}

QString ReplyFaultText(const TModuleReply& reply) {
    const auto* heard = reinterpret_cast<const uint8_t*>(reply.Heard.constData());
    const int count = static_cast<int>(reply.Heard.size());
    switch (reply.End) {
        case TReplyEnd::Ok:
            return {};
        case TReplyEnd::Refused:
            return StatusText(reply.Status);
        case TReplyEnd::NoReply:
            return QStringLiteral("no reply");
        case TReplyEnd::Short:
            return QStringLiteral("short reply: %1 of %2 bytes")
                .arg(reply.Received)
                .arg(reply.Awaited);
        case TReplyEnd::Wrong:
            // Shows at most a header's worth of the bytes kept.
            return QStringLiteral("wrong reply: ") +
                   HexText(heard, std::min<int>(count, ReplyHeaderSize));
        case TReplyEnd::PortClosed:
            return QStringLiteral("the port closed");
    }
    return {};
}

}  // namespace Vc0706
