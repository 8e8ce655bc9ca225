#pragma once
// The monitor's send conversion: a typed line of hexadecimal numbers to the
// bytes it stands for. (The display text of received bytes, "76 0A FF", is
// Vc0706::HexText in camera/hex_text.h.)

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <vector>

namespace HexLine {

// Largest package the monitor hands to the serial component at once: the
// size of its send buffer.
constexpr int SendBufferSize = 1000;

// Removes leading and trailing characters of code 32 or less.
QStringView TrimControls(QStringView text);

// Reads a number in base 16 the way strtol(token, nullptr, 16) does, with a
// signed 32-bit result: leading white space skipped, optional sign, optional
// 0x/0X, hex digits of either case up to the first other character; no digits
// give 0; values beyond the 32-bit range are clamped to its ends.
int32_t TokenValue(QStringView token);

// How many characters of token TokenValue reads as its number (white space,
// sign, prefix, digits); 0 when it reads no hex digit, and the value is 0.
qsizetype NumberLength(QStringView token);

// The tokens of a line: the line is trimmed, split at the first blank, the
// rest trimmed again and so on.
std::vector<QStringView> LineTokens(QStringView line);

// One byte per token of LineTokens: the low 8 bits of the token's value.
std::vector<uint8_t> LineBytes(QStringView line);

// Writes a package and returns the number of bytes taken (0 = refused).
using TPackageWriter = std::function<int(const uint8_t* bytes, int count)>;

// Converts the line and hands its bytes to write in consecutive packages of
// at most SendBufferSize bytes, in order. A line without tokens is one call
// with 0 bytes. After a refused package nothing more is written, so what goes
// out is always the start of the line. Returns the number of packages taken.
int SendLine(QStringView line, const TPackageWriter& write);

}  // namespace HexLine
