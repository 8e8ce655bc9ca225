#pragma once
// vc0706-cli run as a process, as a script runs it.

#include <QByteArrayList>
#include <QString>
#include <QStringList>

namespace clitest {

struct TCliRun {
    bool Finished = false;
    int ExitCode = -1;
    QString Out;
    QString Err;
    QByteArray OutBytes;  // standard output as it came, for a picture written there
};

// Runs the program built in this tree in workDir (the current directory when
// empty) and waits for its end. environment: NAME=value entries set for it on
// top of this process's own.
TCliRun RunCli(const QStringList& arguments, const QString& workDir = {},
               const QStringList& environment = {});

// The same with each argument's bytes as they are, in any encoding (QProcess
// would pass them as UTF-8 text).
TCliRun RunCliBytes(const QByteArrayList& arguments, const QString& workDir = {});

}  // namespace clitest
