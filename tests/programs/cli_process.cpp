#include "tests/programs/cli_process.h"

#include <QProcess>

namespace clitest {

TCliRun RunCli(const QStringList& arguments, const QString& workDir) {
    QProcess process;
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(VC0706_CLI_PROGRAM), arguments);
    TCliRun run;
    run.Finished = process.waitForFinished(120'000);
    if (!run.Finished) process.kill();
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.OutBytes = process.readAllStandardOutput();
    run.Out = QString::fromUtf8(run.OutBytes);
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace clitest
