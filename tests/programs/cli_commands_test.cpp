// Each command of vc0706-cli against vc0706-sim, both as processes: the
// result line, the exit status, and what reached the camera (the simulator's
// frame log).

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

struct TCommandCase {
    const char* Name;
    QStringList SimArguments;
    QStringList Commands;
    int ExitCode;
    QString Stdout;         // a pattern for the whole of it
    QString LogHas;         // a frame the camera must have received, when not empty
    QString LogLacks = {};  // a frame it must not have received, when not empty
};

const QString VersionReply = QStringLiteral("76 00 11 00 0B 56 43 30 37 30 33 20 31 2E 30 30");

const TCommandCase CommandCases[] = {
    {"Check", {}, {"check"}, 0, R"(check: ok VC0703 1\.00\n)", "56 00 11 00"},
    {"Reset", {}, {"reset"}, 0, R"(reset: ok\n)", "56 00 26 00"},
    // The next frame is frozen, not the current one.
    {"SnapshotOfTheNextFrame",
     {"--baud", "0"},
     {"--baud", "115200", "snapshot", "--next", "-o", "next.jpg"},
     0,
     R"(snapshot: ok \d+ bytes next\.jpg [0-9.]+ s\n)",
     "56 00 36 01 01",
     "56 00 36 01 00"},
    {"Resolution",
     {},
     {"resolution"},
     0,
     R"(resolution: ok 5 registers\n)",
     "56 00 31 06 01 02 12 16 20 01"},
    {"SendPrintsTheReply",
     {},
     {"send", "56 00 11 00"},
     0,
     "send: ok " + VersionReply + R"(\n)",
     {}},
    {"SendTokensInSeveralArguments",
     {},
     {"send", "56", "0", "0x11", "00", "check"},
     0,
     "send: ok " + VersionReply + R"(\ncheck: ok VC0703 1\.00\n)",
     {}},
    {"CommandsRunInOrder",
     {},
     {"check", "resolution", "reset"},
     0,
     R"(check: ok VC0703 1\.00\nresolution: ok 5 registers\nreset: ok\n)",
     {}},
    {"MotionCountsReports",
     {"--motion-interval", "300"},
     {"motion", "--count", "2"},
     0,
     R"(motion: ok 2 reports \d+\.\d s\n)",
     "56 00 37 01 00"},
    {"MotionTimeoutSwitchesDetectionOff",
     {"--motion-interval", "0"},
     {"motion", "--count", "3", "--timeout", "1"},
     1,
     R"(motion: failed timed out after \d+\.\d s: 0 of 3 reports\n)",
     "56 00 37 01 00"},
    // Less than a millisecond is still a limit, not none.
    {"MotionTimeoutBelowAMillisecond",
     {"--motion-interval", "0"},
     {"motion", "--count", "3", "--timeout", "0.0001"},
     1,
     R"(motion: failed timed out after \d+\.\d s: 0 of 3 reports\n)",
     "56 00 37 01 00"},
    // A camera that never answers the version request would fail the rate
    // search before the commands: the rate is pinned, and named.
    {"FirstFailureStopsTheRun",
     {"--no-reply", "11"},
     {"--baud", "115200", "check", "reset"},
     1,
     R"(check: failed no reply at 115200 baud\n)",
     "56 00 11 00",
     "56 00 26 00"},
    {"CheckWrongReply",
     {"--wrong-echo", "11"},
     {"check"},
     1,
     R"(check: failed wrong reply: 76 00 EE 00 0B\n)",
     {}},
    {"CheckShortReply",
     {"--cut-reply", "11:9"},
     {"check"},
     1,
     R"(check: failed short reply: 9 of 16 bytes\n)",
     {}},
    {"ResolutionNamesTheRefusedWrites",
     {"--no-reply", "31@2"},
     {"resolution"},
     1,
     R"(resolution: failed not written: 0x1A06 \(no reply\), 0x1A08 \(no reply\)\n)",
     "56 00 31 06 01 02 12 16 20 01"},
    // A settings exchange waits for the data its header announces.
    {"InfoShortReply",
     {"--cut-reply", "11:9"},
     {"--baud", "115200", "info"},
     1,
     R"(info: failed short reply: 9 of 16 bytes at 115200 baud\n)",
     {}},
    {"ColourNotReadBack",
     {"--wrong-echo", "3d"},
     {"--baud", "115200", "colour", "mono"},
     0,
     R"(colour: ok mono, not read back: wrong reply: 76 00 C2 00 02\n)",
     {}},
    // The version request to the new number decides, not the acknowledgement.
    {"IdWithAWrongAcknowledgement",
     {"--baud", "0", "--wrong-echo", "21"},
     {"--baud", "115200", "id", "7", "check"},
     0,
     R"(id: ok 7\ncheck: ok VC0703 1\.00\n)",
     "56 00 21 01 07",
     "56 07 21"},
    {"SendWithoutReply",
     {"--no-reply", "all"},
     {"--baud", "115200", "send", "56 00 11 00"},
     1,
     R"(send: failed no reply at 115200 baud\n)",
     {}},
};

class CliCommands : public testing::TestWithParam<TCommandCase> {};

TEST_P(CliCommands, ResultLineExitStatusAndFrames) {
    const TCommandCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start(QStringList{QStringLiteral("--log"), log} + c.SimArguments))
        << sim.Output().toStdString();

    const clitest::TCliRun run = clitest::RunCli(
        QStringList{QStringLiteral("--port"), sim.Device()} + c.Commands, dir.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
    const QRegularExpression whole(QRegularExpression::anchoredPattern(c.Stdout));
    EXPECT_TRUE(whole.match(run.Out).hasMatch()) << run.Out.toStdString();

    sim.Stop();
    QFile frames(log);
    ASSERT_TRUE(frames.open(QIODevice::ReadOnly));
    const QString received = QString::fromLatin1(frames.readAll());
    if (!c.LogHas.isEmpty()) {
        EXPECT_TRUE(received.contains(QStringLiteral("RX ") + c.LogHas)) << received.toStdString();
    }
    if (!c.LogLacks.isEmpty()) {
        EXPECT_FALSE(received.contains(QStringLiteral("RX ") + c.LogLacks))
            << received.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliCommands, testing::ValuesIn(CommandCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --json: one object per command, each parsing on its own, with the figures.
TEST(CliJson, OneObjectPerCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({})) << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"--json", "--port", sim.Device(), "check",
                                                  "snapshot", "-o", "j.jpg", "send", "56 00 11 00"},
                                                 dir.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.Out.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        ASSERT_TRUE(document.isObject());
        objects.append(document.object());
    }
    EXPECT_EQ(objects[0]["name"].toString(), "check");
    EXPECT_TRUE(objects[0]["ok"].toBool());
    EXPECT_EQ(objects[0]["version"].toString(), "VC0703 1.00");
    EXPECT_EQ(objects[1]["name"].toString(), "snapshot");
    EXPECT_TRUE(objects[1]["ok"].toBool());
    EXPECT_EQ(objects[1]["file"].toString(), "j.jpg");
    EXPECT_EQ(objects[1]["bytes"].toInteger(), QFileInfo(dir.filePath("j.jpg")).size());
    EXPECT_GT(objects[1]["seconds"].toDouble(), 0.0);
    EXPECT_EQ(objects[2]["reply"].toString(), VersionReply);
    EXPECT_EQ(objects[2]["sent"].toString(), "56 00 11 00");
}

TEST(CliJson, FailureCarriesTheReason) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--no-reply", "11"})) << sim.Output().toStdString();
    const clitest::TCliRun run =
        clitest::RunCli({"--json", "--baud", "115200", "--port", sim.Device(), "check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1);
    const QJsonObject object = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_EQ(object["name"].toString(), "check");
    EXPECT_FALSE(object["ok"].toBool(true));
    EXPECT_EQ(object["error"].toString(), "no reply at 115200 baud");
}

}  // namespace
