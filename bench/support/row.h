#pragma once
// One result row on stdout, as bench/run collects them: "| measure | value | target |".

#include <QString>

namespace bench {

void Row(const QString& measure, const QString& value, const QString& target = {});
QString Percent(double percent);  // "1.23 %"
QString Milliseconds(double ms);  // "123 ms"

}  // namespace bench
