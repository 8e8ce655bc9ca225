#pragma once
// What /proc shows of the running processes, as far as this user may look:
// their names, their open files and the pseudo-terminals they serve. Used to
// name the program on the far end of a pseudo-terminal and the program that
// holds a port.

#include <QHash>
#include <QList>
#include <QString>

// Where the process table is read; a test points it at a folder of its own.
inline const char* const ProcRoot = "/proc";

// The ids of the running processes.
QList<qint64> ProcessIds(const QString& procRoot = QString::fromLatin1(ProcRoot));

// The name of the program a process runs: argv[0]'s file name where it starts
// with the kernel's command name, else that command name; empty when the
// process is gone.
QString ProcessName(qint64 pid, const QString& procRoot = QString::fromLatin1(ProcRoot));

struct TOpenFile {
    int Fd = -1;
    QString Target;  // what /proc/<pid>/fd/<fd> links to, e.g. "/dev/ttyUSB0"
};

// The open files of a process; empty when this user may not read them.
QList<TOpenFile> OpenFiles(qint64 pid, const QString& procRoot = QString::fromLatin1(ProcRoot));

// The index of the pseudo-terminal whose master side the file is (N of
// /dev/pts/N), -1 when it is none.
int PtyMasterIndex(qint64 pid, const TOpenFile& file,
                   const QString& procRoot = QString::fromLatin1(ProcRoot));

// The pseudo-terminal index of the process's controlling terminal, -1 when it
// has none or it is no pseudo-terminal.
int ControllingPtsIndex(qint64 pid);

// Pseudo-terminal index -> a process holding its master side, over the
// processes whose open files this user may read.
QHash<int, qint64> PtyMasterHolders();
