/*
 * Takes one module from the opening of its port to its final record. Run finds the rate, has
 * TModuleSteps read the settings and do the planned steps, and ends with the restore, handing each
 * record to the sink as it is made. Stop works from other threads through two flags: stepsStopped_
 * stays set and skips what is left, while commandsStopped_ is cleared again for the restore unless
 * a second stop has come. Run resets neither at its start, so a stop before it still skips the
 * steps.
 */
#include "module_test/module_test_run.h"

#include <QElapsedTimer>
#include <functional>

#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "cli/camera_probe.h"
#include "cli/command_runner.h"
#include "cli/rate_choice.h"
#include "cli/setting_words.h"
#include "module_test/module_steps.h"

namespace {

// How often a held port is looked at for its going away.
constexpr uint32_t HoldPollMs = 100;

}  // namespace

TModuleTestRun::TModuleTestRun(const TTestPlan& plan, TModuleTestOptions options, IStepSink& sink)
    : plan_(plan), options_(std::move(options)), sink_(sink) {}

bool TModuleTestRun::Stop() {
    const std::lock_guard lock(stopMutex_);
    ++stops_;
    stepsStopped_ = true;
    commandsStopped_ = true;
    // Null until the camera has answered and again when Run is done. In between the link outlives
    // this call, because Run needs the same mutex before it lets the link go.
    if (auto* link = static_cast<Vc0706::TCameraLink*>(link_.load())) link->RequestCaptureStop();
    return testing_;
}

TModuleRecord TModuleTestRun::Run() {
    TModuleRecord record;
    record.Label = options_.Label;
    record.Port = options_.Port;
    record.Started = QDateTime::currentDateTimeUtc();
    // The durations come from this timer and not from the difference of Started and Ended, which a
    // change of the system clock would distort.
    QElapsedTimer whole;
    whole.start();
    // The order of these declarations matters: the link reports to the log and the log refers to
    // the record, and they are destroyed in reverse.
    TStepLog log(record, sink_);
    Vc0706::TCameraLink link(log);
    link.PollOnPackageNotices();
    link.SetSerialNumber(options_.SerialNumber);
    Vc0706::SetPackageMode(link.Comm());
    link.Comm().SetPortName(options_.Port);

    int baud = options_.Baud;
    if (baud > 0) {
        // A pinned rate is the only one tried. An empty text means that the port is open and the
        // test goes on.
        record.NotRun = OpenAtRate(link, baud);
    } else {
        const TRateSearch search = FindRate(link);
        // The last probe tells a port that did not open from a camera silent at every rate, so
        // this comes before the test of Found.
        if (search.Probes.back().Answer == TRateAnswer::NotOpened)
            record.NotRun = search.Probes.back().OpenError;
        else if (search.Found < 0)
            record.NotRun = NoRateText(search);
        else
            baud = search.Probes[search.Found].Baud;
    }
    // The sink hears ModuleDone on this path too, so it is told once for each Run.
    if (!record.NotRun.isEmpty()) {
        record.Seconds = whole.elapsed() / 1000.0;
        record.Ended = QDateTime::currentDateTimeUtc();
        sink_.ModuleDone(record);
        return record;
    }
    link_ = &link;
    // Set only now, so that Stop() returns false while the port is still being opened or probed.
    testing_ = true;

    TCommandRunner runner(link, commandsStopped_);
    runner.SetLine(options_.Port, baud, options_.Baud > 0, options_.Baud == 0);
    TModuleSteps steps(plan_, options_, runner, link, log, baud);
    // The answer is not needed here: steps keeps the reason, and Restore reports it.
    steps.ReadFound();
    // The log of this first info belongs to no step, so it is put in front of the first finished
    // step's.
    QStringList setupLog = log.Take();

    // Each step timed, its log taken, and its limit checked where the step does not itself.
    auto finish = [&](TStepRecord step, const QString& name, QElapsedTimer& timer, double limit) {
        step.Name = name;
        step.Seconds = timer.elapsed() / 1000.0;
        step.Ended = QDateTime::currentDateTimeUtc();
        step.CommandLog = setupLog + log.Take();
        setupLog.clear();
        // Only a pass is turned into a failure, so a failed step keeps its own reason. With a
        // limit of 5, a step of 5.20 s fails and one of exactly 5 passes.
        if (step.Outcome == TStepOutcome::Passed && limit > 0 && step.Seconds > limit) {
            step.Outcome = TStepOutcome::Failed;
            step.Text = QStringLiteral("took %1 s, more than the limit of %2 s")
                            .arg(step.Seconds, 0, 'f', 2)
                            .arg(limit);
        }
        // A failure that ends after a stop is marked as such, the restore's included.
        if (stepsStopped_ && step.Outcome == TStepOutcome::Failed &&
            !step.Text.startsWith(QLatin1String("interrupted")))
            step.Text = QStringLiteral("stopped: ") + step.Text;
        record.Steps.append(step);
        sink_.StepDone(record, record.Steps.back());
    };
    // The setup log is left alone here and goes to the next step that does run, at the latest the
    // restore.
    auto skipped = [&](const QString& name) {
        TStepRecord step;
        step.Name = name;
        step.Outcome = TStepOutcome::Skipped;
        step.Text = QStringLiteral("not run: the test was stopped");
        step.Ended = QDateTime::currentDateTimeUtc();
        record.Steps.append(step);
        sink_.StepDone(record, record.Steps.back());
    };

    auto run = [&](const QString& name, double limit, const std::function<TStepRecord()>& step) {
        if (stepsStopped_) return skipped(name);
        QElapsedTimer timer;
        timer.start();
        finish(step(), name, timer, limit);
    };
    for (const TPlanStep& planned : plan_.Steps) {
        // These two hold the limit against something other than the step's duration, and 0 turns
        // off the check in finish.
        const bool ownLimit = planned.Kind == TStepKind::Reset || planned.Kind == TStepKind::Motion;
        const double limit = ownLimit ? 0 : planned.LimitSeconds;
        if (planned.Kind != TStepKind::Pictures) {
            run(StepKindName(planned.Kind), limit, [&] { return steps.Run(planned); });
            continue;
        }
        // The limit holds for each size by itself: three sizes with a limit of 10 may take 30 s
        // together.
        for (const Vc0706::TPictureSize size : planned.Sizes)
            run(QStringLiteral("picture ") + SizeText(size), limit,
                [&] { return steps.Picture(size); });
    }

    {
        // A first stop still lets the module be put back.
        const std::lock_guard lock(stopMutex_);
        // Under the lock a second stop comes either before the count is read, and the flag stays
        // set, or after, and sets it again.
        if (stops_ < 2) commandsStopped_ = false;
    }
    QElapsedTimer timer;
    timer.start();
    finish(steps.Restore(), QStringLiteral("restore"), timer, 0);
    // Read after the restore, so a stop during it counts as well.
    record.Interrupted = stepsStopped_;
    record.Seconds = whole.elapsed() / 1000.0;
    record.Ended = QDateTime::currentDateTimeUtc();
    testing_ = false;
    sink_.ModuleDone(record);
    while (options_.HoldUntilGone && !stepsStopped_ && !link.DeviceGone() &&
           link.Comm().fGetActive())
        Vc0706::TCameraLink::PumpDelay(HoldPollMs);
    const std::lock_guard lock(stopMutex_);  // a Stop() under way is done with the link
    link_ = nullptr;
    return record;
}
