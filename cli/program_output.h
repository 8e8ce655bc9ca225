#pragma once
// What vc0706-cli says: results and lines on their stream, each write checked
// (a result that cannot be written makes a run that succeeded exit with 1),
// and its errors on standard error after its name.

#include <QByteArray>
#include <QString>
#include <cstdio>

#include "cli/command_result.h"

// The program's exit statuses.
enum TExitStatus {
    ExitOk = 0,
    ExitCommandFailed = 1,  // also: a step of test failed
    ExitUsage = 2,
    ExitPortNotOpened = 3,
    ExitInterrupted = 130,  // as a shell reports a run ended by Ctrl-C
};

// The text and a line break, handed on at once; a failed write is said once.
void PrintTo(std::FILE* stream, const QByteArray& text);
// The same without the line break (the help text ends in one).
void PutOut(std::FILE* stream, const QByteArray& text);
// A result's warnings on standard error, then its line or JSON object.
void PrintResult(std::FILE* stream, const TCommandResult& result, bool json,
                 const QString& port = {});
// A line as it is, unchecked (standard error's prompts); false when not taken.
bool WriteLine(std::FILE* stream, const QByteArray& text);
// "vc0706-cli: <text>" on standard error.
void SayError(const QString& text);
// A usage error: the message on standard error and, with --json, as an object.
void SayUsageError(const QString& error, bool json, const QString& port);
// Whether a result could not be written since the program started.
bool ResultLost();
