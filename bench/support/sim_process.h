#pragma once
// The simulated camera as a process of its own (vc0706-sim), so that the CPU
// a benchmark measures in its own process is the tool's alone.

#include <QProcess>
#include <QString>

namespace bench {

class TSimProcess {
  public:
    // The program: $VC0706_SIM, else ../sim/vc0706-sim next to the benchmark.
    static QString Program(const char* argv0);

    TSimProcess() = default;
    ~TSimProcess();  // ends the simulator
    TSimProcess(const TSimProcess&) = delete;
    TSimProcess& operator=(const TSimProcess&) = delete;

    // Starts it pacing its replies at `baud`; false (and why, on stderr) when
    // it does not announce its device.
    bool Start(const QString& program, int baud);
    void Stop();
    // The pseudo-terminal the tool opens.
    QString Device() const { return device_; }

  private:
    QProcess process_;
    QString device_;
};

}  // namespace bench
