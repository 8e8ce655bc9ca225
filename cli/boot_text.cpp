#include "cli/boot_text.h"

#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <iterator>

namespace {

const QByteArray EndLine = QByteArrayLiteral("Init end");
// Lines every variant prints, whatever its sensor.
const QByteArray KnownLines[] = {QByteArrayLiteral("Ctrl infr exist"),
                                 QByteArrayLiteral("User-defined sensor")};

}  // namespace

std::optional<TBootText> FindBootText(const QByteArray& heard) {
    // The line may follow a reply's bytes (the reset's acknowledgement) without a break.
    static const QRegularExpression VersionLine(
        QStringLiteral("(?:^|[^ -~])(VC070\\d \\d+\\.\\d+)$"));
    TBootText boot;
    bool otherLine = false;  // a line of the text besides the video line
    for (const QByteArray& raw : heard.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "525" || line == "625") {
            boot.VideoLines = line.toInt();
        } else if (line == EndLine) {
            boot.Ended = true;
            otherLine = true;
        } else if (const QRegularExpressionMatch version =
                       VersionLine.match(QString::fromLatin1(line));
                   version.hasMatch()) {
            boot.Version = version.captured(1);
            otherLine = true;
        } else if (std::find(std::begin(KnownLines), std::end(KnownLines), line) !=
                   std::end(KnownLines)) {
            otherLine = true;
        }
    }
    // "525" alone could be any device's output: it counts beside another line only.
    if (!otherLine) return std::nullopt;
    return boot;
}

QString BootTextDescription(const TBootText& boot) {
    QStringList parts;
    if (!boot.Version.isEmpty()) parts.append(boot.Version);
    if (boot.VideoLines == 525) parts.append(QStringLiteral("525 lines (NTSC video out)"));
    if (boot.VideoLines == 625) parts.append(QStringLiteral("625 lines (PAL video out)"));
    parts.append(boot.Ended ? QStringLiteral("Init end") : QStringLiteral("no \"Init end\""));
    return parts.join(QStringLiteral(", "));
}
