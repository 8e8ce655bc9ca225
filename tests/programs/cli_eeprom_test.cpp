// vc0706-cli's raw data and EEPROM commands against vc0706-sim, both as
// processes: what the camera holds afterwards, the files written, the backup
// made before a run's first stored write, and the writes that are refused
// before anything reaches the camera (the simulator's frame log tells).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/programs/file_checks.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using clitest::ModeOf;
using clitest::ReadAll;

using testsupport::PrintTo;

const QString ControlByteText = QStringLiteral(
    "EEPROM 0x0007 is the serial interface's setting: a wrong byte leaves the line unusable; "
    "--force writes it");

// "0A": a byte as the CLI prints it.
QString Hex(char byte) {
    return QString::number(static_cast<uint8_t>(byte), 16)
        .rightJustified(2, QLatin1Char('0'))
        .toUpper();
}

// An unpaced simulator logging its frames, and the CLI at a pinned rate with
// its backups under a state folder of the test's own.
class CliEeprom : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    bool StartSim(const QStringList& arguments = {}) {
        return sim_.Start(QStringList{QStringLiteral("--baud"), QStringLiteral("0"),
                                      QStringLiteral("--log"), Path(QStringLiteral("frames.log"))} +
                          arguments);
    }

    clitest::TCliRun Cli(const QStringList& commands) {
        return clitest::RunCli(QStringList{QStringLiteral("--port"), sim_.Device(),
                                           QStringLiteral("--baud"), QStringLiteral("115200")} +
                                   commands,
                               dir_.path(), {QStringLiteral("XDG_STATE_HOME=") + StateHome()});
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString StateHome() const { return Path(QStringLiteral("state")); }
    QString BackupFolder() const { return StateHome() + QStringLiteral("/vc0706-cli"); }
    QStringList Backups() const {
        return QDir(BackupFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The frames the camera received (the simulator's log once it ended).
    QString Frames() {
        sim_.Stop();
        return QString::fromLatin1(ReadAll(Path(QStringLiteral("frames.log"))));
    }

    QTemporaryDir dir_;
    testsupport::TSimProgram sim_;
};

void ExpectWhole(const clitest::TCliRun& run, int exitCode, const QString& pattern) {
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, exitCode) << run.Err.toStdString();
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern));
    EXPECT_TRUE(whole.match(run.Out).hasMatch()) << run.Out.toStdString();
}

TEST_F(CliEeprom, RestoreUndoesChangesByteForByte) {
    ASSERT_TRUE(StartSim()) << sim_.Output().toStdString();
    const clitest::TCliRun run =
        Cli({"eeprom",    "save",     "first.bin", "register",  "write",  "4",      "0x0019",
             "11",        "register", "write",     "4",         "30",     "AA",     "BB",
             "register",  "read",     "4",         "0x002F",    "4",      "eeprom", "restore",
             "first.bin", "eeprom",   "restore",   "first.bin", "eeprom", "save",   "again.bin"});
    const QByteArray first = ReadAll(Path(QStringLiteral("first.bin")));
    ASSERT_EQ(first.size(), 256);
    // The bytes the test changes must differ from what was there, or the
    // restore would have less to do than it says.
    ASSERT_NE(first[0x19], '\x11');
    ASSERT_NE(first[0x30], '\xAA');
    ASSERT_NE(first[0x31], '\xBB');
    ExpectWhole(
        run, 0,
        QStringLiteral(R"(eeprom save: ok 256 bytes first\.bin
backup: ok 256 bytes %1/pts-\d+-\d{8}-\d{6}\.eeprom
register write: ok eeprom 0x0019: 11
register write: ok eeprom 0x0030: AA BB
register read: ok eeprom 0x002F: %2 AA BB %3
eeprom restore: ok 3 bytes written, the module's EEPROM matches first\.bin; stored settings take effect at the next reset
eeprom restore: ok 0 bytes written, already the same
eeprom save: ok 256 bytes again\.bin
)")
            .arg(QRegularExpression::escape(BackupFolder()), Hex(first[0x2F]), Hex(first[0x32])));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("again.bin"))), first);
    // The two changed stretches, and only they, were written back.
    const QString frames = Frames();
    EXPECT_TRUE(frames.contains(QStringLiteral("RX 56 00 31 05 04 01 00 19 ") + Hex(first[0x19])))
        << frames.toStdString();
    EXPECT_TRUE(frames.contains(
        QStringLiteral("RX 56 00 31 06 04 02 00 30 %1 %2").arg(Hex(first[0x30]), Hex(first[0x31]))))
        << frames.toStdString();
    EXPECT_EQ(frames.count(QStringLiteral("RX 56 00 31 ")), 4) << frames.toStdString();
}

// The backup holds the EEPROM as it was before the run's first stored write,
// and a run makes one, however many stored writes it has.
TEST_F(CliEeprom, BackupBeforeTheFirstStoredWriteOncePerRun) {
    ASSERT_TRUE(StartSim()) << sim_.Output().toStdString();
    const clitest::TCliRun seed = Cli({"register", "write", "4", "0x0040", "5A"});
    ASSERT_EQ(seed.ExitCode, 0) << seed.Out.toStdString() << seed.Err.toStdString();
    ASSERT_EQ(Backups().size(), 1);

    const clitest::TCliRun run =
        Cli({"--json", "eeprom", "save", "before.bin", "register", "write", "4", "0x0019", "22",
             "register", "write", "4", "0x001A", "40", "register", "read", "4", "0x0040", "1"});
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : run.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());
    ASSERT_EQ(objects.size(), 5) << run.Out.toStdString();
    EXPECT_EQ(objects[0]["name"].toString(), "eeprom save");
    EXPECT_EQ(objects[1]["name"].toString(), "backup");
    EXPECT_EQ(objects[2]["name"].toString(), "register write");
    EXPECT_EQ(objects[3]["name"].toString(), "register write");
    EXPECT_EQ(objects[4]["name"].toString(), "register read");
    EXPECT_EQ(objects[4]["type"].toString(), "eeprom");
    EXPECT_EQ(objects[4]["address"].toString(), "0x0040");
    EXPECT_EQ(objects[4]["bytes"].toString(), "5A");
    EXPECT_EQ(objects[4]["status"].toInt(-1), 0);

    // The second run's backup does not replace the first (in the same second
    // it is named with -2).
    const QStringList backups = Backups();
    ASSERT_EQ(backups.size(), 2) << backups.join(' ').toStdString();
    const QString backup = objects[1]["file"].toString();
    EXPECT_EQ(objects[1]["bytes"].toInt(), 256);
    EXPECT_EQ(QFileInfo(backup).absolutePath(), BackupFolder());
    const QByteArray saved = ReadAll(Path(QStringLiteral("before.bin")));
    ASSERT_EQ(saved.size(), 256);
    EXPECT_EQ(saved[0x40], '\x5A');
    EXPECT_EQ(ReadAll(backup), saved);
    EXPECT_EQ(ModeOf(backup), 0600);
    EXPECT_EQ(ModeOf(BackupFolder()), 0700);
    EXPECT_EQ(ModeOf(StateHome()), 0700);  // made by the CLI too
}

TEST_F(CliEeprom, RestoreOfAnotherControlByteWritesNothingWithoutForce) {
    ASSERT_TRUE(StartSim()) << sim_.Output().toStdString();
    ASSERT_EQ(Cli({"eeprom", "save", "image.bin"}).ExitCode, 0);
    QByteArray image = ReadAll(Path(QStringLiteral("image.bin")));
    ASSERT_EQ(image.size(), 256);
    const auto control = static_cast<uint8_t>(image[7]);
    image[7] = static_cast<char>(control ^ 0xFF);
    image[0x19] = static_cast<char>(image[0x19] ^ 0xFF);
    QFile changed(Path(QStringLiteral("changed.bin")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly));
    changed.write(image);
    changed.close();

    const clitest::TCliRun run = Cli({"eeprom", "restore", "changed.bin"});
    ExpectWhole(run, 1,
                QStringLiteral("eeprom restore: failed changed\\.bin has %1 at 0x0007, the module "
                               "%2: %3; nothing written\n")
                    .arg(Hex(image[7]), Hex(static_cast<char>(control)),
                         QRegularExpression::escape(ControlByteText)));
    EXPECT_TRUE(Backups().isEmpty());
    EXPECT_FALSE(Frames().contains(QStringLiteral("RX 56 00 31 ")));
}

struct RefusalCase {
    const char* Name;
    QStringList SimArguments;
    QStringList Commands;
    QString Stdout;            // a pattern for the whole of it
    bool WriteSent = false;    // a frame with code 31 reached the camera
    bool StateIsFile = false;  // the state folder's place is taken by a plain file
};

// The simulator's EEPROM is 256 bytes: beyond them, and for a write of the
// control byte, it answers with a status other than 00.
const RefusalCase RefusalCases[] = {
    {"ControlByte",
     {},
     {"register", "write", "4", "0x0007", "01"},
     "register write: failed " + QRegularExpression::escape(ControlByteText) + "\n"},
    {"RangeOverTheControlByte",
     {},
     {"register", "write", "4", "0x0005", "01", "02", "03"},
     "register write: failed " + QRegularExpression::escape(ControlByteText) + "\n"},
    {"ForcedControlByteRefusedByTheModule",
     {},
     {"register", "write", "--force", "4", "0x0007", "01"},
     R"(backup: ok 256 bytes .*\nregister write: failed status 04 \(cannot execute now\)\n)",
     true},
    {"ReadBeyondTheEeprom",
     {},
     {"register", "read", "4", "0x0100", "1"},
     R"(register read: failed status 03 \(format error\)\n)"},
    {"NoBackupWithoutReads",
     {"--no-reply", "30"},
     {"register", "write", "4", "0x0019", "11"},
     R"(register write: failed no backup: EEPROM 0x0000: no reply at 115200 baud\n)"},
    {"NoBackupFolder",
     {},
     {"register", "write", "4", "0x0019", "11"},
     R"(register write: failed no backup: .*/state: Not a directory\n)",
     false,
     true},
};

class CliEepromRefusals : public CliEeprom, public testing::WithParamInterface<RefusalCase> {};

TEST_P(CliEepromRefusals, SaysWhyAndWritesOnlyWhatItMay) {
    const RefusalCase& c = GetParam();
    if (c.StateIsFile) {
        QFile plain(StateHome());
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(StartSim(c.SimArguments)) << sim_.Output().toStdString();
    ExpectWhole(Cli(c.Commands), 1, c.Stdout);
    EXPECT_EQ(Frames().contains(QStringLiteral("RX 56 00 31 ")), c.WriteSent);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliEepromRefusals, testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
