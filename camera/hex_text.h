#pragma once
// Bytes as log text: two upper-case hexadecimal digits each, separated by
// single blanks ("76 0A FF").

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace Vc0706 {

QString HexText(const uint8_t* bytes, int count);
QString HexText(const QByteArray& bytes);

}  // namespace Vc0706
