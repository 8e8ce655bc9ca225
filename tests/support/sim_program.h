#pragma once
// vc0706-sim as a program of its own, for tests where the fault must be on a
// real line to a separate process: its arguments as on the command line, and
// killing it as a user would.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

class TSimProgram {
  public:
    TSimProgram() = default;
    ~TSimProgram();  // ends it
    TSimProgram(const TSimProgram&) = delete;
    TSimProgram& operator=(const TSimProgram&) = delete;

    // Starts the simulator built with the tests; true once it has announced
    // its pseudo-terminal. What it said is in Output() either way.
    bool Start(const QStringList& arguments);
    QString Device() const { return device_; }
    qint64 Pid() const { return process_.processId(); }
    QString Output() const { return QString::fromLocal8Bit(said_); }

    // SIGKILL: the line goes away the way it does when the camera is pulled.
    void Kill();
    // SIGTERM, then the exit is awaited.
    void Stop();

  private:
    QProcess process_;
    QByteArray said_;
    QString device_;
};

}  // namespace testsupport
