// Arbitrary input through the monitor's line conversion. Checks, besides
// crashes: a token's value against the C library's strtol, the package sizes
// of a send, and that the hex text of the bytes converts back to them.

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "camera/hex_line.h"
#include "camera/hex_text.h"
#include "fuzz/fuzz_input.h"

namespace {

using fuzzsupport::Check;

void CheckTokenAgainstStrtol(const uint8_t* data, size_t size) {
    // strtol reads up to the first NUL; the conversion stops there as well.
    const std::string token(reinterpret_cast<const char*>(data),
                            strnlen(reinterpret_cast<const char*>(data), size));
    const long reference = std::strtol(token.c_str(), nullptr, 16);
    const long clamped = std::clamp<long>(reference, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Check(HexLine::TokenValue(text) == clamped);
}

void CheckLine(const QString& line) {
    const std::vector<uint8_t> bytes = HexLine::LineBytes(line);
    Check(bytes.size() <= static_cast<size_t>(line.size()));

    std::vector<uint8_t> sent;
    int calls = 0;
    HexLine::SendLine(line, [&](const uint8_t* data, int count) {
        ++calls;
        Check(count >= 0 && count <= HexLine::SendBufferSize);
        sent.insert(sent.end(), data, data + count);
        return count;
    });
    Check(sent == bytes);
    Check(calls >= 1);

    const QString text = Vc0706::HexText(bytes.data(), static_cast<int>(bytes.size()));
    Check(HexLine::LineBytes(text) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    CheckTokenAgainstStrtol(data, size);
    CheckLine(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
