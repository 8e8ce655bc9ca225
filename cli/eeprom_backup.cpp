/*
 * Names, writes and reads image files of the EEPROM's configuration area, and works out which
 * bytes differ between two images. A backup's place is put together from BackupDirectoryFor,
 * PortFileName and BackupBaseName; WriteBackupFile takes the folder and base name, makes the
 * folders and claims a free name. ReadImageFile is the way back and accepts nothing but the area's
 * exact size. DifferingRuns then turns two images into short runs to write. File failures travel
 * as text in the result's Error, and no state is kept between calls.
 */
#include "cli/eeprom_backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>

#include "camera/module_settings.h"

namespace {

const QString BackupFolderName = QStringLiteral("vc0706-cli");
const QString BackupExtension = QStringLiteral(".eeprom");
const QString DeviceFolder = QStringLiteral("/dev/");
constexpr mode_t FolderMode = 0700;
constexpr mode_t FileMode = 0600;
// Enough numbered names for several backups in one second; past them the
// folder is not one this program keeps.
constexpr int MostNumberedNames = 1000;

QString SystemError(const QString& path, int error) {
    return path + QStringLiteral(": ") + qt_error_string(error);
}

// Each missing folder of path, from the root down, made with FolderMode;
// empty when the folder is there, else why not.
QString MakeFolders(const QString& path) {
    // A cleaned absolute path has no "..", "." or double slash left, so growing it part by part
    // never steps back out of a folder: "/a//b/../c" visits "/a", then "/a/c".
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at;
    for (const QString& part : parts) {
        at += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(at);
        struct stat info {};
        // stat follows links, so a link to a folder passes as one. A folder found here keeps the
        // mode it has.
        if (::stat(name.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return SystemError(at, ENOTDIR);
            continue;
        }
        if (errno != ENOENT) return SystemError(at, errno);
        // Another process may make the folder between the stat and this call; EEXIST is therefore
        // no failure.
        if (::mkdir(name.constData(), FolderMode) != 0 && errno != EEXIST)
            return SystemError(at, errno);
        // The mask of this process may have taken more than the others' bits.
        ::chmod(name.constData(), FolderMode);
    }
    return {};
}

// Writes all of image to fd; false with errno set when the system refuses.
bool WriteAll(int fd, const QByteArray& image) {
    const char* data = image.constData();
    qsizetype left = image.size();
    // One write may take fewer bytes than offered, so the next goes on where it stopped: 100 of
    // 256 taken leave 156. An empty image succeeds without a write.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes leaves errno as it was; EIO gives the caller a reason to report.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

}  // namespace

QString BackupDirectoryFor(const QString& xdgStateHome, const QString& home) {
    // An unset, empty or relative value fails this test and leads to the folder under home.
    if (QDir::isAbsolutePath(xdgStateHome))
        return QDir::cleanPath(xdgStateHome + QLatin1Char('/') + BackupFolderName);
    return QDir::cleanPath(home + QStringLiteral("/.local/state/") + BackupFolderName);
}

QString DefaultBackupDirectory() {
    return BackupDirectoryFor(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

QString SafeNamePart(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        // Different texts can come out alike, as "a b" and "a:b" both give "a_b"; the numbering in
        // WriteBackupFile still keeps their files apart.
        const bool kept = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                          (c >= u'0' && c <= u'9') || c == u'.' || c == u'_' || c == u'-';
        safe += kept ? c : QLatin1Char('_');
    }
    // "", "." and ".." name no file of their own.
    if (std::all_of(safe.cbegin(), safe.cend(), [](QChar c) { return c == u'.'; }))
        safe = QStringLiteral("_");
    return safe;
}

QString PortFileName(const QString& devicePath, const QString& byIdDir) {
    const QString stable = StableNameOf(devicePath, byIdDir);
    if (!stable.isEmpty()) return SafeNamePart(stable);
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    // The canonical path is empty when the device is not there, for instance after unplugging; the
    // path as given then serves.
    const QString device = canonical.isEmpty() ? devicePath : canonical;
    // The slashes become '-' here, before SafeNamePart would make them '_'.
    if (device.startsWith(DeviceFolder))
        return SafeNamePart(
            device.mid(DeviceFolder.size()).replace(QLatin1Char('/'), QLatin1Char('-')));
    return SafeNamePart(QFileInfo(device).fileName());
}

// The fields run from year to second at fixed widths, so one port's names sort by time.
QString BackupBaseName(const QString& portName, const QDateTime& time) {
    return portName + QLatin1Char('-') + time.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

TBackupFile WriteBackupFile(const QString& directory, const QString& baseName,
                            const QByteArray& image) {
    TBackupFile backup;
    backup.Error = MakeFolders(directory);
    if (!backup.Error.isEmpty()) return backup;
    const QString stem = QDir(directory).filePath(baseName);
    // Only a taken name moves on to the next number; any other failure to open ends the search,
    // since another name would not cure it.
    for (int number = 1; number <= MostNumberedNames; ++number) {
        const QString path =
            stem + (number == 1 ? QString() : QStringLiteral("-%1").arg(number)) + BackupExtension;
        const QByteArray name = QFile::encodeName(path);
        // O_EXCL: a name that is taken, by a file or a link, is never written through.
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            backup.Error = SystemError(path, errno);
            return backup;
        }
        int error = 0;
        // The mask of the process may narrow the mode given to open, so fchmod sets it exactly.
        // fsync brings out write errors before success is reported. The chain stops at its first
        // failure, so errno still belongs to that step when it is copied.
        if (::fchmod(fd, FileMode) != 0 || !WriteAll(fd, image) || ::fsync(fd) != 0) error = errno;
        // The descriptor is closed whatever happened before, and a failure here counts only when
        // no earlier one is held.
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            // No half backup is left to be taken for a whole one.
            ::unlink(name.constData());
            backup.Error = SystemError(path, error);
            return backup;
        }
        backup.Path = path;
        return backup;
    }
    backup.Error = SystemError(stem + BackupExtension, EEXIST);
    return backup;
}

TImageFile ReadImageFile(const QByteArray& fileName) {
    TImageFile image;
    const QString shown = QFile::decodeName(fileName);
    QFile file(shown);
    if (!file.open(QIODevice::ReadOnly)) {
        image.Error = shown + QStringLiteral(": ") + file.errorString();
        return image;
    }
    // One byte more than the area tells a longer file without reading all of it.
    const QByteArray bytes = file.read(Vc0706::ConfigurationSize + 1);
    if (bytes.size() == Vc0706::ConfigurationSize) {
        image.Bytes = bytes;
        return image;
    }
    // A short file is counted by the bytes read, a longer regular file by its size, and a longer
    // pipe, which has no size to ask for, as "more than" the area.
    const QString count =
        bytes.size() > Vc0706::ConfigurationSize && file.isSequential()
            ? QStringLiteral("more than %1").arg(Vc0706::ConfigurationSize)
            : QString::number(bytes.size() > Vc0706::ConfigurationSize ? file.size()
                                                                       : bytes.size());
    image.Error =
        QStringLiteral("%1: %2 bytes, not %3").arg(shown, count).arg(Vc0706::ConfigurationSize);
    return image;
}

QList<TByteRun> DifferingRuns(const QByteArray& now, const QByteArray& wanted, uint16_t start,
                              int longest) {
    QList<TByteRun> runs;
    const qsizetype size = std::min(now.size(), wanted.size());
    for (qsizetype at = 0; at < size; ++at) {
        if (now[at] == wanted[at]) continue;
        // A byte joins the last run only when that run has room and ends right before it. With
        // start 0x10, longest 2 and differences at offsets 0, 1, 2 and 5, the runs are 0x10 (2
        // bytes), 0x12 (1) and 0x15 (1). Bytes past the shorter image are not compared.
        const bool extends = !runs.isEmpty() && runs.back().Bytes.size() < longest &&
                             runs.back().Address + runs.back().Bytes.size() == start + at;
        if (!extends) runs.append(TByteRun{static_cast<uint16_t>(start + at), {}});
        runs.back().Bytes.append(wanted[at]);
    }
    return runs;
}
