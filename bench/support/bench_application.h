#pragma once
// The start every benchmark shares: a QApplication on the offscreen platform
// (unless the environment names another) with the boxes shown as windows, the
// simulator program it runs ($VC0706_SIM, else the one built beside it), and
// a working directory of its own for the pictures.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {
class TSimProgram;
}

namespace bench {

// The program the environment variable names, made absolute (a benchmark may
// change its working directory); else the one built in this tree.
QString ProgramPath(const char* variable, const QString& built);

// Starts the simulator with these arguments; false, with what it said on
// standard error, when it did not start.
bool StartSimulator(testsupport::TSimProgram& sim, const QStringList& arguments);

class TBenchApplication : public QApplication {
  public:
    TBenchApplication(int& argc, char** argv);
    // The simulator program for this run.
    QString Simulator() const { return simulator_; }
    // Makes a new temporary directory, removed at the end, the current one;
    // false (said on standard error) when that fails.
    bool EnterWorkDirectory();

  private:
    QString simulator_;
    QTemporaryDir workDir_;
};

}  // namespace bench
