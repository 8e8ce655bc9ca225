/*
 * Turns a finished rate search into a baud rate for the commands or into words for the user.
 * TakenRate and SearchFindingText judge in the same order, the rate found first and then the first
 * wrong reply, so the rate used and the rate reported agree. NoRateText sums up the probes by
 * outcome.
 */
#include "cli/rate_choice.h"

#include <QStringList>
#include <algorithm>

#include "camera/hex_text.h"
#include "camera/protocol.h"

namespace {

using Vc0706::HexText;

// At most a header's worth, as a command's wrong reply shows it.
QString HeardText(const TRateProbe& probe) {
    const int shown =
        std::min<int>(static_cast<int>(probe.Heard.size()), Vc0706::Protocol::ReplyHeaderSize);
    return HexText(reinterpret_cast<const uint8_t*>(probe.Heard.constData()), shown);
}

}  // namespace

int TakenRate(const TRateSearch& search) {
    // Found is an index into Probes, negative when no rate was found.
    if (search.Found >= 0) return search.Probes[search.Found].Baud;
    for (const TRateProbe& probe : search.Probes)
        if (probe.Answer == TRateAnswer::Replied) return probe.Baud;
    return 0;
}

QString RateList(const QList<int>& rates) {
    QStringList words;
    for (const int rate : rates) words.append(QString::number(rate));
    // One rate needs no "or", and an empty list must not reach takeLast, which requires an
    // element.
    if (words.size() < 2) return words.join(QString());
    const QString last = words.takeLast();
    return words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString NoRateText(const TRateSearch& search) {
    QStringList garbled;
    QList<int> silent;
    QString openError;
    for (const TRateProbe& probe : search.Probes) {
        switch (probe.Answer) {
            case TRateAnswer::Garbled:
            case TRateAnswer::Replied:
                // Garbled and Replied share this branch: here both are wrong replies, shown with
                // the bytes heard.
                garbled.append(HeardText(probe) + QStringLiteral(" at %1 baud").arg(probe.Baud));
                break;
            case TRateAnswer::Silent:
                silent.append(probe.Baud);
                break;
            case TRateAnswer::NotOpened:
                // A later failure replaces an earlier one, so at most one opening error ends the
                // text.
                openError = probe.OpenError;
                break;
            case TRateAnswer::Answered:
                break;
        }
    }
    QStringList parts;
    if (!garbled.isEmpty())
        parts.append(QStringLiteral("wrong reply: ") + garbled.join(QStringLiteral(", ")));
    if (!silent.isEmpty())
        parts.append(QStringLiteral("no reply at %1 baud").arg(RateList(silent)));
    // The order is fixed whatever the order of the probes: wrong replies, silent rates, then the
    // opening error.
    if (!openError.isEmpty()) parts.append(openError);
    return parts.join(QStringLiteral("; "));
}

QString SearchFindingText(const TRateSearch& search) {
    if (search.Found >= 0) {
        const TRateProbe& found = search.Probes[search.Found];
        return QStringLiteral("camera %1 at %2 baud").arg(found.Version).arg(found.Baud);
    }
    for (const TRateProbe& probe : search.Probes) {
        if (probe.Answer == TRateAnswer::Replied)
            return QStringLiteral("camera at %1 baud, but a wrong reply: %2")
                .arg(probe.Baud)
                .arg(HeardText(probe));
    }
    if (search.Probes.size() == 1 && search.Probes.front().Answer == TRateAnswer::NotOpened)
        return search.Probes.front().OpenError;
    return NoRateText(search);
}
