#pragma once
// vc0706-sim as a program of its own, for tests where the fault must be on a
// real line to a separate process and for benchmarks, whose CPU figures must
// be the tool's alone: its arguments as on the command line, and killing it
// as a user would.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class TSimProgram {
  public:
    // The simulator built in this tree.
    static QString BuiltProgram();

    explicit TSimProgram(QString program = BuiltProgram());
    ~TSimProgram();  // ends it
    TSimProgram(const TSimProgram&) = delete;
    TSimProgram& operator=(const TSimProgram&) = delete;

    // Starts the simulator; true once it has announced its pseudo-terminal.
    // What it said (standard output and error) is in Output() either way.
    bool Start(const QStringList& arguments);
    QString Device() const { return device_; }
    qint64 Pid() const { return process_.processId(); }
    QString Output() const { return QString::fromLocal8Bit(said_); }

    // SIGKILL: the line goes away the way it does when the camera is pulled.
    void Kill();
    // SIGUSR2: the camera's power goes off and on again.
    void PowerCycle();
    // SIGTERM, then the exit is awaited.
    void Stop();

  private:
    QString program_;
    QProcess process_;
    QByteArray said_;
    QString device_;
};

}  // namespace testsupport
