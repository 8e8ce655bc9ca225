/*
 * Runs the simulator as a child process and learns its device path from what it prints. Start must
 * succeed before Device means anything; the signalling methods do nothing once the process has
 * ended.
 */
#include "tests/support/common/sim_program.h"

#include <signal.h>

#include <QRegularExpression>
#include <utility>

namespace testsupport {

QString TSimProgram::BuiltProgram() { return QStringLiteral(VC0706_SIM_PROGRAM); }

TSimProgram::TSimProgram(QString program) : program_(std::move(program)) {}

TSimProgram::~TSimProgram() { Stop(); }

bool TSimProgram::Start(const QStringList& arguments) {
    process_.setProgram(program_);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) return false;
    // "VC0706 simulator on /dev/pts/3 (COM1004)"
    static const QRegularExpression Announce(QStringLiteral(" on (/\\S+)"));
    // Up to 150 waits of 100 ms, about 15 seconds; a simulator that exits early ends the loop
    // sooner.
    for (int i = 0; i < 150 && process_.state() == QProcess::Running; ++i) {
        process_.waitForReadyRead(100);
        said_ += process_.readAll();
        const QRegularExpressionMatch match = Announce.match(QString::fromLocal8Bit(said_));
        if (match.hasMatch()) {
            device_ = match.captured(1);
            return true;
        }
    }
    return false;
}

void TSimProgram::Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
}

void TSimProgram::PowerCycle() {
    // Without a running process processId() is 0, and kill with 0 would signal the test's own
    // process group.
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGUSR2);
}

void TSimProgram::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // Five seconds to obey SIGTERM, then SIGKILL; the last wait collects the killed process.
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(1000);
}

}  // namespace testsupport
