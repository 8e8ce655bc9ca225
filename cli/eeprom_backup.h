#pragma once
// The EEPROM's configuration area as a file, and the automatic backup a run
// makes of it before its first stored write. The file holds the area's bytes
// as they are and nothing else (the simulator's --eeprom reads the same);
// a backup is named after the port and the local time:
// <dir>/<port>-YYYYMMDD-HHMMSS.eeprom.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

#include "serial/port_list.h"

// <XDG_STATE_HOME>/vc0706-cli when that is an absolute path, else
// <home>/.local/state/vc0706-cli.
QString BackupDirectoryFor(const QString& xdgStateHome, const QString& home);
// The same for this process's environment.
QString DefaultBackupDirectory();

// text with every character other than A-Z, a-z, 0-9, '.', '_' and '-'
// turned into '_', and "_" for an empty or all-dot text: fit to be one
// component of a file name.
QString SafeNamePart(const QString& text);

// The port's part of a backup's name: the name of the link in byIdDir that
// leads to the device (it follows the adapter, not the socket it is in),
// else the device's path below /dev with '-' for '/' ("ttyUSB0", "pts-5"),
// else its file name; made safe by SafeNamePart.
QString PortFileName(const QString& devicePath,
                     const QString& byIdDir = QString::fromLatin1(SerialByIdDir));

// "<port>-YYYYMMDD-HHMMSS".
QString BackupBaseName(const QString& portName, const QDateTime& time);

struct TBackupFile {
    QString Path;   // the file written; empty when none was
    QString Error;  // why not, in the file system's words
};

// Writes image to <directory>/<baseName>.eeprom, or with -2, -3, ... before
// the extension when that name is taken: never over an existing file. The
// folders that are missing are made with mode 0700, the file with 0600.
TBackupFile WriteBackupFile(const QString& directory, const QString& baseName,
                            const QByteArray& image);

struct TImageFile {
    QByteArray Bytes;  // exactly ConfigurationSize of them when Error is empty
    QString Error;     // "FILE: 255 bytes, not 256", or the system's words
};

// The configuration image in the file of these name bytes.
TImageFile ReadImageFile(const QByteArray& fileName);

// A stretch of consecutive bytes to write.
struct TByteRun {
    uint16_t Address = 0;
    QByteArray Bytes;
};

// Where wanted differs from now (both starting at start): each stretch of
// differing bytes, cut into runs of at most longest bytes, in address order.
QList<TByteRun> DifferingRuns(const QByteArray& now, const QByteArray& wanted, uint16_t start,
                              int longest);
