#include "cli/standard_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

const QByteArray StandardOutputName = QByteArrayLiteral("-");

}  // namespace

bool NamesStandardOutput(const QByteArray& file) {
    if (file == StandardOutputName) return true;
    // /dev/stdout and /dev/fd/1 lead to the same file as descriptor 1.
    struct stat named {};
    struct stat output {};
    return ::stat(file.constData(), &named) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 &&
           named.st_dev == output.st_dev && named.st_ino == output.st_ino;
}

QByteArray PicturePath(const QByteArray& file) {
    if (file == StandardOutputName) return QByteArrayLiteral("/dev/stdout");
    if (file.startsWith('/')) return file;
    // The working directory's own bytes (its name as text may not give them back).
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return file;
    QByteArray path(here);
    if (!path.endsWith('/')) path += '/';
    return path + file;
}
