/*
 * Runs the simulator as a child process and learns its device path from what it prints. Start
 * returns true only once that path is known, so Device is meaningful after a successful Start; the
 * destructor calls Stop.
 */
#include "bench/support/sim_process.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

namespace bench {

QString TSimProcess::Program(const char* argv0) {
    const QByteArray fromEnv = qgetenv("VC0706_SIM");
    if (!fromEnv.isEmpty()) return QFileInfo(QString::fromLocal8Bit(fromEnv)).absoluteFilePath();
    const QString here = QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
    return QDir(here).filePath(QStringLiteral("../sim/vc0706-sim"));
}

TSimProcess::~TSimProcess() { Stop(); }

bool TSimProcess::Start(const QString& program, int baud) {
    process_.setProgram(program);
    process_.setArguments({QStringLiteral("--baud"), QString::number(baud)});
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    if (!process_.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot run %s\n", qPrintable(program));
        return false;
    }
    const QRegularExpression announce(QStringLiteral(" on (\\S+)"));
    QByteArray said;
    // Up to 100 waits of 100 ms give it about ten seconds; an early exit ends the loop sooner. The
    // collected output also serves the failure message.
    for (int i = 0; i < 100 && process_.state() == QProcess::Running; ++i) {
        process_.waitForReadyRead(100);
        said += process_.readAllStandardOutput();
        const auto match = announce.match(QString::fromLocal8Bit(said));
        if (match.hasMatch()) {
            device_ = match.captured(1);
            return true;
        }
    }
    std::fprintf(stderr, "the simulator did not start; it said: %s\n", said.constData());
    return false;
}

void TSimProcess::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // A child that ignores the polite request for five seconds is killed; the last wait lets
    // QProcess see it end.
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(1000);
}

}  // namespace bench
