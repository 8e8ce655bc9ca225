/*
 * Measures CPU load by comparing two getrusage readings over a steady-clock interval, and reads
 * memory figures by scanning /proc/self/status. A TCpuStamp keeps the wall and CPU readings from
 * its construction, and its const methods compare them with the present, so one stamp can be read
 * repeatedly.
 */
#include "tests/faults/process_meter.h"

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "tests/support/wait.h"

namespace faulttest {

namespace {

std::chrono::microseconds ToMicroseconds(const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

// The value of a "Name:   1234 kB" line, 0 when the line is missing.
int64_t StatusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == name + ":") {
            int64_t kb = 0;
            status >> kb;
            return kb;
        }
        // Drops the rest of the line so that the next word read is a key again, not part of a
        // value.
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

}  // namespace

std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return ToMicroseconds(usage.ru_utime) + ToMicroseconds(usage.ru_stime);
}

TCpuStamp::TCpuStamp()
    : wallStart_(std::chrono::steady_clock::now()), cpuStart_(ProcessCpuTime()) {}

std::chrono::milliseconds TCpuStamp::Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 wallStart_);
}

double TCpuStamp::Percent() const {
    const auto wall = std::chrono::steady_clock::now() - wallStart_;
    const auto cpu = ProcessCpuTime() - cpuStart_;
    const double wallUs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
    // Guards the division when no whole microsecond has passed.
    if (wallUs <= 0) return 0;
    // Threads add up: two cores busy for the whole interval give 200.
    return 100.0 * static_cast<double>(cpu.count()) / wallUs;
}

double CpuPercentWhilePumping(int ms) {
    const TCpuStamp stamp;
    testsupport::Pump(ms);
    return stamp.Percent();
}

// The file is opened once per value, VmRSS first, so the two figures come from slightly different
// moments.
TMemory ProcessMemory() { return {StatusKb("VmRSS"), StatusKb("VmHWM")}; }

}  // namespace faulttest
