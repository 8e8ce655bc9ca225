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
#include "cli/cli_arguments.h"
#include "cli/cli_link_observer.h"
#include "cli/command_runner.h"
#include "cli/default_port.h"
#include "cli/progress_line.h"
#include "cli/standard_output.h"
#include "platform/termination_signals.h"
#include "serial/port_list.h"

namespace {

enum TExitStatus {
    ExitOk = 0,
    ExitCommandFailed = 1,
    ExitUsage = 2,
    ExitPortNotOpened = 3,
    ExitInterrupted = 130,  // as a shell reports a run ended by Ctrl-C
};

void PrintTo(std::FILE* stream, const QByteArray& text) {
    std::fputs(text.constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void SayError(const QString& text) {
    PrintTo(stderr, QStringLiteral("vc0706-cli: ").toUtf8() + text.toUtf8());
}

void PrintResult(std::FILE* stream, const TCommandResult& result, bool json) {
    PrintTo(stream, json ? ResultJson(result) : ResultLine(result).toUtf8());
}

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
            const TCommandResult entry{
                QStringLiteral("port"),
                true,
                false,
                {},
                {{QStringLiteral("port"), QStringLiteral("COM%1").arg(port.PortNo)},
                 {QStringLiteral("path"), port.DevicePath},
                 {QStringLiteral("description"), port.Description}}};
            PrintTo(stdout, ResultJson(entry));
        } else {
            PrintTo(stdout, port.DisplayName().toUtf8());
        }
    }
    return ExitOk;
}

int RunCommands(const TCliArguments& arguments) {
    QString port = arguments.Port;
    if (port.isEmpty()) {
        const auto chosen = ChooseDefaultPort(ListSerialPorts());
        if (const auto* reason = std::get_if<QString>(&chosen)) {
            SayError(*reason);
            return ExitUsage;
        }
        port = std::get<TPortEntry>(chosen).DevicePath;
    }

    std::FILE* const results = ResultStream(arguments);
    TProgressLine progress(results, !arguments.Json && TProgressLine::IsTerminal(results));
    TCliLinkObserver observer(arguments.Verbose, progress);
    Vc0706::TCameraLink link(observer);
    link.PollOnPackageNotices();
    // From here on a signal ends the run in order: the port is closed.
    bool interrupted = false;
    const TTerminationSignals termination([&interrupted, &link] {
        interrupted = true;
        link.RequestCaptureStop();
    });
    TQzCommDevice& comm = link.Comm();
    // The one rule of port names: COM<n>, a path, a link, a line of `ports`.
    comm.SetPortName(port);
    comm.SetBaud(*BaudRateForValue(arguments.Baud));
    Vc0706::SetPackageMode(comm);
    try {
        comm.SetActive(true);
    } catch (const EQzCommError& error) {
        const QString reason = QString::fromUtf8(error.what());
        SayError(reason);
        if (arguments.Json)
            PrintResult(
                results,
                {QStringLiteral("open"), false, false, reason, {{QStringLiteral("port"), port}}},
                true);
        return ExitPortNotOpened;
    }

    TCommandRunner runner(link, interrupted);
    for (const TCliCommand& command : arguments.Commands) {
        if (interrupted) break;
        TCommandResult result = runner.Run(command);
        // A command the signal cut short counts as stopped, whatever failed in it.
        if (interrupted && !result.Ok) result.Interrupted = true;
        progress.Clear();
        PrintResult(results, result, arguments.Json);
        if (result.Interrupted) return ExitInterrupted;
        if (!result.Ok) return ExitCommandFailed;
    }
    if (interrupted) {
        SayError(QStringLiteral("interrupted"));
        return ExitInterrupted;
    }
    return ExitOk;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The bytes as given, before anything reads them as text.
    QByteArrayList given;
    for (int i = 0; i < argc; ++i) given.append(QByteArray(argv[i]));
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vc0706-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VC0706_VERSION));

    const TCliArguments arguments = ParseCliArguments(given);
    switch (arguments.Action) {
        case TCliAction::Help:
            std::fputs(CliHelpText().toUtf8().constData(), stdout);
            return ExitOk;
        case TCliAction::Version:
            PrintTo(stdout, QByteArrayLiteral("vc0706-cli " VC0706_VERSION));
            return ExitOk;
        case TCliAction::UsageError:
            SayError(arguments.Error + QStringLiteral(" (see vc0706-cli --help)"));
            return ExitUsage;
        case TCliAction::ListPorts:
            return ListPorts(arguments.Json);
        case TCliAction::Run:
            break;
    }
    return RunCommands(arguments);
}
