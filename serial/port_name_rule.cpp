/*
 * Translates between device names and fixed COM numbers, with one table serving both directions.
 */
#include "serial/port_name_rule.h"

#include <QRegularExpression>
#include <array>

namespace {

struct TBlock {
    const char* Prefix;  // name below /dev up to the index
    int First;           // COM number of index 0
    int Count;           // how many indexes the block holds
};

// The ranges must stay disjoint, since the first match wins; the last ends at 5000, just below
// FirstFreePortNo.
constexpr std::array<TBlock, 5> Blocks{{
    {"ttyS", 1, 100},
    {"ttyUSB", 101, 100},
    {"ttyACM", 201, 100},
    {"ttyAMA", 301, 100},
    {"pts/", 1001, 4000},
}};

}  // namespace

int FixedPortNoForName(const QString& nameBelowDev) {
    // Refusing leading zeros gives each number one spelling, and nine digits at most fit an int. A
    // new prefix must be added here too.
    static const QRegularExpression Pattern(
        QStringLiteral("^(ttyS|ttyUSB|ttyACM|ttyAMA|pts/)(0|[1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch match = Pattern.match(nameBelowDev);
    if (!match.hasMatch()) return 0;
    const QString prefix = match.captured(1);
    const int index = match.captured(2).toInt();
    for (const TBlock& block : Blocks) {
        // "ttyUSB3" gives 101 + 3 = 104; "ttyS100" lies past its block and gives 0.
        if (prefix == QLatin1String(block.Prefix) && index < block.Count)
            return block.First + index;
    }
    return 0;
}

QString NameForFixedPortNo(int portNo) {
    for (const TBlock& block : Blocks) {
        if (portNo >= block.First && portNo < block.First + block.Count)
            return QLatin1String(block.Prefix) + QString::number(portNo - block.First);
    }
    return {};
}
