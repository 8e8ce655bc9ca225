#include "cli/standard_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace {

const QString StandardOutputName = QStringLiteral("-");

}  // namespace

bool NamesStandardOutput(const QString& file) {
    if (file == StandardOutputName) return true;
    // /dev/stdout and /dev/fd/1 lead to the same file as descriptor 1.
    struct stat named {};
    struct stat output {};
    return ::stat(QFile::encodeName(file).constData(), &named) == 0 &&
           ::fstat(STDOUT_FILENO, &output) == 0 && named.st_dev == output.st_dev &&
           named.st_ino == output.st_ino;
}

QString PicturePath(const QString& file) {
    if (file == StandardOutputName) return QStringLiteral("/dev/stdout");
    return QFileInfo(file).absoluteFilePath();
}
