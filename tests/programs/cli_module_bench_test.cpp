// vc0706-cli test against vc0706-sim as processes: the built-in plan on a
// healthy module, a fault that fails exactly its step, several modules at
// once, module after module on one port, and a stop in the middle; the JUnit
// report read by a real JUnit reader.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

#include "camera/jpeg_frame_size.h"
#include "tests/programs/cli_process.h"
#include "tests/programs/file_checks.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"

namespace {

using testsupport::TSimProgram;

// Motion reports come soon, so that the motion step does not wait long.
const QStringList QuickSim = {QStringLiteral("--baud"), QStringLiteral("0"),
                              QStringLiteral("--motion-interval"), QStringLiteral("200")};

// The JUnit file as a JUnit reader (junitparser) reads it: its suites, their
// counts and cases; empty when the reader refuses it.
QJsonObject ReadJunit(const QString& path) {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(VC0706_SOURCE_DIR "/tests/module_test/read_junit.py"), path});
    reader.waitForFinished(60'000);
    if (reader.exitCode() != 0) {
        ADD_FAILURE() << reader.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// The names of the cases of a suite with the given result.
QStringList CasesWith(const QJsonObject& suite, const QString& result) {
    QStringList names;
    for (const QJsonValue& c : suite.value(QLatin1String("cases")).toArray()) {
        if (c.toObject().value(QLatin1String("result")).toString() == result)
            names.append(c.toObject().value(QLatin1String("name")).toString());
    }
    return names;
}

class CliModuleBench : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A plan file of these steps (JSON text).
    QString Plan(const QByteArray& json) {
        const QString path = Path(QStringLiteral("plan.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        return path;
    }

    QTemporaryDir dir_;
};

// The built-in plan passes on a healthy module and leaves its EEPROM byte for
// byte as found; every step is a JSON line, the pictures are in the report
// directory, and the JUnit report reads as one suite of passed cases.
TEST_F(CliModuleBench, HealthyModulePassesAndIsLeftAsFound) {
    TSimProgram sim;
    const QString eeprom = Path(QStringLiteral("module.eeprom"));
    ASSERT_TRUE(sim.Start(QuickSim + QStringList{QStringLiteral("--eeprom"), eeprom}));
    ASSERT_EQ(clitest::RunCli({"--port", sim.Device(), "check"}).ExitCode, 0);
    const QByteArray before = clitest::ReadAll(eeprom);
    ASSERT_EQ(before.size(), 256);

    const QString junit = Path(QStringLiteral("report.xml"));
    const QString reports = Path(QStringLiteral("reports"));
    const clitest::TCliRun run =
        clitest::RunCli({"--port", sim.Device(), "--json", "test", "--label", "unit 1", "--junit",
                         junit, "--report", reports});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_EQ(clitest::ReadAll(eeprom), before);

    QStringList steps;
    const QStringList lines = run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(object.value(QLatin1String("port")).toString(), sim.Device());
        if (object.contains(QLatin1String("step"))) {
            steps.append(object.value(QLatin1String("step")).toString());
            EXPECT_EQ(object.value(QLatin1String("outcome")).toString(), QLatin1String("passed"))
                << line.toStdString();
        }
    }
    EXPECT_EQ(steps,
              (QStringList{"version", "reset", "picture 640x480", "picture 320x240",
                           "picture 160x120", "compression", "motion", "tv", "rate", "restore"}));
    EXPECT_TRUE(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("ok").toBool());

    for (const auto& [name, width, height] :
         {std::tuple{"640x480", 640, 480}, {"320x240", 320, 240}, {"160x120", 160, 120}}) {
        const QByteArray picture = clitest::ReadAll(
            reports + QStringLiteral("/unit 1/picture-%1.jpg").arg(QLatin1String(name)));
        Vc0706::TPictureSize size;
        ASSERT_EQ(Vc0706::ScanFrameHeader(reinterpret_cast<const uint8_t*>(picture.constData()),
                                          static_cast<int>(picture.size()), size),
                  Vc0706::TFrameHeaderScan::Found)
            << name;
        EXPECT_EQ(size, (Vc0706::TPictureSize{width, height}));
    }

    const QJsonArray suites = ReadJunit(junit).value(QLatin1String("suites")).toArray();
    ASSERT_EQ(suites.size(), 1);
    const QJsonObject suite = suites[0].toObject();
    EXPECT_EQ(suite.value(QLatin1String("name")).toString(), QLatin1String("unit 1"));
    EXPECT_EQ(CasesWith(suite, QStringLiteral("passed")), steps);
    EXPECT_TRUE(QFile::exists(reports + QStringLiteral("/unit 1/junit.xml")));
}

// A fault fails exactly its step, the JUnit report says why, and the module
// is still put back.
TEST_F(CliModuleBench, AFaultFailsExactlyItsStep) {
    const QString image = Path(QStringLiteral("fixed.jpg"));
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::EncodedPicture(640, 480));
    }
    struct TCase {
        const char* Fault;
        QStringList SimOptions;
        QByteArray Plan;
        QString Step;
        QString Reason;
    };
    const TCase cases[] = {
        {"no reply to TV out",
         {"--no-reply", "44"},
         R"({"steps": ["version", "tv", "rate"]})",
         "tv",
         "no reply"},
        {"a size that does not take",
         {"--image", image},
         R"({"steps": ["version", {"step": "pictures", "sizes": ["640x480", "160x120"]}]})",
         "picture 160x120",
         "the module still delivers 640x480"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Fault);
        TSimProgram sim;
        ASSERT_TRUE(sim.Start(QuickSim + c.SimOptions));
        const QString junit = Path(QStringLiteral("report.xml"));
        const clitest::TCliRun run = clitest::RunCli(
            {"--port", sim.Device(), "test", "--plan", Plan(c.Plan), "--junit", junit});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
        const QJsonObject suite =
            ReadJunit(junit).value(QLatin1String("suites")).toArray().at(0).toObject();
        EXPECT_EQ(CasesWith(suite, QStringLiteral("failure")), QStringList{c.Step})
            << run.Out.toStdString();
        EXPECT_TRUE(CasesWith(suite, QStringLiteral("passed")).contains("restore"));
        for (const QJsonValue& value : suite.value(QLatin1String("cases")).toArray()) {
            const QJsonObject failed = value.toObject();
            if (failed.value(QLatin1String("result")) != QLatin1String("failure")) continue;
            EXPECT_TRUE(failed.value(QLatin1String("message")).toString().contains(c.Reason))
                << failed.value(QLatin1String("message")).toString().toStdString();
            // The step's command log is the failure's text.
            EXPECT_TRUE(failed.value(QLatin1String("text")).toString().contains("SEND CMD: 56 00"));
        }
    }
}

// Several modules at once: a thread and a link each, one suite each in the
// report, and the summary table at the end.
TEST_F(CliModuleBench, SeveralModulesAtOnce) {
    for (const int count : {2, 8}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<TSimProgram>> sims;
        QStringList arguments;
        for (int i = 0; i < count; ++i) {
            sims.push_back(std::make_unique<TSimProgram>());
            ASSERT_TRUE(sims.back()->Start(QuickSim));
            arguments << QStringLiteral("--port") << sims.back()->Device();
        }
        const QString junit = Path(QStringLiteral("bench.xml"));
        const clitest::TCliRun run =
            clitest::RunCli(arguments + QStringList{"test", "--label", "bench", "--junit", junit});
        ASSERT_TRUE(run.Finished);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        const QJsonArray suites = ReadJunit(junit).value(QLatin1String("suites")).toArray();
        ASSERT_EQ(suites.size(), count);
        QStringList names;
        for (const QJsonValue& suite : suites) {
            names.append(suite.toObject().value(QLatin1String("name")).toString());
            EXPECT_EQ(suite.toObject().value(QLatin1String("failures")).toInt(), 0);
        }
        names.removeDuplicates();
        EXPECT_EQ(names.size(), count);
        EXPECT_TRUE(run.Out.contains(QStringLiteral("%1 passed").arg(count)) ||
                    run.Out.contains(QStringLiteral("%1 modules").arg(count)))
            << run.Out.toStdString();
    }
}

// Module after module: the simulator restarted three times on one link path
// gives three suites, numbered; Ctrl-C while waiting ends with the summary.
TEST_F(CliModuleBench, ModuleAfterModuleOnOnePort) {
    const QString link = Path(QStringLiteral("camera"));
    const QString junit = Path(QStringLiteral("series.xml"));
    QProcess cli;
    auto sim = std::make_unique<TSimProgram>();
    ASSERT_TRUE(sim->Start(QuickSim + QStringList{"--link", link}));
    cli.start(QStringLiteral(VC0706_CLI_PROGRAM),
              {"--port", link, "test", "--plan", Plan(R"({"steps": ["version", "tv"]})"), "--next",
               "--junit", junit});
    QByteArray out;
    for (int module = 1; module <= 3; ++module) {
        const QByteArray done = QStringLiteral("camera-%1").arg(module).toUtf8();
        for (int i = 0; i < 600 && !out.contains(done + ": test"); ++i) {
            cli.waitForReadyRead(100);
            out += cli.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains(done)) << out.toStdString();
        // The next module on the same path; the third stays, its port held.
        if (module < 3) {
            sim = std::make_unique<TSimProgram>();
            ASSERT_TRUE(sim->Start(QuickSim + QStringList{"--link", link}));
        }
    }
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(60'000));
    out += cli.readAllStandardOutput();
    EXPECT_EQ(cli.exitCode(), 0) << out.toStdString();
    // Nothing was under way to stop: the wait for the module to go just ends.
    EXPECT_FALSE(cli.readAllStandardError().contains("stopping after the step under way"));
    const QJsonArray suites = ReadJunit(junit).value(QLatin1String("suites")).toArray();
    ASSERT_EQ(suites.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(suites[i].toObject().value(QLatin1String("name")).toString(),
                  QStringLiteral("camera-%1").arg(i + 1));
}

// A stop in the middle of a step: the rest is skipped, the module is put
// back all the same, and the run ends as interrupted.
TEST_F(CliModuleBench, AStopSkipsTheRestAndPutsTheModuleBack) {
    TSimProgram sim;
    const QString eeprom = Path(QStringLiteral("module.eeprom"));
    // No motion reports: the motion step waits until the stop.
    ASSERT_TRUE(sim.Start({"--baud", "0", "--motion-interval", "0", "--eeprom", eeprom}));
    ASSERT_EQ(clitest::RunCli({"--port", sim.Device(), "check"}).ExitCode, 0);
    const QByteArray before = clitest::ReadAll(eeprom);
    const clitest::TCliRun run =
        clitest::SignalCli({"--port", sim.Device(), "--verbose", "test", "--plan",
                            Plan(R"({"steps": [{"step": "pictures", "sizes": ["160x120"]},
                            {"step": "motion", "limit_seconds": 600}, "tv"]})")},
                           dir_.path(), "SEND CMD: 56 00 37", SIGINT);
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 130) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("motion: failed interrupted")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("tv: skipped")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("restore: passed")) << run.Out.toStdString();
    EXPECT_EQ(clitest::ReadAll(eeprom), before);
}

}  // namespace
