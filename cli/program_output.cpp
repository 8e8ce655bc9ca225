#include "cli/program_output.h"

#include <cerrno>
#include <cstring>

namespace {

// Turns true at the first result that could not be written.
bool Lost = false;

// Writes text and hands it on at once; false when the stream did not take it.
bool Write(std::FILE* stream, const QByteArray& text) {
    const bool put = std::fputs(text.constData(), stream) >= 0;
    return std::fflush(stream) == 0 && put;
}

}  // namespace

bool WriteLine(std::FILE* stream, const QByteArray& text) { return Write(stream, text + '\n'); }

void SayError(const QString& text) {
    WriteLine(stderr, QStringLiteral("vc0706-cli: ").toUtf8() + text.toUtf8());
}

// A failed write is said once on standard error, since a script reading the
// output would find nothing there.
void PutOut(std::FILE* stream, const QByteArray& text) {
    errno = 0;
    if (Write(stream, text) || Lost) return;
    const int error = errno;
    Lost = true;
    SayError(QStringLiteral("the result could not be written: ") +
             (error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                         : QStringLiteral("write error")));
}

void PrintTo(std::FILE* stream, const QByteArray& text) { PutOut(stream, text + '\n'); }

void PrintResult(std::FILE* stream, const TCommandResult& result, bool json, const QString& port) {
    for (const QString& warning : result.Warnings)
        SayError(result.Name + QStringLiteral(": ") + warning);
    PrintTo(stream, json ? ResultJson(result, port) : ResultText(result).toUtf8());
}

void SayUsageError(const QString& error, bool json, const QString& port) {
    SayError(error + QStringLiteral(" (see vc0706-cli --help)"));
    if (json) PrintResult(stdout, FailedResult(QStringLiteral("usage"), error), true, port);
}

bool ResultLost() { return Lost; }
