/*
 * Runs the test plan on each port in a thread of its own and gathers the records. Run starts the
 * threads and keeps the caller's events flowing until the last has finished; PortLoop makes one
 * TModuleTestRun after another, and each reports back through the sink methods on its port's
 * thread. One mutex guards the records, the list of runs under way and the calls to the report, so
 * it must not be held while a run is working.
 */
#include "module_test/bench_run.h"

#include <QEventLoop>
#include <QThread>
#include <memory>
#include <vector>

#include "camera/camera_link.h"
#include "module_test/report_directory.h"

namespace {

// How long a port without a camera is left before it is probed again.
constexpr uint32_t RetryMs = 500;
// The wait before a retry is cut into 500 / 50 = 10 slices, so a stop is noticed after about one
// slice.
constexpr uint32_t StopPollMs = 50;

}  // namespace

// The plan and the report are kept by reference and must outlive the bench.
TBench::TBench(const TTestPlan& plan, TBenchOptions options, IBenchReport& report)
    : plan_(plan), options_(std::move(options)), report_(report) {}

// With base "cam", several ports and number 2, a port labelled "A" gives "cam-A-2"; without a base
// it gives "A-2", the port not repeated.
QString TBench::ModuleLabel(const QString& base, const QString& port, bool severalPorts,
                            int number) {
    QString label = base.isEmpty() ? PortLabel(port) : base;
    if (!base.isEmpty() && severalPorts) label += QLatin1Char('-') + PortLabel(port);
    if (number > 0) label += QStringLiteral("-%1").arg(number);
    return label;
}

QList<TModuleRecord> TBench::Run() {
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    int running = 0;
    for (const QString& port : options_.Ports) {
        threads.emplace_back(QThread::create([this, port] { PortLoop(port); }));
        // With loop as the context the lambda runs on this thread, and only once events are
        // dispatched, so running needs no lock and cannot reach 0 while threads are still being
        // started.
        QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
            if (--running == 0) loop.quit();
        });
        ++running;
        threads.back()->start();
    }
    // Without ports nothing would ever quit the loop.
    if (running > 0) loop.exec();
    // finished is emitted shortly before a thread really ends, and a QThread must not be destroyed
    // while running.
    for (const auto& thread : threads) thread->wait();
    const std::lock_guard lock(mutex_);
    return records_;
}

bool TBench::Stop() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    bool testing = false;
    // Stop comes first in the expression, so that a true testing does not short-circuit it away
    // for the remaining runs.
    for (TModuleTestRun* run : running_) testing = run->Stop() || testing;
    return testing;
}

void TBench::PortLoop(const QString& port) {
    const bool severalPorts = options_.Ports.size() > 1;
    int tested = 0;
    bool waitingSaid = false;
    // A port that is not there (yet) or has no camera is tried again after a while.
    while (!stopped_) {
        TModuleTestOptions options;
        options.Port = port;
        options.Label =
            ModuleLabel(options_.Label, port, severalPorts, options_.NextModules ? tested + 1 : 0);
        options.Baud = options_.Baud;
        options.SerialNumber = options_.SerialNumber;
        if (!options_.ReportDirectory.isEmpty())
            options.PictureDirectory = ReportDirectoryOf(options_.ReportDirectory, options.Label);
        options.HoldUntilGone = options_.NextModules;
        TModuleTestRun run(plan_, options, *this);
        {
            const std::lock_guard lock(mutex_);
            // Checked under the lock Stop holds: either Stop finds this run in the list or this
            // thread sees stopped_.
            if (stopped_) break;
            running_.append(&run);
        }
        // Called without the lock, because the sink methods take it and it is not recursive.
        const TModuleRecord record = run.Run();
        {
            const std::lock_guard lock(mutex_);
            // Taken out before run goes out of scope, so Stop never meets a dangling pointer.
            running_.removeOne(&run);
        }
        if (!options_.NextModules) break;
        if (record.NotRun.isEmpty()) {
            ++tested;
            waitingSaid = true;  // by ModuleDone
        } else {
            // Said once per gap, however many probes of the empty port follow.
            if (!waitingSaid) {
                const std::lock_guard lock(mutex_);
                report_.Waiting(port);
            }
            waitingSaid = true;
            for (uint32_t waited = 0; waited < RetryMs && !stopped_; waited += StopPollMs)
                Vc0706::TCameraLink::PumpDelay(StopPollMs);
        }
    }
}

void TBench::StepDone(const TModuleRecord& module, const TStepRecord& step) {
    const std::lock_guard lock(mutex_);
    report_.StepDone(module, step);
}

void TBench::LogLine(const TModuleRecord& module, const QString& line) {
    const std::lock_guard lock(mutex_);
    report_.LogLine(module, line);
}

void TBench::ModuleDone(const TModuleRecord& module) {
    // A port with no module (yet) is no module tested where the bench looks for them.
    if (!module.NotRun.isEmpty() && (options_.NextModules || options_.OnlyAnswering)) return;
    const std::lock_guard lock(mutex_);
    records_.append(module);
    report_.ModuleDone(module, records_);
    if (options_.NextModules && !stopped_) report_.Waiting(module.Port);
}
