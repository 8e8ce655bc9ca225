// vc0706-cli: the camera link for scripts. Parses the command line, picks and
// opens the port, runs the commands in order until one fails, and says what
// each did: a line, or a JSON object, per command on standard output.

#include <QCoreApplication>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <variant>

#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "cli/camera_probe.h"
#include "cli/cli_arguments.h"
#include "cli/cli_link_observer.h"
#include "cli/command_runner.h"
#include "cli/default_port.h"
#include "cli/doctor.h"
#include "cli/program_output.h"
#include "cli/progress_line.h"
#include "cli/rate_choice.h"
#include "cli/standard_output.h"
#include "cli/test_command.h"
#include "platform/termination_signals.h"
#include "serial/port_list.h"

namespace {

// Standard output, unless a snapshot streams its picture there.
std::FILE* ResultStream(const TCliArguments& arguments) {
    const bool pictureOnOutput =
        std::any_of(arguments.Commands.begin(), arguments.Commands.end(), [](const TCliCommand& c) {
            return c.Kind == TCliCommandKind::Snapshot && NamesStandardOutput(c.OutputFile);
        });
    return pictureOnOutput ? stderr : stdout;
}

int ListPorts(bool json) {
    for (const TPortEntry& port : ListSerialPorts()) {
        if (json) {
            const TCommandResult entry =
                OkResult(QStringLiteral("port"), {},
                         {{QStringLiteral("port"), QStringLiteral("COM%1").arg(port.PortNo)},
                          {QStringLiteral("path"), port.DevicePath},
                          {QStringLiteral("description"), port.Description}});
            PrintTo(stdout, ResultJson(entry));
        } else {
            PrintTo(stdout, port.DisplayName().toUtf8());
        }
    }
    return ExitOk;
}

// The doctor's findings on standard output, a line or a JSON object each; its
// prompts to the person on standard error. Lines name the port when the run
// looks at several.
class TDoctorPrinter : public IDoctorReport {
  public:
    TDoctorPrinter(bool json, bool severalPorts) : json_(json), severalPorts_(severalPorts) {}

    void Line(const TDoctorLine& line) override {
        if (json_) {
            QJsonObject object = line.Figures;
            object.insert(QStringLiteral("name"), QStringLiteral("doctor"));
            object.insert(QStringLiteral("key"), line.Key);
            object.insert(QStringLiteral("level"), line.Level);
            object.insert(QStringLiteral("text"), line.Text);
            PrintTo(stdout, JsonLine(object, line.Port));
            return;
        }
        QString text = line.Key + QStringLiteral(": ") + line.Text;
        if (severalPorts_ && !line.Port.isEmpty()) text = line.Port + QStringLiteral(": ") + text;
        PrintTo(stdout, text.toUtf8());
    }
    void Prompt(const QString& text) override { WriteLine(stderr, text.toUtf8()); }

  private:
    bool json_;
    bool severalPorts_;
};

int RunDoctorCommand(const TCliArguments& arguments) {
    bool interrupted = false;
    const TTerminationSignals termination([&interrupted] { interrupted = true; });
    TDoctorOptions options;
    options.Port = arguments.Port;
    options.ListenSeconds = arguments.ListenSeconds;
    options.SerialNumber = arguments.SerialNumber;
    options.Verbose = arguments.Verbose;
    TDoctorPrinter printer(arguments.Json, arguments.Port.isEmpty());
    const TDoctorOutcome outcome = RunDoctor(options, printer, interrupted);
    if (interrupted) {
        SayError(QStringLiteral("interrupted"));
        return ExitInterrupted;
    }
    switch (outcome) {
        case TDoctorOutcome::Found:
            return ExitOk;
        case TDoctorOutcome::NotFound:
            return ExitCommandFailed;
        case TDoctorOutcome::NotOpened:
            return ExitPortNotOpened;
    }
    return ExitCommandFailed;
}

// The port could not be opened: the reason on standard error, and as the
// "open" object with --json.
int PortNotOpened(const TCliArguments& arguments, std::FILE* results, const QString& port,
                  const QString& reason) {
    SayError(reason);
    if (arguments.Json)
        PrintResult(results,
                    FailedResult(QStringLiteral("open"), reason, {{QStringLiteral("port"), port}}),
                    true);
    return ExitPortNotOpened;
}

int RunCommands(const TCliArguments& arguments) {
    std::FILE* const results = ResultStream(arguments);
    TProgressLine progress(results, !arguments.Json && TProgressLine::IsTerminal(results));
    TCliLinkObserver observer(arguments.Verbose, progress);
    Vc0706::TCameraLink link(observer);
    link.PollOnPackageNotices();
    link.SetSerialNumber(arguments.SerialNumber);
    // From here on a signal ends the run in order: the port is closed.
    std::atomic<bool> interrupted{false};
    const TTerminationSignals termination([&interrupted, &link] {
        interrupted = true;
        link.RequestCaptureStop();
    });
    TQzCommDevice& comm = link.Comm();
    Vc0706::SetPackageMode(comm);
    // A pinned rate is the only one tried.
    const QList<int> rates = arguments.BaudPinned ? QList<int>{arguments.Baud} : ProbeRates;

    QString port = arguments.Port;
    TRateSearch search;
    if (port.isEmpty()) {
        const TPortChoice choice =
            SearchDefaultPort(link, rates, [&interrupted] { return interrupted.load(); });
        if (interrupted) {
            SayError(QStringLiteral("interrupted"));
            return ExitInterrupted;
        }
        if (choice.Chosen < 0) {
            SayError(choice.Reason);
            if (arguments.Json)
                PrintResult(results, FailedResult(QStringLiteral("usage"), choice.Reason), true);
            return ExitUsage;
        }
        port = choice.Findings[choice.Chosen].Port.DevicePath;
        search = choice.Findings[choice.Chosen].Search;
        // The one rule of port names: COM<n>, a path, a link, a line of `ports`.
        comm.SetPortName(port);
    } else {
        comm.SetPortName(port);
        if (arguments.BaudPinned) {
            // Opened as it is, the first command's exchange the first one.
            const QString failed = OpenAtRate(link, arguments.Baud);
            if (!failed.isEmpty()) return PortNotOpened(arguments, results, port, failed);
        } else {
            search = FindRate(link, rates);
            const TRateProbe& last = search.Probes.back();
            if (last.Answer == TRateAnswer::NotOpened)
                return PortNotOpened(arguments, results, port, last.OpenError);
        }
        if (interrupted) {
            SayError(QStringLiteral("interrupted"));
            return ExitInterrupted;
        }
    }

    int baud = arguments.Baud;
    if (!search.Probes.isEmpty()) {
        baud = TakenRate(search);
        if (baud == 0) {
            // Nothing answered: the first command fails, naming the rates tried.
            const TCliCommand& first = arguments.Commands.front();
            const QString text =
                NoRateText(search) + QStringLiteral(" (vc0706-cli doctor tells why)");
            PrintResult(
                results,
                FailedResult(CommandName(first.Kind), text, {{QStringLiteral("port"), port}}),
                arguments.Json);
            return ExitCommandFailed;
        }
        const QString failed = StayOpenAtRate(link, baud);
        if (!failed.isEmpty()) return PortNotOpened(arguments, results, port, failed);
    }
    observer.CommandLogAdd(QStringLiteral("USING %1 AT %2 BAUD").arg(port).arg(baud));

    TCommandRunner runner(link, interrupted);
    runner.SetLine(port, baud, arguments.BaudPinned, !search.Probes.isEmpty());
    runner.SetResultSink([&](const TCommandResult& result) {
        progress.Clear();
        PrintResult(results, result, arguments.Json);
    });
    for (const TCliCommand& command : arguments.Commands) {
        if (interrupted) break;
        TCommandResult result = runner.Run(command);
        // A command the signal cut short counts as stopped, whatever failed in it.
        if (interrupted && !result.Ok) result.Interrupted = true;
        progress.Clear();
        for (const TCommandResult& notice : runner.TakeNotices())
            PrintResult(results, notice, arguments.Json, port);
        PrintResult(results, result, arguments.Json, port);
        if (result.Interrupted) return ExitInterrupted;
        if (!result.Ok) return ExitCommandFailed;
    }
    if (interrupted) {
        SayError(QStringLiteral("interrupted"));
        return ExitInterrupted;
    }
    return ExitOk;
}

int RunProgram(int argc, char* argv[]) {
    // The bytes as given, before anything reads them as text.
    QByteArrayList given;
    for (int i = 0; i < argc; ++i) given.append(QByteArray(argv[i]));
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vc0706-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VC0706_VERSION));

    const TCliArguments arguments = ParseCliArguments(given);
    switch (arguments.Action) {
        case TCliAction::Help:
            PutOut(stdout, CliHelpText().toUtf8());
            return ExitOk;
        case TCliAction::Version:
            PrintTo(stdout, QByteArrayLiteral("vc0706-cli " VC0706_VERSION));
            return ExitOk;
        case TCliAction::UsageError:
            // A parse that stopped early may not have reached the --json.
            SayUsageError(arguments.Error,
                          arguments.Json || given.mid(1).contains(QByteArrayLiteral("--json")),
                          arguments.Port);
            return ExitUsage;
        case TCliAction::ListPorts:
            return ListPorts(arguments.Json);
        case TCliAction::Doctor:
            return RunDoctorCommand(arguments);
        case TCliAction::ModuleTest:
            return RunModuleTestCommand(arguments);
        case TCliAction::Run:
            break;
    }
    return RunCommands(arguments);
}

}  // namespace

int main(int argc, char* argv[]) {
    const int status = RunProgram(argc, argv);
    return status == ExitOk && ResultLost() ? ExitCommandFailed : status;
}
