#pragma once
// vc0706-cli run as a process, as a script runs it.

#include <QByteArrayList>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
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

// Runs the program as RunCli does with its standard output written to the
// file outputFile (such as /dev/full) instead; Out stays empty.
TCliRun RunCliInto(const QStringList& arguments, const QString& outputFile);

// Runs the program as RunCli does until mark shows on its standard error,
// then sends it the signal and waits for its end. When the mark does not come
// within a minute the program is killed and the run is not Finished; Err has
// all it said either way.
TCliRun SignalCli(const QStringList& arguments, const QString& workDir, const QByteArray& mark,
                  int signal);

// The same with each argument's bytes as they are, in any encoding (QProcess
// would pass them as UTF-8 text).
TCliRun RunCliBytes(const QByteArrayList& arguments, const QString& workDir = {});

// Each line of a --json run's output as an object; a test failure for a line
// that is no object, has no "port", or no "time" in UTC to the millisecond
// (2026-12-26T02:31:07.123Z) from `from` to `to` and not before the line's
// before it.
QList<QJsonObject> JsonLines(const QString& out, const QDateTime& from, const QDateTime& to);

// The whole text matches the regular expression.
bool Matches(const QString& pattern, const QString& text);

}  // namespace clitest
