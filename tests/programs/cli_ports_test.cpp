// vc0706-cli's port list and its choice of port: the simulator listed as the
// dialog lists it, the default port rule, and a port that cannot be opened.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <variant>

#include "cli/default_port.h"
#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

TEST(CliPorts, ListsTheSimulatorAsTheDialogDoes) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({})) << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"ports"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString ptsNumber = sim.Device().section(QLatin1Char('/'), -1);
    const QString line = QStringLiteral("COM%1  %2  pseudo-terminal of vc0706-sim (pid %3)")
                             .arg(1001 + ptsNumber.toInt())
                             .arg(sim.Device())
                             .arg(sim.Pid());
    EXPECT_TRUE(run.Out.split(QLatin1Char('\n')).contains(line)) << run.Out.toStdString();

    const clitest::TCliRun json = clitest::RunCli({"--json", "ports"});
    EXPECT_TRUE(json.Out.contains(QStringLiteral("\"path\":\"%1\"").arg(sim.Device())))
        << json.Out.toStdString();
}

// Two simulators: there is no one port to take, so the run stops before
// opening any, naming both.
TEST(CliPorts, SeveralPortsNeedAPortOption) {
    testsupport::TSimProgram first;
    testsupport::TSimProgram second;
    ASSERT_TRUE(first.Start({})) << first.Output().toStdString();
    ASSERT_TRUE(second.Start({})) << second.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, QString());
    EXPECT_TRUE(run.Err.contains(QStringLiteral("serial ports are listed: name one with --port")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("  ") + first.Device() + QStringLiteral("  ")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("  ") + second.Device() + QStringLiteral("  ")));
}

struct TOpenCase {
    const char* Name;
    QStringList Arguments;
    QString Stderr;
    QString Stdout;
};

const TOpenCase OpenCases[] = {
    {"NoSuchPath",
     {"--port", "/dev/no-such-port", "check"},
     "vc0706-cli: cannot open /dev/no-such-port: the port does not exist\n",
     ""},
    {"NoSuchNumberAsJson",
     {"--json", "--port", "COM1999", "check"},
     "vc0706-cli: cannot open COM1999 (/dev/pts/998): the port does not exist\n",
     R"({"error":"cannot open COM1999 (/dev/pts/998): the port does not exist","name":"open","ok":false,"port":"COM1999"})"
     "\n"},
};

class CliOpenFailure : public testing::TestWithParam<TOpenCase> {};

TEST_P(CliOpenFailure, ExitsWithThree) {
    const TOpenCase& c = GetParam();
    const clitest::TCliRun run = clitest::RunCli(c.Arguments);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Err, c.Stderr);
    EXPECT_EQ(run.Out, c.Stdout);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliOpenFailure, testing::ValuesIn(OpenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The rule itself, on lists this machine may not have: exactly one port is
// taken; none or several are refused, the candidates named.
TEST(DefaultPort, OnlyASinglePortIsTaken) {
    const TPortEntry adapter{101, QStringLiteral("/dev/ttyUSB0"),
                             QStringLiteral("FT232R USB UART")};
    const TPortEntry builtIn{1, QStringLiteral("/dev/ttyS0"), {}};

    const auto single = ChooseDefaultPort({adapter});
    ASSERT_TRUE(std::holds_alternative<TPortEntry>(single));
    EXPECT_EQ(std::get<TPortEntry>(single).DevicePath, adapter.DevicePath);

    const auto none = ChooseDefaultPort({});
    ASSERT_TRUE(std::holds_alternative<QString>(none));
    EXPECT_TRUE(std::get<QString>(none).startsWith(QStringLiteral("no serial port is listed")));

    const auto two = ChooseDefaultPort({builtIn, adapter});
    ASSERT_TRUE(std::holds_alternative<QString>(two));
    EXPECT_EQ(std::get<QString>(two),
              QStringLiteral("2 serial ports are listed: name one with --port\n"
                             "  COM1  /dev/ttyS0\n"
                             "  COM101  /dev/ttyUSB0  FT232R USB UART"));
}

}  // namespace
