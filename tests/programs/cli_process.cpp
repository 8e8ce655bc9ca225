/*
 * Runs the command line program as a child process and checks what it printed. The four runners
 * differ in how they set up a QProcess (environment, output file, raw argument bytes, a signal
 * partway), then all end in Finish, which waits, collects both outputs and fills a TCliRun. No
 * state outlives a call. JsonLines and Matches work on the collected text alone and report through
 * gtest or a bool.
 */
#include "tests/programs/cli_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <vector>

namespace clitest {

namespace {

// saidBefore is standard error the caller has already drained from the process; it goes in front
// of the rest so that Err reads as one text. An end by a crash or an uncaught signal gives the
// exit code -1.
TCliRun Finish(QProcess& process, const QByteArray& saidBefore = {}) {
    TCliRun run;
    run.Finished = process.waitForFinished(120'000);
    if (!run.Finished) process.kill();
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.OutBytes = process.readAllStandardOutput();
    run.Out = QString::fromUtf8(run.OutBytes);
    run.Err = QString::fromUtf8(saidBefore + process.readAllStandardError());
    return run;
}

}  // namespace

TCliRun SignalCli(const QStringList& arguments, const QString& workDir, const QByteArray& mark,
                  int signal) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(QStringLiteral(VC0706_CLI_PROGRAM), arguments);
    QByteArray said;
    // At most 600 waits of 100 ms make up the minute. said grows across passes, so a mark split
    // between two reads is still found.
    for (int i = 0; i < 600 && !said.contains(mark); ++i) {
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
    }
    if (!said.contains(mark)) {
        process.kill();
        process.waitForFinished(10'000);
        TCliRun run = Finish(process, said);
        run.Finished = false;
        return run;
    }
    ::kill(static_cast<pid_t>(process.processId()), signal);
    return Finish(process, said);
}

TCliRun RunCli(const QStringList& arguments, const QString& workDir,
               const QStringList& environment) {
    QProcess process;
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    if (!environment.isEmpty()) {
        // The set given to the process replaces the inherited one, so it starts as a copy of this
        // process's own.
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        // Only the first = splits an entry: A=b=c sets A to b=c.
        for (const QString& entry : environment)
            variables.insert(entry.section(QLatin1Char('='), 0, 0),
                             entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(variables);
    }
    process.start(QStringLiteral(VC0706_CLI_PROGRAM), arguments);
    return Finish(process);
}

TCliRun RunCliInto(const QStringList& arguments, const QString& outputFile) {
    QProcess process;
    process.setStandardOutputFile(outputFile);
    process.start(QStringLiteral(VC0706_CLI_PROGRAM), arguments);
    return Finish(process);
}

TCliRun RunCliBytes(const QByteArrayList& arguments, const QString& workDir) {
    QByteArrayList words{QByteArrayLiteral(VC0706_CLI_PROGRAM)};
    words += arguments;
    std::vector<char*> argv;
    // argv points into the buffers of words, so words must stay unchanged and alive until the
    // child has started.
    for (QByteArray& word : words) argv.push_back(word.data());
    // execv finds the end of the arguments by this null.
    argv.push_back(nullptr);
    QProcess process;
    if (!workDir.isEmpty()) process.setWorkingDirectory(workDir);
    // The child execs the program itself, once QProcess has set up its
    // descriptors and directory, with the bytes as they are.
    process.setChildProcessModifier([&argv] {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    });
    // The modifier's execv takes over the child before QProcess would run the program, so the
    // empty argument list here is never used.
    process.start(QStringLiteral(VC0706_CLI_PROGRAM), {});
    return Finish(process);
}

QList<QJsonObject> JsonLines(const QString& out, const QDateTime& from, const QDateTime& to) {
    // Qt::ISODateWithMs also parses times without a fraction, so the three digits and the Z are
    // checked on the text.
    static const QRegularExpression Milliseconds(QStringLiteral(R"(:\d\d\.\d{3}Z$)"));
    QList<QJsonObject> objects;
    QDateTime previous = from;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        const QJsonObject object = document.object();
        EXPECT_TRUE(object.contains(QStringLiteral("port"))) << line.toStdString();
        const QString time = object.value(QStringLiteral("time")).toString();
        const QDateTime at = QDateTime::fromString(time, Qt::ISODateWithMs);
        EXPECT_TRUE(at.isValid() && at.timeSpec() == Qt::UTC && Milliseconds.match(time).hasMatch())
            << line.toStdString();
        EXPECT_TRUE(at >= previous && at <= to) << line.toStdString();
        // A time that can't be parsed leaves the bound as it was, so later lines are still
        // compared with the last valid one. Equal times pass.
        if (at.isValid()) previous = at;
        objects.append(object);
    }
    return objects;
}

bool Matches(const QString& pattern, const QString& text) {
    // anchoredPattern groups the pattern before anchoring it, so a|b matches a or b but not ab.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

}  // namespace clitest
