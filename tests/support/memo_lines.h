#pragma once
// Reading what the windows show, and writing bytes the way the logs do.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

class QPlainTextEdit;

namespace testsupport {

// The lines of a text box; an empty box gives an empty list.
QStringList Lines(const QPlainTextEdit* memo);

// Runs action once, from the event loop, as soon as the box holds a line that
// starts with prefix. Lets a test act in the middle of a handler's wait at a
// known step rather than at a guessed time.
void WhenLineAppears(QPlainTextEdit* memo, const QString& prefix, std::function<void()> action);

// Bytes as "56 00 11 00".
QString Hex(const std::vector<uint8_t>& bytes);

}  // namespace testsupport

// Readable texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
