#pragma once
// What the test process spends: CPU time from getrusage and memory from
// /proc/self/status. The tool, its serial threads and the in-process
// simulated camera all count, as they would in one running program.

#include <chrono>
#include <cstdint>

namespace faulttest {

// User plus system CPU time of the whole process so far.
std::chrono::microseconds ProcessCpuTime();

// CPU used between construction and Percent(), in percent of one core.
class TCpuStamp {
  public:
    TCpuStamp();
    double Percent() const;
    std::chrono::milliseconds Elapsed() const;

  private:
    std::chrono::steady_clock::time_point wallStart_;
    std::chrono::microseconds cpuStart_;
};

// Dispatches events for about ms milliseconds and returns the CPU used
// meanwhile, in percent of one core.
double CpuPercentWhilePumping(int ms);

struct TMemory {
    int64_t RssKb = 0;  // VmRSS: resident now
    int64_t HwmKb = 0;  // VmHWM: highest resident so far
};
TMemory ProcessMemory();

}  // namespace faulttest
