/*
 * Writes bytes as log text, looking up the digits of each half byte in a table; the QByteArray
 * form forwards to the pointer form.
 */
#include "camera/hex_text.h"

namespace Vc0706 {

QString HexText(const uint8_t* bytes, int count) {
    static const char Digits[] = "0123456789ABCDEF";
    QString text;
    if (count <= 0) return text;
    // Two digits and a blank per byte, one character more than gets used.
    text.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += QLatin1Char(' ');
        text += QLatin1Char(Digits[bytes[i] >> 4]);
        text += QLatin1Char(Digits[bytes[i] & 0x0F]);
    }
    return text;
}

QString HexText(const QByteArray& bytes) {
    return HexText(reinterpret_cast<const uint8_t*>(bytes.constData()),
                   static_cast<int>(bytes.size()));
}

}  // namespace Vc0706
