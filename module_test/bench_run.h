#pragma once
// The bench: the plan run on several ports at once, a thread and a link each,
// and with NextModules module after module on each port, until every port is
// done or a stop. The report hears every step and module as it ends, one at a
// time, on whichever thread it ended.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "module_test/module_test_run.h"
#include "module_test/step_record.h"
#include "module_test/test_plan.h"

class IBenchReport {
  public:
    virtual ~IBenchReport() = default;
    virtual void StepDone(const TModuleRecord& module, const TStepRecord& step) = 0;
    virtual void LogLine(const TModuleRecord& /*module*/, const QString& /*line*/) {}
    // A module is done; tested: every module done so far, this one last.
    virtual void ModuleDone(const TModuleRecord& module, const QList<TModuleRecord>& tested) = 0;
    // NextModules: the module on port is done; the bench waits for the next one.
    virtual void Waiting(const QString& /*port*/) {}
};

struct TBenchOptions {
    QStringList Ports;  // device paths or COM<n>
    // Ports where no camera answers are left out rather than reported (for --all-ports).
    bool OnlyAnswering = false;
    bool NextModules = false;
    QString Label;  // the modules' name; empty: each port's stable name
    int Baud = 0;   // pinned rate, 0: found by probing
    uint8_t SerialNumber = 0;
    QString ReportDirectory;  // where each module's pictures go, under its label; empty: none kept
};

class TBench : private IStepSink {
  public:
    TBench(const TTestPlan& plan, TBenchOptions options, IBenchReport& report);

    // Blocks until the bench is done, dispatching this thread's events (the
    // termination signals' among them); the records of the modules tested, in
    // the order they ended.
    QList<TModuleRecord> Run();
    // From any thread: every module under way stops (see TModuleTestRun::Stop)
    // and no further one begins; whether a module's steps were under way.
    bool Stop();

    // A module's name: the base (or the port's stable name), the port's name
    // after it when several ports share a base, and its number in a series.
    static QString ModuleLabel(const QString& base, const QString& port, bool severalPorts,
                               int number);

  private:
    void PortLoop(const QString& port);
    void StepDone(const TModuleRecord& module, const TStepRecord& step) override;
    void ModuleDone(const TModuleRecord& module) override;
    void LogLine(const TModuleRecord& module, const QString& line) override;

    const TTestPlan& plan_;
    TBenchOptions options_;
    IBenchReport& report_;
    std::mutex mutex_;  // the report, the records and the runs under way
    QList<TModuleRecord> records_;
    QList<TModuleTestRun*> running_;
    std::atomic<bool> stopped_{false};
};
