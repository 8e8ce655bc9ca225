#include "camera/hex_line.h"

#include <algorithm>
#include <limits>

namespace HexLine {
namespace {

constexpr char16_t Blank = u' ';

bool IsControlOrBlank(QChar c) { return c.unicode() <= 32; }

// White space as the C library's isspace sees it in the "C" locale.
bool IsCSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// What the number at the start of a token is made of.
struct TNumberScan {
    bool Negative = false;
    uint64_t Magnitude = 0;  // saturated just above the 32-bit range
    qsizetype Digits = 0;
    qsizetype End = 0;  // where the number ends: the first character not read
};

TNumberScan ScanNumber(QStringView token) {
    TNumberScan scan;
    qsizetype i = 0;
    const qsizetype n = token.size();
    while (i < n && IsCSpace(token[i].unicode())) ++i;

    if (i < n && (token[i] == u'+' || token[i] == u'-')) {
        scan.Negative = token[i] == u'-';
        ++i;
    }
    // The prefix counts only when a hex digit follows it; otherwise the "0"
    // alone is the number and the "x" ends it, which gives 0 as well.
    if (n - i >= 3 && token[i] == u'0' && (token[i + 1] == u'x' || token[i + 1] == u'X') &&
        HexDigitValue(token[i + 2].unicode()) >= 0) {
        i += 2;
    }

    // The magnitude saturates just above what the 32-bit range can hold, so
    // any run of digits, however long, clamps correctly.
    constexpr uint64_t Saturated = uint64_t{1} << 32;
    for (; i < n; ++i) {
        const int digit = HexDigitValue(token[i].unicode());
        if (digit < 0) break;
        scan.Magnitude = std::min(scan.Magnitude * 16 + static_cast<uint64_t>(digit), Saturated);
        ++scan.Digits;
    }
    scan.End = i;
    return scan;
}

}  // namespace

QStringView TrimControls(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsControlOrBlank(text[begin])) ++begin;
    while (end > begin && IsControlOrBlank(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

int32_t TokenValue(QStringView token) {
    const TNumberScan scan = ScanNumber(token);
    constexpr int64_t Max = std::numeric_limits<int32_t>::max();
    constexpr int64_t Min = std::numeric_limits<int32_t>::min();
    const auto magnitude = static_cast<int64_t>(scan.Magnitude);
    const int64_t value = scan.Negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp(value, Min, Max));
}

qsizetype NumberLength(QStringView token) {
    const TNumberScan scan = ScanNumber(token);
    return scan.Digits > 0 ? scan.End : 0;
}

std::vector<QStringView> LineTokens(QStringView line) {
    std::vector<QStringView> tokens;
    QStringView rest = TrimControls(line);
    while (!rest.isEmpty()) {
        QStringView token = rest;
        const qsizetype blank = rest.indexOf(QChar(Blank));
        if (blank >= 0) {
            token = rest.first(blank);
            rest = TrimControls(rest.sliced(blank + 1));
        } else {
            rest = {};
        }
        tokens.push_back(token);
    }
    return tokens;
}

std::vector<uint8_t> LineBytes(QStringView line) {
    std::vector<uint8_t> bytes;
    for (const QStringView token : LineTokens(line))
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(TokenValue(token)) & 0xFFu));
    return bytes;
}

int SendLine(QStringView line, const TPackageWriter& write) {
    const std::vector<uint8_t> bytes = LineBytes(line);
    if (bytes.empty()) {
        // An empty line is still handed over, as a package of no bytes, which
        // the component refuses without sending anything.
        const uint8_t none[1] = {0};
        write(none, 0);
        return 0;
    }
    int taken = 0;
    for (size_t offset = 0; offset < bytes.size(); offset += SendBufferSize) {
        const int count = static_cast<int>(std::min<size_t>(SendBufferSize, bytes.size() - offset));
        if (write(bytes.data() + offset, count) <= 0) break;
        ++taken;
    }
    return taken;
}

}  // namespace HexLine
