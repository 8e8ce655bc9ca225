#pragma once
// One module tested: the port opened at the rate the camera answers at, the
// plan's steps run through the command line's own commands on a link of its
// own, and the module put back as it was found. Runs on the thread that calls
// it; several run side by side, a thread each.

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "module_test/step_record.h"
#include "module_test/test_plan.h"

// Where each step's record goes as soon as the step is over; called on the
// module's thread.
class IStepSink {
  public:
    virtual ~IStepSink() = default;
    virtual void StepDone(const TModuleRecord& module, const TStepRecord& step) = 0;
    // The module's test is over (or could not begin: NotRun), before a held port is let go.
    virtual void ModuleDone(const TModuleRecord& module) = 0;
    // A command log line (for --verbose).
    virtual void LogLine(const TModuleRecord& /*module*/, const QString& /*line*/) {}
};

struct TModuleTestOptions {
    QString Port;   // a device path or COM<n>
    QString Label;  // the module's name in the reports
    uint8_t SerialNumber = 0;
    int Baud = 0;  // pinned rate; 0: the rate is found by probing
    // Where the pictures are kept; empty: each is checked and dropped.
    QString PictureDirectory;
    // After the test the port stays open until the module goes away (or a stop):
    // the next module is then the one plugged in after it.
    bool HoldUntilGone = false;
};

// Stop() may come from any thread: the first ends the step under way and
// skips the rest, but the module is still put back; the second cuts that short too.
class TModuleTestRun {
  public:
    TModuleTestRun(const TTestPlan& plan, TModuleTestOptions options, IStepSink& sink);
    TModuleTestRun(const TModuleTestRun&) = delete;
    TModuleTestRun& operator=(const TModuleTestRun&) = delete;

    TModuleRecord Run();
    // Whether the steps of a test were under way (not the wait for the port to open,
    // nor the hold after the test).
    bool Stop();

  private:
    const TTestPlan& plan_;
    TModuleTestOptions options_;
    IStepSink& sink_;
    std::mutex stopMutex_;
    int stops_ = 0;
    std::atomic<bool> commandsStopped_{false};  // what the commands see
    std::atomic<bool> stepsStopped_{false};
    std::atomic<bool> testing_{false};
    std::atomic<void*> link_{nullptr};  // the link under way, for a capture's stop
};
