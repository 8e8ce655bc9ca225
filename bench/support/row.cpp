/*
 * Formats benchmark results as table rows and prints them to stdout.
 */
#include "bench/support/row.h"

#include <cstdio>

namespace bench {

void Row(const QString& measure, const QString& value, const QString& target) {
    std::printf("| %s | %s | %s |\n", measure.toUtf8().constData(), value.toUtf8().constData(),
                target.toUtf8().constData());
    // Stdout is fully buffered into a pipe or file; flushing delivers each row even if the
    // benchmark later crashes.
    std::fflush(stdout);
}

QString Percent(double percent) { return QString::number(percent, 'f', 2) + QStringLiteral(" %"); }

QString Milliseconds(double ms) { return QString::number(ms, 'f', 0) + QStringLiteral(" ms"); }

}  // namespace bench
