/*
 * Turns the words of the settings commands into values and values back into text for the results.
 * The parsers return an empty optional for text they do not accept, so a caller has one test for
 * every kind of bad input. Addresses are parsed through the plain number parser, and data types
 * are looked up in one table that serves both directions. Nothing here keeps state, so the
 * functions can be called in any order.
 */
#include "cli/setting_words.h"

#include <QStringList>
#include <algorithm>

namespace {

using namespace Vc0706;

struct TTypeWord {
    TDataType Type;
    const char* Name;
};
// Searched by word or number in ParseDataType and by type in DataTypeText, so one entry sets both
// what is accepted and what is printed.
constexpr TTypeWord TypeWords[] = {
    {TDataType::ChipRegister, "chip"},    {TDataType::Sensor, "sensor"},
    {TDataType::Ccir656, "ccir656"},      {TDataType::I2cEeprom, "eeprom"},
    {TDataType::SpiEeprom, "spi-eeprom"}, {TDataType::SpiFlash, "flash"},
};

// The digits are a minimum width: 0x19 with 4 gives "0x0019", and a longer number is not cut. Only
// the digits are put in upper case, so the prefix keeps its small x.
QString Hex(unsigned value, int digits) {
    return QStringLiteral("0x") +
           QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

}  // namespace

// Three parts, as in "320x240x1", are refused, and so is a size that has no code in the module's
// terms.
std::optional<TPictureSize> ParseSize(const QString& text) {
    const QStringList sides = text.toLower().split(QLatin1Char('x'));
    if (sides.size() != 2) return std::nullopt;
    bool wide = false;
    bool high = false;
    const TPictureSize size{sides[0].toInt(&wide), sides[1].toInt(&high)};
    if (!wide || !high || !CodeOfSize(size)) return std::nullopt;
    return size;
}

QString SizeText(TPictureSize size) {
    return QStringLiteral("%1x%2").arg(size.Width).arg(size.Height);
}

// The prefix chooses the base and is cut off before the digits are checked, so "0x" alone is
// refused as empty.
std::optional<int> ParseNumber(const QString& text, int max) {
    const bool hex = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const QString digits = hex ? text.mid(2) : text;
    // Plain digits only: no sign and no blank, which toInt would let pass.
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    for (QChar c : digits) {
        const bool ok = hex ? c.isDigit() || QStringLiteral("abcdefABCDEF").contains(c)
                            : c >= u'0' && c <= u'9';
        if (!ok) return std::nullopt;
    }
    // Eight hexadecimal digits can exceed an int: "0x80000000" makes toInt report failure, which
    // is refused here like a value above max.
    bool number = false;
    const int value = digits.toInt(&number, hex ? 16 : 10);
    if (!number || value < 0 || value > max) return std::nullopt;
    return value;
}

QString SecondsText(uint32_t ms) {
    return QString::number(ms / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// Works on the digits as text, so no binary fraction gets rounded: "2.55" becomes 2 * 100 + 55 =
// 255, and "30" becomes 3000.
std::optional<int> ParseDelayWord(const QString& text) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    QString hundredths = point < 0 ? QString() : text.mid(point + 1);
    // A point needs one or two digits after it, so "5." is refused; without a point the empty
    // fraction is fine.
    if (point >= 0 && (hundredths.isEmpty() || hundredths.size() > 2)) return std::nullopt;
    // Padded on the right, as these are decimals: the "5" of "0.5" becomes "50", not "05".
    hundredths = hundredths.leftJustified(2, QLatin1Char('0'));
    const auto digits = [](const QString& part) {
        return std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (whole.isEmpty() || whole.size() > 3 || !digits(whole) || !digits(hundredths))
        return std::nullopt;
    const int word = whole.toInt() * 100 + hundredths.toInt();
    // Three whole digits allow up to 99999, more than the 16-bit word holds; "655.36" gives 65536
    // and is refused.
    if (word > 0xFFFF) return std::nullopt;
    return word;
}

// The reverse of ParseDelayWord: 255 gives "2.55 ms", 5 gives "0.05 ms", and 10 gives "0.10", cut
// to "0.1 ms". Zeros are cut only when there is a fraction, so the zero of "30" stays.
QString DelayText(int delayWord) {
    QString text = QString::number(delayWord / 100);
    const int rest = delayWord % 100;
    if (rest != 0) {
        text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    }
    return text + QStringLiteral(" ms");
}

// Always hexadecimal, unlike ParseNumber: "10" means 16 here. The missing prefix is added first,
// so the limit of 6 characters is the prefix and four digits.
std::optional<uint16_t> ParseAddress(const QString& text) {
    const QString digits = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                               ? text
                               : QStringLiteral("0x") + text;
    if (digits.size() > 6) return std::nullopt;
    const std::optional<int> value = ParseNumber(digits, 0xFFFF);
    if (!value) return std::nullopt;
    return static_cast<uint16_t>(*value);
}

QString RateText(int baud) { return QStringLiteral("%1 baud").arg(baud); }

QString ByteText(uint8_t value) { return Hex(value, 2); }

QString AddressText(uint16_t address) { return Hex(address, 4); }

std::optional<TColourMode> ParseColourMode(const QString& text) {
    if (text == QLatin1String("auto")) return TColourMode::Auto;
    if (text == QLatin1String("colour") || text == QLatin1String("color"))
        return TColourMode::Colour;
    if (text == QLatin1String("mono")) return TColourMode::Mono;
    return std::nullopt;
}

QString ColourModeText(TColourMode mode) {
    switch (mode) {
        case TColourMode::Auto:
            return QStringLiteral("auto");
        case TColourMode::Colour:
            return QStringLiteral("colour");
        case TColourMode::Mono:
            return QStringLiteral("mono");
    }
    // Reached for a value outside the enumeration, which can happen because the mode read back
    // from the module is cast from a raw byte.
    return QStringLiteral("mode %1").arg(static_cast<int>(mode));
}

// The match is exact: capitals are refused, and so is a number with a leading zero such as "01".
std::optional<TDataType> ParseDataType(const QString& text) {
    for (const TTypeWord& word : TypeWords) {
        if (text == QLatin1String(word.Name) ||
            text == QString::number(static_cast<int>(word.Type)))
            return word.Type;
    }
    return std::nullopt;
}

QString DataTypeText(TDataType type) {
    for (const TTypeWord& word : TypeWords)
        if (word.Type == type) return QLatin1String(word.Name);
    return QString::number(static_cast<int>(type));
}

// A failed reply and one of another length both come back empty, so callers report either as
// nothing read.
std::optional<uint8_t> SingleByte(const TModuleReply& reply) {
    if (!reply.Ok() || reply.Data.size() != 1) return std::nullopt;
    return static_cast<uint8_t>(reply.Data[0]);
}

QString PictureHeaderFaultText(THeaderReadEnd end) {
    switch (end) {
        case THeaderReadEnd::Read:
            return {};
        case THeaderReadEnd::NoLength:
            return QStringLiteral("the camera gave no picture length");
        case THeaderReadEnd::ReadFailed:
            return QStringLiteral("the picture could not be read");
        case THeaderReadEnd::NotJpeg:
            return QStringLiteral("the picture has no JPEG frame header");
        case THeaderReadEnd::PortClosed:
            return QStringLiteral("the port closed");
    }
    return {};
}
