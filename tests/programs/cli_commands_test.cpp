// Each command of vc0706-cli against vc0706-sim, both as processes: the
// result line, the exit status, and what reached the camera (the simulator's
// frame log).

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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
    // A reply in the module's shape with a status other than 0 is a refusal.
    {"SendNamesTheStatusOfARefusal",
     {"--baud", "0"},
     {"send", "56 00 99 00"},
     1,
     R"(send: failed status 01 \(not received\) in reply 76 00 99 01 00\n)",
     "56 00 99 00"},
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

// --json: one object per command, a line each, with the figures, the port
// and the time it was made.
TEST(CliJson, OneObjectPerCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "0"})) << sim.Output().toStdString();
    const QDateTime from = QDateTime::currentDateTimeUtc();
    const clitest::TCliRun run = clitest::RunCli({"--json", "--port", sim.Device(), "check",
                                                  "snapshot", "-o", "j.jpg", "send", "56 00 11 00"},
                                                 dir.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QList<QJsonObject> objects =
        clitest::JsonLines(run.Out, from, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(objects.size(), 3) << run.Out.toStdString();
    for (const QJsonObject& object : objects) EXPECT_EQ(object["port"].toString(), sim.Device());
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

// A usage error with --json is an object too, wherever the --json stands;
// the message still goes to standard error.
struct TUsageCase {
    const char* Name;
    QStringList Arguments;
    QString Error;
    QJsonValue Port;
};

const TUsageCase UsageCases[] = {
    {"UnknownCommand", {"--json", "chek"}, "unknown command 'chek'", QJsonValue()},
    {"JsonAfterTheError",
     {"--port", "/dev/ttyUSB7", "chek", "--json"},
     "unknown command 'chek'",
     "/dev/ttyUSB7"},
    {"BadValue",
     {"check", "--baud", "7", "--json"},
     "--baud 7 is not a rate the port offers",
     QJsonValue()},
};

class CliUsageJson : public testing::TestWithParam<TUsageCase> {};

TEST_P(CliUsageJson, IsAnObjectOnStandardOutput) {
    const TUsageCase& c = GetParam();
    const QDateTime from = QDateTime::currentDateTimeUtc();
    const clitest::TCliRun run = clitest::RunCli(c.Arguments);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Err, "vc0706-cli: " + c.Error + " (see vc0706-cli --help)\n");
    const QList<QJsonObject> objects =
        clitest::JsonLines(run.Out, from, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(objects.size(), 1) << run.Out.toStdString();
    EXPECT_EQ(objects[0]["name"].toString(), "usage");
    EXPECT_EQ(objects[0]["ok"], QJsonValue(false));
    EXPECT_EQ(objects[0]["error"].toString(), c.Error);
    EXPECT_EQ(objects[0]["port"], c.Port);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUsageJson, testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Tokens of a send line that are not a byte in hexadecimal: each is named on
// standard error and in "warnings", and sent as the monitor's rule makes it.
struct TBadToken {
    const char* Token;
    const char* Warning;
};

const TBadToken BadTokens[] = {
    {"156", R"("156" is not a byte (00 to FF); sent as 56)"},
    {"OO", R"("OO" is not hexadecimal; sent as 00)"},
    {"-EF", R"("-EF" is not a byte (00 to FF); sent as 11)"},
    {"0G", R"("0G" is not hexadecimal after "0"; sent as 00)"},
};

TEST(CliSend, WarnsOfEachTokenThatIsNoByte) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "0"})) << sim.Output().toStdString();
    QStringList arguments{"--json", "--port", sim.Device(), "send"};
    QString warned;
    QJsonArray warnings;
    for (const TBadToken& bad : BadTokens) {
        arguments.append(bad.Token);
        warned += QStringLiteral("vc0706-cli: send: %1\n").arg(bad.Warning);
        warnings.append(bad.Warning);
    }
    const clitest::TCliRun run = clitest::RunCli(arguments);
    ASSERT_TRUE(run.Finished);
    // The bytes are the version request, which the camera answers.
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Err, warned);
    const QJsonObject object = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_EQ(object["sent"].toString(), "56 00 11 00");
    EXPECT_EQ(object["reply"].toString(), VersionReply);
    EXPECT_EQ(object["warnings"].toArray(), warnings);

    // Good tokens, in every form the rule takes, give none.
    const clitest::TCliRun good =
        clitest::RunCli({"--port", sim.Device(), "send", "56", "0", "0x11", "+00"});
    EXPECT_EQ(good.ExitCode, 0) << good.Err.toStdString();
    EXPECT_EQ(good.Err, "");
    EXPECT_EQ(good.Out, "send: ok " + VersionReply + "\n");
}

// A result that cannot be written fails the run, said once on standard error.
struct TLostOutputCase {
    const char* Name;
    QStringList Arguments;  // after --port
};

const TLostOutputCase LostOutputCases[] = {
    {"Line", {"check"}},
    {"JsonObjects", {"--json", "check", "send", "56 00 11 00"}},
    {"PortList", {"ports"}},
    {"ModuleTest", {"test", "--plan", VC0706_SOURCE_DIR "/tests/module_test/version_plan.json"}},
};

class CliLostOutput : public testing::TestWithParam<TLostOutputCase> {};

TEST_P(CliLostOutput, ExitsWithOne) {
    const TLostOutputCase& c = GetParam();
    // The simulator's port is listed, so that ports prints a line too.
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "0"})) << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCliInto(
        QStringList{QStringLiteral("--port"), sim.Device()} + c.Arguments, "/dev/full");
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1);
    // Once, with the system's reason (in the words of the locale).
    EXPECT_TRUE(run.Err.startsWith("vc0706-cli: the result could not be written: "))
        << run.Err.toStdString();
    EXPECT_EQ(run.Err.count(QLatin1Char('\n')), 1) << run.Err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliLostOutput, testing::ValuesIn(LostOutputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
