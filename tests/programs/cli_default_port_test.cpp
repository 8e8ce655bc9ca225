// vc0706-cli without --port probes every listed port: the one where a camera
// answers is taken, and several that answer are named. These runs open every
// port listed, so ctest runs them in namespaces of their own where the test's
// pseudo-terminals are the only ones (tests/support/own_ports.sh). Where none
// can be made they run alone and other ports of the machine may answer as
// well, so the assertions are on what the simulator's and the test's own
// ports gave.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "tests/programs/cli_process.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/common/sim_program.h"

namespace {

// A silent pseudo-terminal and the simulator at 38400: the simulator's port
// is taken at its rate, the silent one named in the search.
TEST(CliDefaultPort, TheAnsweringPortAmongSilentOnesIsTaken) {
    TPtyPair silent;
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "38400"})) << sim.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"--json", "--verbose", "check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral(" %1: no reply at 115200, 38400, 57600, 19200 or 9600 baud\n")
            .arg(silent.SlavePath())))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral(" %1: camera VC0703 1.00 at 38400 baud\n").arg(sim.Device())))
        << run.Err.toStdString();
    // 2 only when another camera answers on this machine.
    if (run.ExitCode == 2) {
        EXPECT_TRUE(run.Err.contains("a camera answers on ")) << run.Err.toStdString();
        return;
    }
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(run.Out.toUtf8()).object();
    EXPECT_TRUE(object["ok"].toBool()) << run.Out.toStdString();
    EXPECT_EQ(object["port"].toString(), sim.Device());
    EXPECT_EQ(object["baud"].toInt(), 38400);
}

// Two simulators both answer: there is no one port to take, so the run
// stops, naming what each gave (other ports this machine lists may be named
// too).
TEST(CliPorts, SeveralAnsweringPortsNeedAPortOption) {
    testsupport::TSimProgram first;
    testsupport::TSimProgram second;
    ASSERT_TRUE(first.Start({})) << first.Output().toStdString();
    ASSERT_TRUE(second.Start({"--baud", "38400"})) << second.Output().toStdString();
    const clitest::TCliRun run = clitest::RunCli({"check"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Out, QString());
    EXPECT_TRUE(run.Err.contains(
        QRegularExpression(R"(a camera answers on \d+ ports: name one with --port)")))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral(" %1: camera VC0703 1.00 at 115200 baud\n").arg(first.Device())))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(
        QStringLiteral(" %1: camera VC0703 1.00 at 38400 baud\n").arg(second.Device())))
        << run.Err.toStdString();
}

// test --all-ports tests every listed port where a camera answers, side by
// side, and leaves out the ones where none does.
TEST(CliAllPorts, EveryAnsweringPortIsTestedAndNoOther) {
    TPtyPair silent;
    testsupport::TSimProgram first;
    testsupport::TSimProgram second;
    ASSERT_TRUE(first.Start({"--baud", "0"})) << first.Output().toStdString();
    ASSERT_TRUE(second.Start({"--baud", "0"})) << second.Output().toStdString();
    const clitest::TCliRun run =
        clitest::RunCli({"--json", "test", "--all-ports", "--plan",
                         QStringLiteral(VC0706_SOURCE_DIR "/tests/module_test/version_plan.json")});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    QStringList tested;
    for (const QString& line : run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.contains("passed")) tested.append(object["port"].toString());
    }
    EXPECT_TRUE(tested.contains(first.Device())) << run.Out.toStdString();
    EXPECT_TRUE(tested.contains(second.Device())) << run.Out.toStdString();
    EXPECT_FALSE(tested.contains(silent.SlavePath())) << run.Out.toStdString();
}

}  // namespace
