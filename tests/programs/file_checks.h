#pragma once
// What a test looks at in a file the programs wrote: its bytes and its mode;
// and the files it writes for them.

#include <QByteArray>
#include <QString>

namespace clitest {

// The permission bits of the file (07777), -1 when it cannot be looked at.
int ModeOf(const QString& path);
// The file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// Writes the file anew; true when every byte was written.
bool WriteFile(const QString& path, const QByteArray& bytes);

}  // namespace clitest
