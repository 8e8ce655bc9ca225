// The EEPROM's files without a camera: the backup's place and name (a by-id
// link to a real pseudo-terminal in a folder of the test's own), the file
// written without replacing another, the image a restore reads, and the runs
// it writes.

#include "cli/eeprom_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "tests/programs/file_checks.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/named_case.h"

namespace {

using clitest::ModeOf;
using clitest::ReadAll;

using testsupport::PrintTo;

// ASSERT_* returns from the function it stands in, which must therefore return void. A failure
// here ends only this helper: the calling test is marked failed but runs on.
void WriteFileOrFail(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Always the 256 bytes that ReadImageFile demands. Each test picks its own fill byte, so that one
// image can't pass for another.
QByteArray Image(char fill) { return QByteArray(256, fill); }

TEST(BackupName, FollowsTheByIdLinkElseTheDevice) {
    TPtyPair named;
    TPtyPair unnamed;
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString stable = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    // QFile::link takes the target first and the link's name second, so the entry in byId points
    // at the terminal.
    ASSERT_TRUE(QFile::link(named.SlavePath(), byId.filePath(stable)));
    // A name with what a file name should not carry, for another device.
    TPtyPair odd;
    // The accented letter and the blank each turn into an underscore, hence the two in "Caf__Ltd",
    // and the colon gives the one in "Bridge_1".
    ASSERT_TRUE(QFile::link(odd.SlavePath(),
                            byId.filePath(QStringLiteral("usb-Caf\u00e9 Ltd_Bridge:1-if00"))));

    EXPECT_EQ(PortFileName(named.SlavePath(), byId.path()), stable);
    EXPECT_EQ(PortFileName(odd.SlavePath(), byId.path()),
              QStringLiteral("usb-Caf__Ltd_Bridge_1-if00"));
    // No entry in byId leads to this terminal, so the name comes from the device path: /dev/pts/4
    // would give pts-4.
    EXPECT_EQ(PortFileName(unnamed.SlavePath(), byId.path()),
              QStringLiteral("pts-%1").arg(unnamed.SlaveIndex()));
    // A link to the device is followed to it.
    QTemporaryDir elsewhere;
    const QString link = elsewhere.filePath(QStringLiteral("camera"));
    ASSERT_TRUE(QFile::link(unnamed.SlavePath(), link));
    EXPECT_EQ(PortFileName(link, byId.path()), QStringLiteral("pts-%1").arg(unnamed.SlaveIndex()));
    // A device gone since: its name as given.
    EXPECT_EQ(PortFileName(QStringLiteral("/dev/ttyUSB7"), byId.path()), QStringLiteral("ttyUSB7"));
}

struct SafeCase {
    const char* Name;
    QString Text;
    // One underscore stands for each replaced character, not for each of its UTF-8 bytes: the two
    // characters of NonAscii take five bytes and give "__".
    QString Safe;
};

// The last two can't serve as a file name at all: ".." is the parent folder and an empty text
// names nothing. Both come out as a single underscore.
const SafeCase SafeCases[] = {
    {"Kept", "ttyUSB0-if00.port_1", "ttyUSB0-if00.port_1"},
    {"SlashAndBlank", "a/b c", "a_b_c"},
    {"NonAscii", QStringLiteral("\u00c4\u4e2d"), "__"},
    {"Dots", "..", "_"},
    {"Empty", "", "_"},
};

class SafeName : public testing::TestWithParam<SafeCase> {};

TEST_P(SafeName, LeavesOneComponentOfAFileName) {
    EXPECT_EQ(SafeNamePart(GetParam().Text), GetParam().Safe);
}

// Name becomes part of the test's name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backup, SafeName, testing::ValuesIn(SafeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(BackupName, DirectoryAndTime) {
    EXPECT_EQ(BackupDirectoryFor("/run/state", "/home/u"), "/run/state/vc0706-cli");
    // A relative XDG_STATE_HOME is to be ignored, as an unset one.
    EXPECT_EQ(BackupDirectoryFor("state", "/home/u"), "/home/u/.local/state/vc0706-cli");
    EXPECT_EQ(BackupDirectoryFor("", "/home/u"), "/home/u/.local/state/vc0706-cli");
    // One-digit parts are padded, 21:05:09 to 210509, so that the names of one port sort by time.
    const QDateTime time(QDate(2026, 12, 25), QTime(21, 5, 9));
    EXPECT_EQ(BackupBaseName("ttyUSB0", time), "ttyUSB0-20261225-210509");
}

TEST(BackupFile, MakesItsFoldersAndNeverReplacesAFile) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString state = root.filePath(QStringLiteral("state"));
    const QString folder = state + QStringLiteral("/vc0706-cli");

    // Neither state nor the folder in it exists yet; the call has to make both levels.
    const TBackupFile first =
        WriteBackupFile(folder, QStringLiteral("pts-3-20261225-210509"), Image('\x01'));
    ASSERT_TRUE(first.Error.isEmpty()) << first.Error.toStdString();
    EXPECT_EQ(first.Path, folder + QStringLiteral("/pts-3-20261225-210509.eeprom"));
    EXPECT_EQ(ModeOf(state), 0700);
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_EQ(ModeOf(first.Path), 0600);

    // The next name is held by a link to elsewhere: it is not written through.
    const QString target = root.filePath(QStringLiteral("target"));
    // The link dangles, since target is never made. QFile::exists follows links and would call
    // this name free, while a plain open for writing would create target through it.
    ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/pts-3-20261225-210509-2.eeprom")));
    // Same base name again: the bare name is taken by the first backup and -2 by the link, which
    // leaves -3.
    const TBackupFile second =
        WriteBackupFile(folder, QStringLiteral("pts-3-20261225-210509"), Image('\x02'));
    ASSERT_TRUE(second.Error.isEmpty()) << second.Error.toStdString();
    EXPECT_EQ(second.Path, folder + QStringLiteral("/pts-3-20261225-210509-3.eeprom"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(ReadAll(first.Path), Image('\x01'));
    EXPECT_EQ(ReadAll(second.Path), Image('\x02'));

    // A plain file where a folder must be: the system's words, no file.
    WriteFileOrFail(root.filePath(QStringLiteral("plain")), "x");
    const TBackupFile refused = WriteBackupFile(root.filePath(QStringLiteral("plain/vc0706-cli")),
                                                QStringLiteral("pts-3"), Image('\x03'));
    EXPECT_TRUE(refused.Path.isEmpty());
    // The message names the part of the path that stands in the way, not the folder that was asked
    // for.
    EXPECT_EQ(refused.Error,
              root.filePath(QStringLiteral("plain")) + QStringLiteral(": Not a directory"));
}

TEST(ImageFile, MustHoldTheWholeAreaExactly) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const struct {
        const char* Name;
        int Size;
    } sizes[] = {{"short.bin", 255}, {"long.bin", 257}, {"empty.bin", 0}};
    // One byte too few, one too many and none at all: each is refused, with the size found in the
    // message.
    for (const auto& s : sizes) {
        const QString path = root.filePath(QLatin1String(s.Name));
        WriteFileOrFail(path, QByteArray(s.Size, '\x07'));
        // The path goes in as bytes in the file system's encoding, while the error carries it as
        // text again.
        const TImageFile image = ReadImageFile(QFile::encodeName(path));
        EXPECT_EQ(image.Error, QStringLiteral("%1: %2 bytes, not 256").arg(path).arg(s.Size));
    }
    const QString whole = root.filePath(QStringLiteral("whole.bin"));
    WriteFileOrFail(whole, Image('\x5A'));
    const TImageFile image = ReadImageFile(QFile::encodeName(whole));
    EXPECT_TRUE(image.Error.isEmpty()) << image.Error.toStdString();
    EXPECT_EQ(image.Bytes, Image('\x5A'));
    const QString missing = root.filePath(QStringLiteral("missing.bin"));
    EXPECT_EQ(ReadImageFile(QFile::encodeName(missing)).Error,
              missing + QStringLiteral(": No such file or directory"));
}

struct RunsCase {
    const char* Name;
    QList<int> Changed;           // offsets whose byte differs
    // Addresses are the camera's, offset plus 0x100: a change at offset 7 is a run at 0x107.
    QList<QPair<int, int>> Runs;  // address and length of each run
};

// A run ends at the first unchanged byte, so offsets 0 and 2 give two runs, while 4, 5 and 6 give
// one of length 3.
const RunsCase RunsCases[] = {
    {"None", {}, {}},
    {"OneByte", {7}, {{0x107, 1}}},
    {"Separate", {0, 2}, {{0x100, 1}, {0x102, 1}}},
    {"NeighboursJoin", {4, 5, 6}, {{0x104, 3}}},
    {"LongStretchIsCut",
     [] {
         // Offsets 10 to 49 are 40 bytes in a row; with at most 16 to a run they are cut into 16,
         // 16 and 8.
         QList<int> all;
         for (int i = 10; i < 50; ++i) all << i;
         return all;
     }(),
     {{0x10A, 16}, {0x11A, 16}, {0x12A, 8}}},
    {"LastByte", {255}, {{0x1FF, 1}}},
};

class ChangedRuns : public testing::TestWithParam<RunsCase> {};

TEST_P(ChangedRuns, CoverEachDifferenceOnce) {
    const RunsCase& c = GetParam();
    const QByteArray now = Image('\x00');
    QByteArray wanted = now;
    for (int at : c.Changed) wanted[at] = '\xFF';
    // 0x100 is the address of the image's first byte and 16 the longest run allowed.
    const QList<TByteRun> runs = DifferingRuns(now, wanted, 0x100, 16);
    // This has to be an ASSERT: the loop indexes both lists with the same i and would read past
    // the end of c.Runs if there were more runs than expected.
    ASSERT_EQ(runs.size(), c.Runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].Address, c.Runs[i].first);
        // The run must carry the wanted bytes, not the present ones. Taking off 0x100 turns the
        // address back into an offset, 0x1FF into 255, and comparing with a slice of the expected
        // length checks the run's length too.
        EXPECT_EQ(runs[i].Bytes, wanted.mid(c.Runs[i].first - 0x100, c.Runs[i].second));
    }
}

INSTANTIATE_TEST_SUITE_P(Restore, ChangedRuns, testing::ValuesIn(RunsCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
