#include "bench/support/line_traffic.h"

#include <QRegularExpression>
#include <QStringList>

namespace bench {

namespace {

constexpr double BitsPerByte = 10.0;
// The simulated camera's two pauses inside every frame-buffer read reply
// (between header and data, and between data and trailer).
constexpr double ReadReplyGapsMs = 2 * 30.0;
// Silence after which the serial component closes a received package.
constexpr double PackageCloseMs = 20.0;

}  // namespace

TLineTraffic TrafficFromLog(const QString& log) {
    static const QRegularExpression Received(QStringLiteral("^UART RECEIVE\\[(\\d+) Bytes\\]"));
    TLineTraffic traffic;
    bool lastWasRead = false;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("SEND CMD: "))) {
            const QStringList bytes = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            traffic.SentBytes += bytes.size();
            ++traffic.Frames;
            lastWasRead = bytes.size() > 2 && bytes[2] == QStringLiteral("32");
            continue;
        }
        const auto match = Received.match(line);
        if (!match.hasMatch()) continue;
        const long count = match.captured(1).toLong();
        traffic.ReceivedBytes += count;
        if (count > 0) {
            ++traffic.Replies;
            if (lastWasRead) ++traffic.ReadReplies;
        }
    }
    return traffic;
}

double LineMs(const TLineTraffic& traffic, int baud) {
    return (traffic.SentBytes + traffic.ReceivedBytes) * BitsPerByte * 1000.0 / baud;
}

double FloorMs(const TLineTraffic& traffic, int baud) {
    return LineMs(traffic, baud) + traffic.ReadReplies * ReadReplyGapsMs +
           traffic.Replies * PackageCloseMs;
}

}  // namespace bench
