#pragma once
// Which program holds a serial port open, as far as the system lets this
// user see it.

#include <QString>

struct TPortHolder {
    qint64 Pid = 0;  // 0: none could be seen
    QString Name;
};

// The program named by the port's lock file (Qt's serial port and the UUCP
// tools write one, pid first) if it still runs; else a process this user may
// look at that has the device open. The program on the master side of a
// pseudo-terminal is its far end, not a holder, and does not count.
TPortHolder FindPortHolder(const QString& devicePath);
