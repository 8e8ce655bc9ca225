/*
 * Learns which processes run, and which of them hold pseudo-terminals, from the folders, links and
 * text files under /proc. PtyMasterHolders joins the pieces: it walks ProcessIds, lists each one's
 * OpenFiles and asks PtyMasterIndex about each file. A process may end between two of these reads,
 * so a failed read gives an empty or -1 result, not an error.
 */
#include "serial/process_table.h"

#include <dirent.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <climits>

namespace {

QByteArray ProcPath(qint64 pid, const char* entry,
                    const QString& procRoot = QString::fromLatin1(ProcRoot)) {
    return QFile::encodeName(procRoot) + '/' + QByteArray::number(pid) + '/' + entry;
}

// Reads at most 4096 bytes, so a longer command line arrives cut. A file that can't be opened
// looks the same as an empty one.
QByteArray ReadSmallFile(const QByteArray& path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(4096);
}

bool ParseNumber(const char* text, long long& value) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    // strtoll stops at the first character it can't use, so "12a" and ".." fail the end check. An
    // overflowing number still passes, as LLONG_MAX; range checks are left to the callers.
    value = std::strtoll(text, &end, 10);
    return *end == '\0';
}

bool IsPtyMaster(const QString& target) {
    return target == QLatin1String("/dev/ptmx") || target == QLatin1String("/dev/pts/ptmx");
}

}  // namespace

QList<qint64> ProcessIds(const QString& procRoot) {
    QList<qint64> pids;
    DIR* proc = ::opendir(QFile::encodeName(procRoot).constData());
    if (proc == nullptr) return pids;
    while (const dirent* entry = ::readdir(proc)) {
        long long pid = 0;
        if (ParseNumber(entry->d_name, pid) && pid > 0) pids.append(pid);
    }
    ::closedir(proc);
    return pids;
}

QString ProcessName(qint64 pid, const QString& procRoot) {
    // The kernel's command name is cut to 15 characters; argv[0] has the whole
    // name unless the program rewrote it (as "sshd: ann@pts/0"), so it is
    // taken only where it starts with the command name.
    const QString command =
        QString::fromLocal8Bit(ReadSmallFile(ProcPath(pid, "comm", procRoot)).trimmed());
    const QByteArray cmdline = ReadSmallFile(ProcPath(pid, "cmdline", procRoot));
    const QString argv0 =
        QFileInfo(QString::fromLocal8Bit(cmdline.left(cmdline.indexOf('\0')))).fileName();
    if (command.isEmpty() || argv0.startsWith(command)) return argv0;
    return command;
}

QList<TOpenFile> OpenFiles(qint64 pid, const QString& procRoot) {
    QList<TOpenFile> files;
    const QByteArray dirPath = ProcPath(pid, "fd", procRoot);
    DIR* dir = ::opendir(dirPath.constData());
    if (dir == nullptr) return files;
    while (const dirent* entry = ::readdir(dir)) {
        long long fd = 0;
        if (!ParseNumber(entry->d_name, fd) || fd > INT_MAX) continue;
        char target[PATH_MAX];
        const QByteArray link = dirPath + '/' + entry->d_name;
        // readlink adds no terminating zero, hence the length n passed on below. It fails if the
        // descriptor was closed after readdir listed it.
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0) continue;
        files.append({static_cast<int>(fd), QString::fromLocal8Bit(target, n)});
    }
    ::closedir(dir);
    return files;
}

int PtyMasterIndex(qint64 pid, const TOpenFile& file, const QString& procRoot) {
    // Masters share the ptmx path, so the link can't tell them apart; the index comes from fdinfo.
    if (!IsPtyMaster(file.Target)) return -1;
    const QByteArray info =
        ReadSmallFile(ProcPath(pid, "fdinfo", procRoot) + '/' + QByteArray::number(file.Fd));
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith("tty-index:")) continue;
        bool ok = false;
        const int index = line.mid(10).trimmed().toInt(&ok);
        return ok ? index : -1;
    }
    return -1;
}

int ControllingPtsIndex(qint64 pid) {
    const QByteArray line = ReadSmallFile(ProcPath(pid, "stat"));
    // The command name in parentheses may hold blanks; the fields after it
    // are state, ppid, pgrp, session, tty_nr.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    if (fields.size() < 5) return -1;
    const long ttyNr = fields[4].toLong();
    if (ttyNr == 0) return -1;
    // The minor's bits lie on both sides of the major's. 34819 is 0x8803: major 136, minor 3,
    // index 3. Major 137 with minor 4 gives 256 + 4 = 260.
    const long major = (ttyNr >> 8) & 0xfff;
    const long minor = (ttyNr & 0xff) | ((ttyNr >> 12) & 0xfff00);
    // Unix98 pty slaves use majors 136..143, 256 minors each.
    if (major < 136 || major > 143) return -1;
    return static_cast<int>((major - 136) * 256 + minor);
}

QHash<int, qint64> PtyMasterHolders() {
    QHash<int, qint64> holders;
    for (const qint64 pid : ProcessIds()) {
        for (const TOpenFile& file : OpenFiles(pid)) {
            const int index = PtyMasterIndex(pid, file);
            // Processes can share a master inherited over fork; the first one met is kept.
            if (index >= 0 && !holders.contains(index)) holders.insert(index, pid);
        }
    }
    return holders;
}
