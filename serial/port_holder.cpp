/*
 * Finds the process holding a port in two steps: the pid recorded in a lock file and, failing
 * that, a walk through the open files of other processes. Links in the path are resolved first,
 * because both steps work on the device's name. A pid without a process name counts as no result.
 */
#include "serial/port_holder.h"

#include <signal.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "serial/process_table.h"

namespace {

const QString DevPrefix = QStringLiteral("/dev/");

// Signal 0 is not delivered and merely tests whether the process exists. EPERM proves that too: it
// runs, but under another user.
bool ProcessRuns(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

// "LCK..ttyUSB0", "LCK..pts_3": the name below /dev with '/' made '_'.
QString LockFileName(const QString& devicePath) {
    // "/dev/pts/3" gives "pts/3" here and "pts_3" below; a path outside /dev keeps its last part
    // alone.
    QString name = devicePath.startsWith(DevPrefix) ? devicePath.mid(DevPrefix.size())
                                                    : QFileInfo(devicePath).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

qint64 PidFromLockFile(const QString& devicePath) {
    static const char* const LockDirs[] = {"/var/lock", "/run/lock", "/var/lock/lockdev",
                                           "/var/spool/locks", "/tmp"};
    const QString name = LockFileName(devicePath);
    for (const char* dir : LockDirs) {
        QFile lock(QString::fromLatin1(dir) + QLatin1Char('/') + name);
        if (!lock.open(QIODevice::ReadOnly)) continue;
        // Qt writes "pid\napp\nhost\n", the UUCP tools "      4242\n".
        bool ok = false;
        const qint64 pid = lock.readLine(64).trimmed().toLongLong(&ok);
        // A lock file left by a program that has ended, or one without a number, is passed over
        // and the next directory tried.
        if (ok && pid > 0 && ProcessRuns(pid)) return pid;
    }
    return 0;
}

// The index in "/dev/pts/<n>", or -1 for other paths, which turns off the master-side test in
// PidWithDeviceOpen.
int PtsIndex(const QString& devicePath) {
    if (!devicePath.startsWith(QLatin1String("/dev/pts/"))) return -1;
    bool ok = false;
    const int index = devicePath.mid(9).toInt(&ok);
    return ok ? index : -1;
}

qint64 PidWithDeviceOpen(const QString& devicePath) {
    const int ptsIndex = PtsIndex(devicePath);
    const qint64 self = ::getpid();
    for (const qint64 pid : ProcessIds()) {
        if (pid == self) continue;
        bool holdsDevice = false;
        bool farEnd = false;
        for (const TOpenFile& file : OpenFiles(pid)) {
            if (file.Target == devicePath) holdsDevice = true;
            if (ptsIndex >= 0 && PtyMasterIndex(pid, file) == ptsIndex) farEnd = true;
        }
        // Decided after all files of the process were seen: a program may have both sides of its
        // pseudo-terminal open, in either order, and is then still the far end.
        if (holdsDevice && !farEnd) return pid;
    }
    return 0;
}

}  // namespace

TPortHolder FindPortHolder(const QString& devicePath) {
    const QString canonical = QFileInfo(devicePath).canonicalFilePath();
    // The resolved path is empty when the device does not exist; the path as given then serves.
    const QString path = canonical.isEmpty() ? devicePath : canonical;
    qint64 pid = PidFromLockFile(path);
    if (pid == 0) pid = PidWithDeviceOpen(path);
    if (pid == 0) return {};
    const QString name = ProcessName(pid);
    if (name.isEmpty()) return {};
    return {pid, name};
}
