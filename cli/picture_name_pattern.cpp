#include "cli/picture_name_pattern.h"

#include <QFile>
#include <cstring>

namespace {

// The strftime conversions a name may hold: all but the tab and newline
// (%t, and %n, which is the number here) and the locale's whole dates (%c,
// %D, %x), which may hold a slash.
constexpr char TimeFields[] = "aAbBCdeFgGhHIjmMpPrRsSTuUVwWXyYzZ";
// %Wn: the number's digits fit in 10, an int's longest.
constexpr int MaxNumberWidth = 10;

struct TExpansion {
    QByteArray Name;
    TPicturePattern Check;
};

// Walks the pattern once for both uses; without start the time fields are
// only recognised.
TExpansion Expand(const QByteArray& pattern, int number, const std::tm* start) {
    TExpansion out;
    QString& error = out.Check.Error;
    for (qsizetype i = 0; i < pattern.size() && error.isEmpty(); ++i) {
        if (pattern[i] != '%') {
            out.Name += pattern[i];
            continue;
        }
        qsizetype at = i + 1;
        while (at < pattern.size() && pattern[at] >= '0' && pattern[at] <= '9') ++at;
        if (at >= pattern.size()) {
            error = QStringLiteral("a lone % at the end (%% writes a percent sign)");
            break;
        }
        const QByteArray width = pattern.mid(i + 1, at - i - 1);
        const char field = pattern[at];
        if (field == 'n') {
            const int digits = width.size() <= 2 ? width.toInt() : MaxNumberWidth + 1;
            if (digits > MaxNumberWidth)
                error = QLatin1Char('%') + QString::fromLatin1(width) +
                        QStringLiteral("n pads to at most %1 digits").arg(MaxNumberWidth);
            out.Name += QByteArray::number(number).rightJustified(digits, '0');
            out.Check.HasFields = true;
        } else if (!width.isEmpty()) {
            error = QStringLiteral("a width is for %n only (%") +
                    QFile::decodeName(pattern.mid(i + 1, at - i)) + QLatin1Char(')');
        } else if (field == '%') {
            out.Name += '%';
        } else if (field != '\0' && std::strchr(TimeFields, field) != nullptr) {
            out.Check.HasFields = true;
            if (start != nullptr) {
                const char format[] = {'%', field, '\0'};
                char text[128];
                const size_t length = std::strftime(text, sizeof text, format, start);
                out.Name.append(text, static_cast<qsizetype>(length));
            }
        } else {
            error = QLatin1Char('%') + QFile::decodeName(pattern.mid(at, 1)) +
                    QStringLiteral(" is not a field (%% writes a percent sign)");
        }
        i = at;
    }
    return out;
}

}  // namespace

TPicturePattern CheckPicturePattern(const QByteArray& pattern) {
    return Expand(pattern, 1, nullptr).Check;
}

QByteArray PictureName(const QByteArray& pattern, int number, const std::tm& start) {
    return Expand(pattern, number, &start).Name;
}

QByteArray PictureNameNow(const QByteArray& pattern, int number) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return PictureName(pattern, number, local);
}
