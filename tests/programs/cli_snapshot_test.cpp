// vc0706-cli's snapshot against vc0706-sim serving a known picture: the file
// is the served bytes, a broken download leaves the previous file, an empty
// frame buffer resumes the camera, the progress line shows only on a
// terminal, and Ctrl-C ends a command cleanly.

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/programs/file_checks.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"
#include "tests/support/named_case.h"

namespace {

using clitest::WriteFile;
using testsupport::PrintTo;

// Three whole chunks and a part of one; a real picture, since every download is checked.
QByteArray ServedPicture() { return testsupport::JpegOfSize(3 * 2048 + 356); }

const QByteArray PreviousPicture = QByteArrayLiteral("the previous picture");

QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliSnapshot : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid() && served_.isValid());
        picture_ = ServedPicture();
        ASSERT_TRUE(WriteFile(served_.filePath("served.jpg"), picture_));
    }

    bool StartSim(const QStringList& faults) {
        return sim_.Start(QStringList{"--image", served_.filePath("served.jpg")} + faults);
    }

    QStringList Files() const { return QDir(work_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir work_;
    QTemporaryDir served_;
    QByteArray picture_;
    testsupport::TSimProgram sim_;
};

TEST_F(CliSnapshot, WritesTheServedPictureByteForByte) {
    ASSERT_TRUE(StartSim({})) << sim_.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli(
        {"--port", sim_.Device(), "snapshot", "snapshot", "-o", "out.jpg"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QRegularExpression lines(QRegularExpression::anchoredPattern(
        R"(snapshot: ok 6500 bytes rimage\.jpg \d+\.\d s\nsnapshot: ok 6500 bytes out\.jpg \d+\.\d s\n)"));
    EXPECT_TRUE(lines.match(run.Out).hasMatch()) << run.Out.toStdString();
    EXPECT_EQ(Contents(work_.filePath("rimage.jpg")), picture_);
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), picture_);
    EXPECT_EQ(Files(), (QStringList{"out.jpg", "rimage.jpg"}));
}

TEST_F(CliSnapshot, HangUpMidDownloadLeavesThePreviousFile) {
    ASSERT_TRUE(StartSim({"--hang-up-after-bytes", "3000"})) << sim_.Output().toStdString();
    ASSERT_TRUE(WriteFile(work_.filePath("out.jpg"), PreviousPicture));
    const clitest::TCliRun run = clitest::RunCli(
        {"--port", sim_.Device(), "snapshot", "-o", "out.jpg", "check"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    const QRegularExpression line(QRegularExpression::anchoredPattern(
        R"(snapshot: failed read failed at 2048 \(the port closed\)\n)"));
    EXPECT_TRUE(line.match(run.Out).hasMatch()) << run.Out.toStdString();
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), PreviousPicture);
    EXPECT_EQ(Files(), QStringList{"out.jpg"});
}

// The camera restarts in the middle of a read: as after a power glitch (boot
// text only) and as after command 26 (its acknowledgement first).
struct TRestartCase {
    const char* Name;
    QString RestartAt;
    QString Stdout;  // a pattern for the whole of it
};

const TRestartCase RestartCases[] = {
    {"PowerGlitch", "3000",
     R"(snapshot: failed the camera restarted during the download \(at 2048\)\n)"},
    {"Acknowledged", "5000:ack",
     R"(snapshot: failed the camera restarted during the download \(at 4096\)\n)"},
    {"FirstByte", "0", R"(snapshot: failed the camera restarted during the download \(at 0\)\n)"},
};

class CliRestart : public CliSnapshot, public testing::WithParamInterface<TRestartCase> {};

TEST_P(CliRestart, AbandonsTheCaptureAndKeepsThePreviousFile) {
    const TRestartCase& c = GetParam();
    const QString log = work_.filePath("frames.log");
    ASSERT_TRUE(StartSim({"--log", log, "--restart-at", c.RestartAt}))
        << sim_.Output().toStdString();
    ASSERT_TRUE(WriteFile(work_.filePath("out.jpg"), PreviousPicture));
    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim_.Device(), "snapshot", "-o", "out.jpg"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(c.Stdout)).match(run.Out).hasMatch())
        << run.Out.toStdString();
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), PreviousPicture);
    EXPECT_EQ(Files(), (QStringList{"frames.log", "out.jpg"}));
    // The last frame the camera got is the resume (control 03).
    sim_.Stop();
    const QString received = QString::fromLatin1(Contents(log));
    EXPECT_TRUE(received.trimmed().endsWith("RX 56 00 36 01 03")) << received.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRestart, testing::ValuesIn(RestartCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A picture's own bytes may read as the reset's acknowledgement, in a chunk
// and at a chunk's end: they are data, not a restart.
TEST_F(CliSnapshot, AResetAcknowledgementInThePicturesDataIsNoRestart) {
    const QByteArray signs = QByteArray::fromHex("7600260000");
    // In the picture's comment, where any bytes may stand.
    QByteArray picture = picture_;
    picture.replace(100, signs.size(), signs);
    picture.replace(2048 - signs.size(), signs.size(), signs);  // the first chunk ends with them
    ASSERT_TRUE(WriteFile(served_.filePath("served.jpg"), picture));
    ASSERT_TRUE(StartSim({})) << sim_.Output().toStdString();
    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim_.Device(), "snapshot", "-o", "out.jpg"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), picture);
}

// An empty frame buffer fails the command in its own words and leaves the
// file alone; the camera is told to resume all the same, so the next run
// freezes a new frame (the simulator's next picture) instead of the empty one.
TEST_F(CliSnapshot, LengthZeroFailsAndResumesTheCamera) {
    const QString empty = served_.filePath("empty.jpg");
    const QString log = served_.filePath("frames.log");
    ASSERT_TRUE(WriteFile(empty, {}));
    ASSERT_TRUE(sim_.Start(
        {"--image", empty, "--next-image", served_.filePath("served.jpg"), "--log", log}))
        << sim_.Output().toStdString();
    ASSERT_TRUE(WriteFile(work_.filePath("out.jpg"), PreviousPicture));

    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim_.Device(), "snapshot", "-o", "out.jpg"}, work_.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("snapshot: failed the camera has no picture (length 0)\n"));
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), PreviousPicture);
    const QString received = QString::fromLatin1(Contents(log));
    EXPECT_TRUE(received.trimmed().endsWith("RX 56 00 36 01 03")) << received.toStdString();

    const clitest::TCliRun next =
        clitest::RunCli({"--port", sim_.Device(), "snapshot", "-o", "out.jpg"}, work_.path());
    ASSERT_TRUE(next.Finished);
    EXPECT_EQ(next.ExitCode, 0) << next.Out.toStdString() << next.Err.toStdString();
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), picture_);
}

// Standard output on a pseudo-terminal, as in a shell: the progress line,
// rewritten in place, then the result line on a cleared line.
TEST_F(CliSnapshot, ProgressLineOnlyOnATerminal) {
    ASSERT_TRUE(StartSim({})) << sim_.Output().toStdString();
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    QProcess cli;
    cli.setWorkingDirectory(work_.path());
    cli.setStandardOutputFile(QString::fromLocal8Bit(::ttyname(slave)));
    cli.start(QStringLiteral(VC0706_CLI_PROGRAM), {"--port", sim_.Device(), "snapshot"});
    ASSERT_TRUE(cli.waitForFinished(120'000));
    ::close(slave);
    QByteArray shown;
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) shown.append(buffer, n);
    ::close(master);

    EXPECT_EQ(cli.exitCode(), 0);
    EXPECT_TRUE(shown.contains("\r2048 of 6500 bytes  31%")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("\r6500 of 6500 bytes  100%")) << shown.toStdString();
    const QRegularExpression end(R"(\r\x1b\[Ksnapshot: ok 6500 bytes rimage\.jpg \d+\.\d s\r?\n$)");
    EXPECT_TRUE(end.match(QString::fromLatin1(shown)).hasMatch()) << shown.toStdString();
}

struct TInterruptCase {
    const char* Name;
    QStringList SimArguments;
    QStringList Commands;
    QString SentBeforeSignal;  // the frame whose sending the signal waits for
    QString Stdout;            // a pattern for the whole of it
    QString LastFrame;         // what the camera is left with
};

const TInterruptCase InterruptCases[] = {
    {"Motion",
     {"--motion-interval", "0"},
     {"--baud", "115200", "motion", "--count", "5", "check"},
     "SEND CMD: 56 00 37 01 01",
     R"(motion: stopped interrupted after 0 of 5 reports\n)",
     "RX 56 00 37 01 00"},
    {"Snapshot",
     {"--baud", "9600"},
     {"--baud", "9600", "snapshot", "-o", "out.jpg", "check"},
     "SEND CMD: 56 00 32",
     R"(snapshot: stopped read stopped at \d+\n)",
     "RX 56 00 36 01 03"},
};

class CliInterrupt : public CliSnapshot, public testing::WithParamInterface<TInterruptCase> {};

TEST_P(CliInterrupt, CtrlCEndsTheCommandAndTheRun) {
    const TInterruptCase& c = GetParam();
    const QString log = work_.filePath("frames.log");
    ASSERT_TRUE(StartSim(QStringList{"--log", log} + c.SimArguments))
        << sim_.Output().toStdString();
    ASSERT_TRUE(WriteFile(work_.filePath("out.jpg"), PreviousPicture));

    const clitest::TCliRun run =
        clitest::SignalCli(QStringList{"--verbose", "--port", sim_.Device()} + c.Commands,
                           work_.path(), c.SentBeforeSignal.toLatin1(), SIGINT);
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    ASSERT_TRUE(run.Err.contains(c.SentBeforeSignal)) << run.Err.toStdString();

    // A normal exit with 130 (a signal's death reads as -1).
    EXPECT_EQ(run.ExitCode, 130);
    const QString& out = run.Out;
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(c.Stdout)).match(out).hasMatch())
        << out.toStdString();
    EXPECT_EQ(Contents(work_.filePath("out.jpg")), PreviousPicture);
    EXPECT_EQ(Files(), (QStringList{"frames.log", "out.jpg"}));

    // The camera is left as found (detection off, the frame buffer running),
    // and the command after the interrupted one does not run.
    sim_.Stop();
    const QString received = QString::fromLatin1(Contents(log));
    EXPECT_TRUE(received.trimmed().endsWith(c.LastFrame)) << received.toStdString();
    EXPECT_FALSE(received.contains("RX 56 00 11 00")) << received.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliInterrupt, testing::ValuesIn(InterruptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
