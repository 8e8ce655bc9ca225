#pragma once
// A program run as a child to its exit, with what the kernel counted for it.

#include <QString>
#include <QStringList>

namespace bench {

struct TChildRun {
    double WallMs = 0;
    double CpuMs = 0;
    long WakeUps = 0;  // voluntary context switches, all its threads
    int ExitCode = -1;
};

// Runs the program with its standard output and error into files and waits
// for it; false when it could not be started or did not exit with 0.
bool RunChild(const QString& program, const QStringList& arguments, const QString& outFile,
              const QString& errFile, TChildRun& run);

// The whole text of a file; empty when it cannot be read.
QString ReadText(const QString& path);

}  // namespace bench
