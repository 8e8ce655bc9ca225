/*
 * Opens the port at a rate, asks for the version and sorts the bytes that come back into one of
 * the answers; the search repeats this down a list of rates. Each probe reopens the port, purges
 * its input and clears the link's received bytes first, so that what is judged was heard at the
 * rate under test. The judgement reads the link's receive buffer, so it runs after both waits. A
 * search leaves the port at the last rate that opened.
 */
#include "cli/camera_probe.h"

#include <algorithm>

#include "camera/camera_link.h"
#include "camera/link_observer.h"
#include "camera/protocol.h"
#include "serial/qz_comm_device.h"

namespace {

using namespace Vc0706;

// Polls of 10 ms for the reply's header, and again for its version text: at
// 9600 baud the whole exchange takes about 21 ms of line time.
constexpr uint16_t ProbePolls = 10;
constexpr int HeardKept = 64;

TRateAnswer Judge(const TCameraLink& link, QString& version) {
    const int received = link.ReceivedCount();
    const uint8_t* bytes = link.ReceiveBuffer();
    if (received <= 0) return TRateAnswer::Silent;
    // The mark and the serial number take two bytes to compare, so a single byte counts as
    // garbled.
    if (received < 2 || bytes[Protocol::ReplyMarkAt] != Protocol::ReplyMark ||
        bytes[1] != link.SerialNumber())
        return TRateAnswer::Garbled;
    if (received < Protocol::ReplyHeaderSize ||
        bytes[Protocol::ReplyCodeAt] != Protocol::CmdCheck ||
        bytes[Protocol::ReplyStatusAt] != Protocol::StatusOk)
        return TRateAnswer::Replied;
    // The version text follows the header; its length is the header's last byte.
    const int length = bytes[Protocol::ReplyHeaderSize - 1];
    // A text cut short is not a right version reply. "VC0703 1.00" has 11 characters, so the
    // header and 11 more bytes must be in.
    if (length == 0 || received < Protocol::ReplyHeaderSize + length) return TRateAnswer::Replied;
    version = QString::fromLatin1(reinterpret_cast<const char*>(bytes + Protocol::ReplyHeaderSize),
                                  length)
                  .simplified();
    return TRateAnswer::Answered;
}

}  // namespace

QString OpenAtRate(TCameraLink& link, int baud) {
    TQzCommDevice& comm = link.Comm();
    const auto rate = BaudRateForValue(baud);
    if (!rate) return QStringLiteral("%1 baud is not a rate the port offers").arg(baud);
    // Setting the rate closes the port; it opens again with the other settings as they are.
    comm.SetBaud(*rate);
    try {
        comm.SetActive(true);
    } catch (const EQzCommError& error) {
        return QString::fromUtf8(error.what());
    }
    // Without these two calls, bytes heard at the previous rate could be judged as this rate's
    // reply.
    comm.PurgeRead(false);
    link.ClearReceived();
    return {};
}

QString StayOpenAtRate(TCameraLink& link, int baud) {
    const TQzCommDevice& comm = link.Comm();
    if (comm.fGetActive() && BaudRateValue(comm.Baud()) == baud) return {};
    return OpenAtRate(link, baud);
}

TRateProbe ProbeRate(TCameraLink& link, int baud) {
    TRateProbe probe;
    probe.Baud = baud;
    probe.OpenError = OpenAtRate(link, baud);
    if (!probe.OpenError.isEmpty()) {
        probe.Answer = TRateAnswer::NotOpened;
        return probe;
    }
    link.Observer().CommandLogAdd(QStringLiteral("PROBE AT %1 BAUD").arg(baud));
    link.SendCommand(Protocol::CmdCheck, 0, nullptr);
    int received = link.AwaitCount(Protocol::ReplyHeaderSize, ProbePolls);
    const uint8_t* bytes = link.ReceiveBuffer();
    if (received >= Protocol::ReplyHeaderSize && bytes[0] == Protocol::ReplyMark) {
        // The text's length is known only once the header is in, hence two waits: the first for
        // the header, this one for the header plus the count its last byte gives.
        const auto whole =
            static_cast<uint16_t>(Protocol::ReplyHeaderSize + bytes[Protocol::ReplyHeaderSize - 1]);
        received = link.AwaitCount(whole, ProbePolls);
    }
    link.LogReceived(static_cast<int16_t>(received));
    probe.Answer = Judge(link, probe.Version);
    probe.Heard =
        QByteArray(reinterpret_cast<const char*>(bytes), std::clamp(received, 0, HeardKept));
    return probe;
}

TRateSearch FindRate(TCameraLink& link, const QList<int>& rates) {
    TRateSearch search;
    for (const int baud : rates) {
        search.Probes.append(ProbeRate(link, baud));
        const TRateAnswer answer = search.Probes.back().Answer;
        if (answer == TRateAnswer::Answered) {
            // The probe just appended is the one that answered, so its index is the size less one.
            search.Found = static_cast<int>(search.Probes.size()) - 1;
            break;
        }
        if (answer == TRateAnswer::NotOpened) break;
    }
    return search;
}
