/*
 * Gives tests a file's mode and bytes and writes files for them, reporting failure only through
 * the return value.
 */
#include "tests/programs/file_checks.h"

#include <sys/stat.h>

#include <QFile>

namespace clitest {

int ModeOf(const QString& path) {
    struct stat info {};
    // stat follows symbolic links, so a link yields its target's mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? static_cast<int>(info.st_mode & 07777)
               : -1;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace clitest
