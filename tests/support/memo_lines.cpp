/*
 * Turns the content of a text box into lines, runs an action once when a matching line turns up,
 * and writes bytes as hex text. The watcher rereads the whole box on every text change.
 */
#include "tests/support/memo_lines.h"

#include <QPlainTextEdit>
#include <algorithm>
#include <memory>
#include <utility>

namespace testsupport {

QStringList Lines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // Splitting an empty string would give one empty entry.
    if (text.isEmpty()) return {};
    return text.split(QLatin1Char('\n'));
}

void WhenLineAppears(QPlainTextEdit* memo, const QString& prefix, std::function<void()> action) {
    // The lambda must drop its own connection, which is known only after connect returns, so both
    // share it.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        memo, &QPlainTextEdit::textChanged, memo,
        [memo, prefix, connection, action = std::move(action)] {
            const QStringList lines = Lines(memo);
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return line.startsWith(prefix);
            });
            if (!found) return;
            // Disconnecting first keeps a later text change from queueing the action again.
            QObject::disconnect(*connection);
            QMetaObject::invokeMethod(memo, action, Qt::QueuedConnection);
        });
}

QString Hex(const std::vector<uint8_t>& bytes) {
    QStringList parts;
    for (uint8_t byte : bytes) {
        parts << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace testsupport
