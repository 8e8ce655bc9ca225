// vc0706-cli finds the rate the camera answers at, and speaks to the serial
// number it is given: vc0706-sim at each rate modules come at, and at two
// serial numbers, both as processes.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

struct TRateCase {
    const char* Name;
    QStringList SimArguments;
    QStringList Before;  // a run of the command line first, when not empty
    QStringList Arguments;
    int ExitCode;
    QString Stdout;  // a pattern for the whole of it
};

const TRateCase RateCases[] = {
    {"At115200", {"--id", "0"}, {}, {"check"}, 0, R"(check: ok VC0703 1\.00\n)"},
    {"At38400",
     {"--baud", "38400"},
     {},
     {"check"},
     0,
     R"(check: ok VC0703 1\.00 \(38400 baud\)\n)"},
    {"At19200",
     {"--baud", "19200"},
     {},
     {"check"},
     0,
     R"(check: ok VC0703 1\.00 \(19200 baud\)\n)"},
    {"At9600", {"--baud", "9600"}, {}, {"check"}, 0, R"(check: ok VC0703 1\.00 \(9600 baud\)\n)"},
    // The camera switched to 57600 for this session by the rate command.
    {"At57600ReachedFrom38400",
     {"--baud", "38400"},
     {"--baud", "38400", "send", "56 00 24 03 01 1C 1C"},
     {"check"},
     0,
     R"(check: ok VC0703 1\.00 \(57600 baud\)\n)"},
    {"SerialNumber5", {"--id", "5"}, {}, {"--id", "5", "check"}, 0, R"(check: ok VC0703 1\.00\n)"},
    // Frames with another serial number get no answer at any rate.
    {"OtherSerialNumber",
     {"--id", "5"},
     {},
     {"check"},
     1,
     R"(check: failed no reply at 115200, 38400, 57600, 19200 or 9600 baud \(vc0706-cli doctor tells why\)\n)"},
    {"PinnedTooHigh",
     {"--baud", "38400"},
     {},
     {"--baud", "115200", "check"},
     1,
     R"(check: failed (no reply|wrong reply: [0-9A-F ]+|short reply: \d+ of 16 bytes) at 115200 baud\n)"},
    {"PinnedTooLow",
     {"--baud", "19200"},
     {},
     {"--baud", "9600", "snapshot"},
     1,
     R"(snapshot: failed .* at 9600 baud\n)"},
};

class CliRate : public testing::TestWithParam<TRateCase> {};

TEST_P(CliRate, CheckFindsOrNamesTheRate) {
    const TRateCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start(c.SimArguments)) << sim.Output().toStdString();
    const QStringList port{QStringLiteral("--port"), sim.Device()};
    if (!c.Before.isEmpty()) {
        const clitest::TCliRun before = clitest::RunCli(port + c.Before, dir.path());
        ASSERT_TRUE(before.Finished);
        ASSERT_EQ(before.ExitCode, 0) << before.Out.toStdString() << before.Err.toStdString();
    }
    const clitest::TCliRun run = clitest::RunCli(port + c.Arguments, dir.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err.toStdString();
    const QRegularExpression whole(QRegularExpression::anchoredPattern(c.Stdout));
    EXPECT_TRUE(whole.match(run.Out).hasMatch()) << run.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliRate, testing::ValuesIn(RateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The figures of --json, and what --verbose says of the search.
TEST(CliRateReport, JsonAndVerboseNameTheRateAndPort) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "38400"})) << sim.Output().toStdString();
    const clitest::TCliRun run =
        clitest::RunCli({"--json", "--verbose", "--port", sim.Device(), "check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_EQ(object["version"].toString(), "VC0703 1.00") << run.Out.toStdString();
    EXPECT_EQ(object["baud"].toInt(), 38400);
    EXPECT_EQ(object["port"].toString(), sim.Device());
    EXPECT_TRUE(run.Err.contains("PROBE AT 115200 BAUD\nSEND CMD: 56 00 11 00\n"))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("USING %1 AT 38400 BAUD\n").arg(sim.Device())))
        << run.Err.toStdString();
}

// A reset brings the camera back at its factory rate, not at the one it was
// switched to: the rate is found again, and the next command runs at it. A
// module that takes as long as real ones to boot (1.5 s) too: the reset waits
// for the end of its boot text at the rate it stores, not a fixed second.
struct TResetCase {
    const char* Name;
    QStringList BootArguments;
};

const TResetCase ResetCases[] = {
    {"QuickBoot", {}},
    {"SlowBoot", {"--boot-ms", "1500"}},
};

class CliResetRate : public testing::TestWithParam<TResetCase> {};

TEST_P(CliResetRate, AResetFindsTheRateAgain) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start(QStringList{"--baud", "115200", "--factory-baud", "38400"} +
                          GetParam().BootArguments))
        << sim.Output().toStdString();
    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim.Device(), "check", "reset", "check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("check: ok VC0703 1.00\nreset: ok (38400 baud)\n"
                                      "check: ok VC0703 1.00 (38400 baud)\n"));
}

INSTANTIATE_TEST_SUITE_P(CliRateReport, CliResetRate, testing::ValuesIn(ResetCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A picture of two chunks from a camera of serial number 5: its read
// replies (76 05 32 00 00) are taken.
TEST(CliRateReport, SnapshotAtAnotherSerialNumber) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray picture = testsupport::JpegOfSize(3000);
    QFile served(dir.filePath("served.jpg"));
    ASSERT_TRUE(served.open(QIODevice::WriteOnly) && served.write(picture) == picture.size());
    served.close();
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--id", "5", "--image", served.fileName()}))
        << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli(
        {"--id", "5", "--port", sim.Device(), "snapshot", "-o", "out.jpg"}, dir.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    QFile out(dir.filePath("out.jpg"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), picture);
}

}  // namespace
