#pragma once
// CPU time of this process and of each of its threads, for benchmarks that
// report CPU as a share of one core.

#include <QString>
#include <map>

namespace bench {

// CPU seconds of the whole process (every thread), to the nanosecond.
double ProcessCpuSeconds();

struct TThreadCpu {
    QString Name;
    double Seconds = 0;  // time on a CPU, from the scheduler's own count
    long WakeUps = 0;    // voluntary context switches: the times it slept and woke
};

// Every thread of this process by thread id.
std::map<QString, TThreadCpu> ThreadsCpu();

// What each thread spent between two readings: "GUI[123] 80.1 ms, 760
// wake-ups, ...", threads that neither ran nor woke left out.
QString ThreadCpuDelta(const std::map<QString, TThreadCpu>& before,
                       const std::map<QString, TThreadCpu>& after);

// Sums over the threads between two readings: the GUI thread, the serial
// component's port thread (by its name) and all others (Qt's drawing pool).
struct TCpuSplit {
    double GuiSeconds = 0;
    long GuiWakeUps = 0;
    double PortSeconds = 0;
    long PortWakeUps = 0;
    double OtherSeconds = 0;
    long OtherWakeUps = 0;
};
TCpuSplit SplitCpu(const std::map<QString, TThreadCpu>& before,
                   const std::map<QString, TThreadCpu>& after);

// A span of wall time with the process's CPU and its threads over it.
class TCpuSpan {
  public:
    TCpuSpan();  // starts now
    void Stop();
    double WallMs() const { return wallMs_; }
    double CpuMs() const { return cpuMs_; }
    double CpuPercent() const { return wallMs_ > 0 ? 100.0 * cpuMs_ / wallMs_ : 0.0; }
    const TCpuSplit& Split() const { return split_; }
    QString Threads() const { return threads_; }

  private:
    std::map<QString, TThreadCpu> threadsBefore_;
    double cpuStart_ = 0;
    double wallStart_ = 0;
    double wallMs_ = 0;
    double cpuMs_ = 0;
    TCpuSplit split_;
    QString threads_;
};

}  // namespace bench
