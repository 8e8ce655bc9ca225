#pragma once
// Bytes as log text: two upper-case hexadecimal digits each, separated by
// single blanks ("76 0A FF").

#include <QString>
#include <cstdint>

namespace Vc0706 {

QString HexText(const uint8_t* bytes, int count);

}  // namespace Vc0706
