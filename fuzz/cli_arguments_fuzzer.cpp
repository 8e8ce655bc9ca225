// Arbitrary command lines through vc0706-cli's argument parser. The input is
// split on NUL bytes into the words after the program's name, each read as
// UTF-8 as the program's arguments are. Checks, besides crashes: the same
// words parse the same way again; there is an error text exactly when the
// line is refused; a line to run has commands, each with a name and its
// values in their ranges (a rate the port offers, a count of 1 or more, a
// file name, bytes to send, a listening time); "--verbose" in front changes nothing but the
// verbose flag; "check" after a line to run adds just that command.

#include <QList>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cli/cli_arguments.h"
#include "fuzz/fuzz_input.h"
#include "serial/qz_comm_device.h"

namespace {

using fuzzsupport::Check;

bool SameCommand(const TCliCommand& a, const TCliCommand& b) {
    // The time limit compares by its bits, so that a nan equals itself.
    return a.Kind == b.Kind && a.OutputFile == b.OutputFile && a.Count == b.Count &&
           std::memcmp(&a.TimeoutSeconds, &b.TimeoutSeconds, sizeof(double)) == 0 &&
           a.HexLine == b.HexLine;
}

bool SameCommands(const QList<TCliCommand>& a, const QList<TCliCommand>& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameCommand(a[i], b[i])) return false;
    return true;
}

bool Same(const TCliArguments& a, const TCliArguments& b) {
    return a.Action == b.Action && a.Port == b.Port && a.Baud == b.Baud &&
           a.BaudPinned == b.BaudPinned && a.SerialNumber == b.SerialNumber &&
           std::memcmp(&a.ListenSeconds, &b.ListenSeconds, sizeof(double)) == 0 &&
           a.Verbose == b.Verbose && a.Json == b.Json && SameCommands(a.Commands, b.Commands) &&
           a.Error == b.Error;
}

void CheckCommand(const TCliCommand& command) {
    Check(!CommandName(command.Kind).isEmpty());
    switch (command.Kind) {
        case TCliCommandKind::Snapshot:
            Check(!command.OutputFile.isEmpty());
            break;
        case TCliCommandKind::Motion:
            Check(command.Count >= 1);
            // A time limit must be finite and, in milliseconds, fit the
            // 32-bit count the motion command waits with.
            Check(std::isfinite(command.TimeoutSeconds) && command.TimeoutSeconds >= 0 &&
                  command.TimeoutSeconds * 1000 <= std::numeric_limits<uint32_t>::max());
            break;
        case TCliCommandKind::Send:
            Check(!command.HexLine.trimmed().isEmpty());
            break;
        default:
            break;
    }
}

void CheckResult(const TCliArguments& result) {
    Check(result.Error.isEmpty() == (result.Action != TCliAction::UsageError));
    if (result.Action == TCliAction::Run) {
        Check(!result.Commands.isEmpty());
        for (const TCliCommand& command : result.Commands) CheckCommand(command);
    }
    if (result.Action == TCliAction::ListPorts || result.Action == TCliAction::Doctor)
        Check(result.Commands.isEmpty());
    // The doctor listens for a while at each rate, or not at all.
    if (result.Action == TCliAction::Doctor)
        Check(result.ListenSeconds == 0 ||
              (result.ListenSeconds > 0 && result.ListenSeconds <= MaxListenSeconds));
    if (result.Action == TCliAction::Run || result.Action == TCliAction::ListPorts ||
        result.Action == TCliAction::Doctor)
        Check(BaudRateForValue(result.Baud).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    QStringList words{QStringLiteral("vc0706-cli")};
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (i < size || i > start)
                words.append(QString::fromUtf8(text + start, qsizetype(i - start)));
            start = i + 1;
        }
    }

    const TCliArguments result = ParseCliArguments(words);
    CheckResult(result);
    Check(Same(ParseCliArguments(words), result));

    QStringList verbose = words;
    verbose.insert(1, QStringLiteral("--verbose"));
    TCliArguments expected = result;
    expected.Verbose = true;
    Check(Same(ParseCliArguments(verbose), expected));

    if (result.Action == TCliAction::Run) {
        QStringList more = words;
        more.append(QStringLiteral("check"));
        expected = result;
        TCliCommand check;
        check.Kind = TCliCommandKind::Check;
        expected.Commands.append(check);
        Check(Same(ParseCliArguments(more), expected));
    }
    return 0;
}
