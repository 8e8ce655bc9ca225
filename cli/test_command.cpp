/*
 * Runs the module test bench for one command line and turns its outcome into an exit status. The
 * plan is settled first, then the ports, then the report directory, and the usage status is
 * returned as soon as one of them cannot be used, so the bench does not start until they stand.
 * The bench then calls the printer back as it works. The printer remembers whether a report file
 * could not be written, and that counts in the final status beside the modules' own results.
 */
#include "cli/test_command.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <variant>

#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "cli/camera_probe.h"
#include "cli/cli_link_observer.h"
#include "cli/command_result.h"
#include "cli/default_port.h"
#include "cli/program_output.h"
#include "cli/progress_line.h"
#include "module_test/bench_run.h"
#include "module_test/junit_report.h"
#include "module_test/report_directory.h"
#include "module_test/step_json.h"
#include "module_test/step_text.h"
#include "module_test/test_plan.h"
#include "platform/termination_signals.h"
#include "serial/port_list.h"

namespace {

// The lines (or JSON objects) as the bench reports, and the files written
// as each module ends; called one at a time.
class TTestPrinter : public IBenchReport {
  public:
    // A series of modules on one port gets the same labelled lines as several ports do, because
    // there too the output of more than one module can follow in one stream.
    TTestPrinter(const TCliArguments& arguments, bool severalPorts)
        : arguments_(arguments), severalPorts_(severalPorts || arguments.Test.Next) {}

    void StepDone(const TModuleRecord& module, const TStepRecord& step) override {
        if (arguments_.Json)
            PrintTo(stdout, JsonLine(StepJson(module, step), module.Port));
        else
            PrintTo(stdout, StepLine(module, step, severalPorts_).toUtf8());
    }
    void LogLine(const TModuleRecord& module, const QString& line) override {
        if (arguments_.Verbose)
            WriteLine(stderr,
                      (severalPorts_ ? module.Label + QStringLiteral(": ") + line : line).toUtf8());
    }
    // The module's own report covers this module alone, while the JUnit file is built from the
    // whole list handed in: after the third module it is written with three.
    void ModuleDone(const TModuleRecord& module, const QList<TModuleRecord>& tested) override {
        if (arguments_.Json)
            PrintTo(stdout, JsonLine(ModuleSummaryJson(module), module.Port));
        else
            PrintTo(stdout, ModuleSummaryLine(module, severalPorts_).toUtf8());
        if (!arguments_.Test.ReportDirectory.isEmpty()) {
            const QString failed =
                WriteModuleReport(QFile::decodeName(arguments_.Test.ReportDirectory), module);
            // An empty string means the files were written. A failure is told and remembered but
            // does not stop the bench, so later modules are still tested.
            if (!failed.isEmpty()) FileFault(failed);
        }
        // The whole report again, for all modules so far.
        if (!arguments_.Test.JunitFile.isEmpty()) {
            const QString failed =
                SaveWholeFile(QFile::decodeName(arguments_.Test.JunitFile), JunitReport(tested));
            if (!failed.isEmpty()) FileFault(QStringLiteral("the JUnit report ") + failed);
        }
    }
    void Waiting(const QString& port) override {
        if (!arguments_.Json)
            WriteLine(stderr, QStringLiteral("waiting for the next module on %1 (Ctrl-C ends)")
                                  .arg(port)
                                  .toUtf8());
    }

    bool FilesFailed() const { return filesFailed_; }

  private:
    // The flag is not cleared again: one failed write makes the exit status 1 even if later writes
    // work and every module passes.
    void FileFault(const QString& text) {
        filesFailed_ = true;
        SayError(text);
    }

    // Held by reference, so the arguments must outlive the printer.
    const TCliArguments& arguments_;
    bool severalPorts_;
    bool filesFailed_ = false;
};

// No --port: the one listed port where a camera answers, as for the other commands.
QStringList DefaultPort(const TCliArguments& arguments, QString& reason) {
    // The observer is given the progress line and the link the observer, so they are built in this
    // order and taken down in reverse, the link first.
    TProgressLine progress(stderr, false);
    TCliLinkObserver observer(arguments.Verbose, progress);
    Vc0706::TCameraLink link(observer);
    link.PollOnPackageNotices();
    link.SetSerialNumber(arguments.SerialNumber);
    Vc0706::SetPackageMode(link.Comm());
    const QList<int> rates = arguments.BaudPinned ? QList<int>{arguments.Baud} : ProbeRates;
    const TPortChoice choice = SearchDefaultPort(link, rates, [] { return false; });
    // Chosen is an index into Findings, negative when no port was settled on. The caller then sees
    // an empty list and finds the cause in reason.
    if (choice.Chosen < 0) {
        reason = choice.Reason;
        return {};
    }
    return {choice.Findings[choice.Chosen].Port.DevicePath};
}

}  // namespace

int RunModuleTestCommand(const TCliArguments& arguments) {
    const TModuleTestArguments& test = arguments.Test;
    TTestPlan plan = BuiltInPlan();
    if (!test.PlanFile.isEmpty()) {
        QFile file(QFile::decodeName(test.PlanFile));
        if (!file.open(QIODevice::ReadOnly)) {
            SayUsageError(
                QStringLiteral("test --plan %1: %2").arg(file.fileName(), file.errorString()),
                arguments.Json, arguments.Port);
            return ExitUsage;
        }
        // The result holds either an error text or a plan. The text is looked for first, so
        // std::get below is reached with a plan in it, and the built-in plan is replaced just in
        // that case.
        auto read = ReadTestPlan(file.readAll());
        if (const QString* error = std::get_if<QString>(&read)) {
            SayUsageError(QStringLiteral("test --plan %1: %2").arg(file.fileName(), *error),
                          arguments.Json, arguments.Port);
            return ExitUsage;
        }
        plan = std::get<TTestPlan>(read);
    }

    TBenchOptions options;
    options.Label = test.Label;
    options.NextModules = test.Next;
    options.Baud = arguments.BaudPinned ? arguments.Baud : 0;
    options.SerialNumber = arguments.SerialNumber;
    options.ReportDirectory = QFile::decodeName(test.ReportDirectory);
    // This comes before any named ports. An empty port list is no usage error here: the bench runs
    // and the lack of modules is reported afterwards with status 1.
    if (test.AllPorts) {
        for (const TPortEntry& entry : ListSerialPorts()) options.Ports.append(entry.DevicePath);
        options.OnlyAnswering = true;
    } else if (!arguments.Ports.isEmpty()) {
        options.Ports = arguments.Ports;
    } else {
        QString reason;
        // The link used for the search is local to DefaultPort, so it is gone before the bench
        // runs on the same port.
        options.Ports = DefaultPort(arguments, reason);
        if (options.Ports.isEmpty()) {
            SayError(reason);
            return ExitUsage;
        }
    }
    // mkpath also succeeds when the directory exists. Doing it before the run means a bad path is
    // found before a module is tested.
    if (!options.ReportDirectory.isEmpty() && !QDir().mkpath(options.ReportDirectory)) {
        SayError(QStringLiteral("test --report %1: the directory cannot be made")
                     .arg(options.ReportDirectory));
        return ExitUsage;
    }

    TTestPrinter printer(arguments, options.Ports.size() > 1);
    TBench bench(plan, options, printer);
    int signalsSeen = 0;
    // Declared after the bench it refers to, so it is destroyed before it. The message appears for
    // the first signal that Stop() accepts; signals for which it returns false are not counted.
    const TTerminationSignals termination([&] {
        if (bench.Stop() && ++signalsSeen == 1)
            SayError(
                QStringLiteral("stopping after the step under way; the module is put back "
                               "(Ctrl-C again stops at once)"));
    });
    const QList<TModuleRecord> modules = bench.Run();

    if (test.AllPorts && modules.isEmpty()) {
        SayError(QStringLiteral("no camera answers on a listed port"));
        return ExitCommandFailed;
    }
    if (!arguments.Json && modules.size() > 1) PrintTo(stdout, SummaryTable(modules).toUtf8());
    // A stop while waiting for the next module is the way a series ends.
    const bool cutShort = std::any_of(modules.begin(), modules.end(),
                                      [](const TModuleRecord& m) { return m.Interrupted; });
    // An interrupted module outranks a failed one: with one of each the status is 130, not 1.
    if (cutShort) return ExitInterrupted;
    const bool passed = std::all_of(modules.begin(), modules.end(),
                                    [](const TModuleRecord& m) { return m.Passed(); });
    return passed && !printer.FilesFailed() ? ExitOk : ExitCommandFailed;
}
