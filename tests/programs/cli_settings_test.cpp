// The module's settings from vc0706-cli against vc0706-sim as a process with
// an EEPROM file: what is stored survives a power cycle and a restart of the
// simulator, what is set for the session is gone after a reset, and each
// change is checked on the camera itself.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"

namespace {

class CliSettings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The automatic backups go to the test's directory, not the user's.
        qputenv("XDG_STATE_HOME", dir_.filePath(QStringLiteral("state")).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    QString Eeprom() const { return dir_.filePath(QStringLiteral("module.eeprom")); }

    // The simulator on the EEPROM file; unpaced unless a rate is given.
    bool StartSim(testsupport::TSimProgram& sim, const QStringList& more = {}) {
        return sim.Start(
            QStringList{QStringLiteral("--eeprom"), Eeprom()} +
            (more.isEmpty() ? QStringList{QStringLiteral("--baud"), QStringLiteral("0")} : more));
    }

    clitest::TCliRun Cli(const testsupport::TSimProgram& sim, const QStringList& arguments,
                         const QString& baud = QStringLiteral("115200")) {
        QStringList all{QStringLiteral("--port"), sim.Device()};
        if (!baud.isEmpty()) all << QStringLiteral("--baud") << baud;
        return clitest::RunCli(all + arguments, dir_.path());
    }

    // The figures of `info --picture --json`.
    QJsonObject Info(const testsupport::TSimProgram& sim,
                     const QString& baud = QStringLiteral("115200")) {
        const clitest::TCliRun run = Cli(
            sim, {QStringLiteral("--json"), QStringLiteral("info"), QStringLiteral("--picture")},
            baud);
        EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        return QJsonDocument::fromJson(run.Out.toUtf8()).object();
    }

    // Checks until the camera answers, as a person does after switching it on.
    bool AnswersAgain(const testsupport::TSimProgram& sim) {
        for (int tries = 0; tries < 100; ++tries) {
            if (Cli(sim, {QStringLiteral("check")}).ExitCode == 0) return true;
            QThread::msleep(100);
        }
        return false;
    }

    QTemporaryDir dir_;
};

// Each size is stored, and the picture after the reset has it in its frame header.
TEST_F(CliSettings, EachSizeIsStoredAndDelivered) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(StartSim(sim)) << sim.Output().toStdString();
    const clitest::TCliRun run =
        Cli(sim, {"size", "160x120", "size", "320x240", "size", "640x480"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains("size: ok 160x120\nsize: ok 320x240\nsize: ok 640x480\n"))
        << run.Out.toStdString();
}

// What is stored stays through a power cycle and a restart of the simulator
// with the same EEPROM file; the session's compression does not.
TEST_F(CliSettings, StoredSettingsOutliveAPowerCycleAndARestart) {
    {
        testsupport::TSimProgram sim;
        ASSERT_TRUE(StartSim(sim)) << sim.Output().toStdString();
        const clitest::TCliRun run =
            Cli(sim, {"size", "320x240", "compression", "--stored", "0x50", "compression", "0x90"});
        ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
        EXPECT_EQ(Info(sim)["compression"].toInt(), 0x90);
        sim.PowerCycle();
        // The camera is back once its boot text is out.
        ASSERT_TRUE(AnswersAgain(sim));
        const QJsonObject after = Info(sim);
        EXPECT_EQ(after["picture_size"].toString(), "320x240");
        EXPECT_EQ(after["stored_size"].toString(), "320x240");
        EXPECT_EQ(after["compression"].toInt(), 0x50);
        EXPECT_EQ(after["stored_compression"].toInt(), 0x50);
        sim.Stop();
    }
    testsupport::TSimProgram again;
    ASSERT_TRUE(StartSim(again)) << again.Output().toStdString();
    const QJsonObject restarted = Info(again);
    EXPECT_EQ(restarted["picture_size"].toString(), "320x240");
    EXPECT_EQ(restarted["compression"].toInt(), 0x50);
}

// A higher compression byte for the session gives a smaller file, and a reset
// brings the stored one back.
TEST_F(CliSettings, SessionCompressionShrinksThePictureUntilAReset) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(StartSim(sim)) << sim.Output().toStdString();
    // Small pictures, for a short download.
    const clitest::TCliRun run =
        Cli(sim, {"--json", "size", "160x120", "snapshot", "-o", "plain.jpg", "compression", "0xE0",
                  "snapshot", "-o", "small.jpg", "reset", "snapshot", "-o", "again.jpg"});
    ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    const qint64 plain = QFile(dir_.filePath("plain.jpg")).size();
    const qint64 small = QFile(dir_.filePath("small.jpg")).size();
    const qint64 again = QFile(dir_.filePath("again.jpg")).size();
    EXPECT_LT(small, plain * 3 / 4) << plain << " " << small;
    EXPECT_GT(again, small * 4 / 3) << again << " " << small;
    EXPECT_EQ(Info(sim)["compression"].toInt(), 0x35);
}

// A rate for the session: the port follows and the next command runs at it;
// a reset brings the factory rate back.
TEST_F(CliSettings, SessionRateUntilAReset) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(StartSim(sim, {"--baud", "38400"})) << sim.Output().toStdString();
    const clitest::TCliRun run = Cli(sim, {"baud", "57600", "check", "reset", "check"}, {});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out,
              "baud: ok 57600 baud for this session\n"
              "check: ok VC0703 1.00 (57600 baud)\n"
              "reset: ok (38400 baud)\n"
              "check: ok VC0703 1.00 (38400 baud)\n");
}

// A stored rate: after the reset, and after a restart of the simulator on
// the same EEPROM, the camera answers at it and at no other.
TEST_F(CliSettings, StoredRateAfterARestart) {
    {
        testsupport::TSimProgram sim;
        ASSERT_TRUE(StartSim(sim, {"--baud", "38400"})) << sim.Output().toStdString();
        const clitest::TCliRun run = Cli(sim, {"baud", "--stored", "115200", "check"}, {});
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        const QStringList lines = run.Out.split('\n');
        ASSERT_EQ(lines.size(), 4) << run.Out.toStdString();
        EXPECT_TRUE(lines[0].startsWith("backup: ok 256 bytes ")) << run.Out.toStdString();
        EXPECT_EQ(lines[1], "baud: ok 115200 baud stored, answered after the reset");
        EXPECT_EQ(lines[2], "check: ok VC0703 1.00");
        sim.Stop();
    }
    testsupport::TSimProgram again;
    ASSERT_TRUE(StartSim(again, {"--baud", "38400"})) << again.Output().toStdString();
    EXPECT_EQ(Cli(again, {"check"}, QStringLiteral("38400")).ExitCode, 1);
    EXPECT_EQ(Cli(again, {"check"}, QStringLiteral("115200")).ExitCode, 0);
}

// A new serial number: the camera answers to it alone.
TEST_F(CliSettings, NewSerialNumber) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(StartSim(sim)) << sim.Output().toStdString();
    const clitest::TCliRun run = Cli(sim, {"id", "3", "check"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "id: ok 3\ncheck: ok VC0703 1.00\n");
    EXPECT_EQ(Cli(sim, {"check"}).ExitCode, 1);
    EXPECT_EQ(Cli(sim, {"--id", "3", "check"}).ExitCode, 0);
}

// info --json carries every item, and colour and TV out are set.
TEST_F(CliSettings, InfoHasEveryItem) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(StartSim(sim)) << sim.Output().toStdString();
    const clitest::TCliRun set = Cli(sim, {"colour", "mono", "tv", "off"});
    EXPECT_EQ(set.ExitCode, 0) << set.Err.toStdString();
    EXPECT_EQ(set.Out, "colour: ok mono\ntv: ok off, unconfirmed: the module cannot be asked\n");
    const QJsonObject info = Info(sim);
    EXPECT_EQ(info["version"].toString(), "VC0703 1.00");
    EXPECT_EQ(info["serial_number"].toInt(), 0);
    EXPECT_EQ(info["baud"].toInt(), 115200);
    EXPECT_EQ(info["stored_baud"].toInt(), 115200);
    EXPECT_EQ(info["stored_size"].toString(), "640x480");
    EXPECT_EQ(info["picture_size"].toString(), "640x480");
    EXPECT_EQ(info["compression"].toInt(), 0x35);
    EXPECT_EQ(info["stored_compression"].toInt(), 0x35);
    EXPECT_EQ(info["colour"].toString(), "mono");
    EXPECT_TRUE(info.contains("tv") && info["tv"].isNull());
    EXPECT_EQ(info["motion"].toBool(true), false);
}

}  // namespace
