// vc0706-cli's port list and its choice of port: the simulator listed as the
// dialog lists it, the default port rule, and a port that cannot be opened.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>

#include "cli/default_port.h"
#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// Runs the port list twice against one live simulator, as plain text and as JSON, and looks for
// that simulator's entry in each.
TEST(CliPorts, ListsTheSimulatorAsTheDialogDoes) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({})) << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"ports"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString ptsNumber = sim.Device().section(QLatin1Char('/'), -1);
    // The expected COM number is 1001 plus the last part of the device path, so a simulator on
    // /dev/pts/4 is listed as COM1005.
    const QString line = QStringLiteral("COM%1  %2  pseudo-terminal of vc0706-sim (pid %3)")
                             .arg(1001 + ptsNumber.toInt())
                             .arg(sim.Device())
                             .arg(sim.Pid());
    // The output is split and compared by whole lines, so other ports on this machine do no harm,
    // but extra text on the simulator's own line fails the test.
    EXPECT_TRUE(run.Out.split(QLatin1Char('\n')).contains(line)) << run.Out.toStdString();

    // Taken before the program starts; the upper bound is read once it has ended, so each line's
    // time has to fall within the run.
    const QDateTime from = QDateTime::currentDateTimeUtc();
    const clitest::TCliRun json = clitest::RunCli({"--json", "ports"});
    const QList<QJsonObject> objects =
        clitest::JsonLines(json.Out, from, QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(std::any_of(objects.begin(), objects.end(), [&](const QJsonObject& object) {
        return object["path"].toString() == sim.Device() &&
               object["port"].toString() == QStringLiteral("COM%1").arg(1001 + ptsNumber.toInt());
    })) << json.Out.toStdString();
}

// Stderr is compared as exact text, while Stdout is a regular expression, so its braces, brackets
// and dots need escaping.
struct TOpenCase {
    const char* Name;
    QStringList Arguments;
    QString Stderr;
    QString Stdout;  // a pattern for the whole of it
};

// COM1999 undoes the numbering of pseudo-terminals: 1999 - 1001 = 998, hence /dev/pts/998. The
// case holds only while no terminal has that number.
const TOpenCase OpenCases[] = {
    {"NoSuchPath",
     {"--port", "/dev/no-such-port", "check"},
     "vc0706-cli: cannot open /dev/no-such-port: the port does not exist\n",
     ""},
    {"NoSuchNumberAsJson",
     {"--json", "--port", "COM1999", "check"},
     "vc0706-cli: cannot open COM1999 (/dev/pts/998): the port does not exist\n",
     R"(\{"error":"cannot open COM1999 \(/dev/pts/998\): the port does not exist","name":"open","ok":false,"port":"COM1999","time":"[-0-9T:.]+Z"\}\n)"},
};

class CliOpenFailure : public testing::TestWithParam<TOpenCase> {};

// The pattern is anchored at both ends, so an empty Stdout accepts only empty output: without
// --json the error goes to standard error alone.
TEST_P(CliOpenFailure, ExitsWithThree) {
    const TOpenCase& c = GetParam();
    const clitest::TCliRun run = clitest::RunCli(c.Arguments);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_EQ(run.Err, c.Stderr);
    EXPECT_TRUE(
        QRegularExpression(QRegularExpression::anchoredPattern(c.Stdout)).match(run.Out).hasMatch())
        << run.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliOpenFailure, testing::ValuesIn(OpenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The rule itself, on lists this machine may not have: every port is
// probed, the one where a camera answers is taken; none or several are
// refused, with what each port gave.
TEST(DefaultPort, TheOnePortWhereACameraAnswersIsTaken) {
    // The first field is the number shown after COM and the second the device path, as the
    // expected texts below spell out.
    const TPortEntry builtIn{1, QStringLiteral("/dev/ttyS0"), {}};
    const TPortEntry adapter{101, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R")};
    const TPortEntry locked{102, QStringLiteral("/dev/ttyUSB1"), {}};
    const TPortEntry second{103, QStringLiteral("/dev/ttyUSB2"), {}};
    TRateProbe silent;
    silent.Baud = 115200;
    TRateProbe answered;
    answered.Baud = 38400;
    answered.Answer = TRateAnswer::Answered;
    answered.Version = QStringLiteral("VC0703 1.00");
    TRateProbe refused;
    refused.Baud = 115200;
    refused.Answer = TRateAnswer::NotOpened;
    refused.OpenError = QStringLiteral("cannot open COM102 (/dev/ttyUSB1): access denied");
    // The number after the list of probes is the index of the rate that answered, or -1 for none.
    // Any port other than locked and builtIn gets {silent, answered} with 1, a camera at 38400
    // baud after silence at 115200.
    const auto prober = [&](const TPortEntry& port) {
        if (port.PortNo == locked.PortNo) return TRateSearch{{refused}, -1};
        if (port.PortNo == builtIn.PortNo) return TRateSearch{{silent}, -1};
        return TRateSearch{{silent, answered}, 1};
    };

    // Chosen indexes Findings, which follow the order of the ports given: adapter is second, so 1.
    // A port that cannot be opened does not stand in the way of the choice.
    const TPortChoice one = ChooseDefaultPort({builtIn, adapter, locked}, prober);
    ASSERT_EQ(one.Chosen, 1) << one.Reason.toStdString();
    EXPECT_EQ(one.Findings[one.Chosen].Port.DevicePath, adapter.DevicePath);
    // The port after the chosen one has its finding too, so the search does not end at the first
    // camera.
    EXPECT_EQ(PortSearchText(one.Findings[2]),
              "COM102 /dev/ttyUSB1: cannot open COM102 (/dev/ttyUSB1): access denied");

    // With no camera found, Chosen is -1 and the reason lists each port on its own indented line,
    // in the order given.
    const TPortChoice none = ChooseDefaultPort({builtIn, locked}, prober);
    EXPECT_EQ(none.Chosen, -1);
    EXPECT_EQ(none.Reason,
              "no camera answers on a listed port: name the port with --port\n"
              "  COM1 /dev/ttyS0: no reply at 115200 baud\n"
              "  COM102 /dev/ttyUSB1: cannot open COM102 (/dev/ttyUSB1): access denied");

    // Both adapter and second fall through to the prober's last return, so two cameras answer and
    // neither is preferred, not even the first.
    const TPortChoice two = ChooseDefaultPort({builtIn, adapter, second}, prober);
    EXPECT_EQ(two.Chosen, -1);
    EXPECT_EQ(two.Reason,
              "a camera answers on 2 ports: name one with --port\n"
              "  COM1 /dev/ttyS0: no reply at 115200 baud\n"
              "  COM101 /dev/ttyUSB0: camera VC0703 1.00 at 38400 baud\n"
              "  COM103 /dev/ttyUSB2: camera VC0703 1.00 at 38400 baud");

    // An empty list has a reason of its own, apart from the one for ports that stay silent.
    const TPortChoice empty = ChooseDefaultPort({}, prober);
    EXPECT_TRUE(empty.Reason.startsWith("no serial port is listed")) << empty.Reason.toStdString();
}

}  // namespace
