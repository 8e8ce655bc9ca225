// vc0706-cli's checked and fast downloads against vc0706-sim: --fast raises a
// slow camera's rate for the download and puts it back at every way out, a
// frame that is not frozen and a picture still damaged fail in their own
// words, a damaged chunk is read again, a read limit is met by smaller reads,
// and tune finds a setting that works.

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/programs/file_checks.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"
#include "tests/support/named_case.h"

namespace {

using clitest::Matches;
using clitest::WriteFile;
using testsupport::PrintTo;

constexpr int PictureSize = 3 * 2048 + 356;

// The middle of a picture's entropy-coded data, between its scan header and FF D9.
int MiddleOfTheData(const QByteArray& jpeg) {
    const qsizetype scan = jpeg.indexOf("\xFF\xDA");
    if (scan < 0 || scan + 4 > jpeg.size()) return -1;
    const int length =
        static_cast<uint8_t>(jpeg[scan + 2]) << 8 | static_cast<uint8_t>(jpeg[scan + 3]);
    const int data = static_cast<int>(scan) + 2 + length;
    return data + (static_cast<int>(jpeg.size()) - 2 - data) / 2;
}

// In the simulator's arguments "DAMAGE" stands for that place in the served
// picture, "SMALL" for the file of a shorter picture.
QStringList Substituted(QStringList arguments, int damageAt, const QString& small) {
    for (QString& argument : arguments) {
        argument.replace(QStringLiteral("DAMAGE"), QString::number(damageAt));
        argument.replace(QStringLiteral("SMALL"), small);
    }
    return arguments;
}

class CliDownload : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        picture_ = testsupport::JpegOfSize(PictureSize);
        served_ = work_.filePath("served.jpg");
        ASSERT_TRUE(WriteFile(served_, picture_));
    }

    bool StartSim(const QStringList& arguments) {
        return sim_.Start(QStringList{"--image", served_} + arguments);
    }

    clitest::TCliRun Cli(const QStringList& arguments) {
        return clitest::RunCli(QStringList{"--port", sim_.Device()} + arguments, work_.path());
    }

    // The camera answers a check at this rate.
    bool AnswersAt(int baud) {
        const clitest::TCliRun run = Cli({"--baud", QString::number(baud), "check"});
        return run.Finished && run.ExitCode == 0;
    }

    QTemporaryDir work_;
    QString served_;
    QByteArray picture_;
    testsupport::TSimProgram sim_;
};

struct TFastCase {
    const char* Name;
    int CameraBaud;
    QString Detail;  // a pattern for the line under the result
};

const TFastCase FastCases[] = {
    {"RaisedFrom38400", 38400, R"(  8192-byte reads, delay 0\.1 ms, at 115200 baud: 1 reads)"},
    {"At115200", 115200, R"(  8192-byte reads, delay 0\.1 ms, at 115200 baud: 1 reads)"},
};

class CliFast : public CliDownload, public testing::WithParamInterface<TFastCase> {};

TEST_P(CliFast, TheServedPictureByteForByteAndTheRateBack) {
    const TFastCase& c = GetParam();
    ASSERT_TRUE(StartSim({"--baud", QString::number(c.CameraBaud)})) << sim_.Output().toStdString();
    const clitest::TCliRun run = Cli({"snapshot", "--fast", "-o", "out.jpg"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.Out.toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("snapshot: ok %1 bytes out.jpg").arg(PictureSize)))
        << run.Out.toStdString();
    EXPECT_TRUE(Matches(c.Detail, lines[1])) << run.Out.toStdString();
    EXPECT_EQ(clitest::ReadAll(work_.filePath("out.jpg")), picture_);
    EXPECT_TRUE(AnswersAt(c.CameraBaud));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFast, testing::ValuesIn(FastCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Ctrl-C, a termination and a hang-up in the middle of a raised download:
// the camera is back at its rate all the same.
struct TSignalCase {
    const char* Name;
    int Signal;
};

const TSignalCase SignalCases[] = {
    {"CtrlC", SIGINT},
    {"Terminated", SIGTERM},
    {"HungUp", SIGHUP},
};

class CliFastSignal : public CliDownload, public testing::WithParamInterface<TSignalCase> {};

TEST_P(CliFastSignal, PutsTheRateBack) {
    // A picture long enough to be caught in the middle of its download.
    picture_ = testsupport::JpegOfSize(60000);
    ASSERT_TRUE(WriteFile(served_, picture_));
    ASSERT_TRUE(StartSim({"--baud", "38400"})) << sim_.Output().toStdString();
    const clitest::TCliRun run = clitest::SignalCli(
        {"--verbose", "--port", sim_.Device(), "snapshot", "--fast", "-o", "out.jpg"}, work_.path(),
        "SEND CMD: 56 00 32", GetParam().Signal);
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    ASSERT_TRUE(run.Err.contains("SEND CMD: 56 00 32")) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 130);
    const QString& out = run.Out;
    EXPECT_TRUE(out.startsWith(QStringLiteral("snapshot: stopped read stopped at 0")))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("not put back"))) << out.toStdString();
    EXPECT_FALSE(QFile::exists(work_.filePath("out.jpg")));
    EXPECT_TRUE(AnswersAt(38400));
}

INSTANTIATE_TEST_SUITE_P(Cli, CliFastSignal, testing::ValuesIn(SignalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The checks of a picture, the default download and the fast one alike.
struct TCheckCase {
    const char* Name;
    QStringList SimArguments;
    QStringList Options;
    int ExitCode;
    QString Stdout;  // a pattern for the whole of it
    bool Kept;       // --keep-bad has the picture as downloaded
};

const TCheckCase CheckCases[] = {
    {"NotFrozen",
     {"--unfreeze-at", "3000"},
     {},
     1,
     R"(snapshot: failed the frame was not frozen: its length changed from 6500 to \d+ during the download\n)"
     R"(  the picture as downloaded kept in bad\.jpg\n)",
     true},
    // The frame is shorter than the next read's address: that read is refused.
    {"NotFrozenShorterFrame",
     {"--next-image", "SMALL", "--unfreeze-at", "3000"},
     {"--fast", "--chunk", "2048"},
     1,
     R"(snapshot: failed the frame was not frozen: its length changed from 6500 to 3000 during the download\n)"
     R"(  2048-byte reads, delay 0\.1 ms, at 115200 baud: 3 reads\n)"
     R"(  the picture as downloaded kept in bad\.jpg\n)",
     true},
    {"DamagedChunkReadAgain",
     {"--damage-read", "DAMAGE"},
     {},
     0,
     R"(snapshot: ok 6500 bytes out\.jpg \d+\.\d s\n)"
     R"(  2048-byte reads, delay 30 ms, at 115200 baud: 5 reads, 1 read again for a damage\n)",
     false},
    {"FastDamagedChunkReadAgain",
     {"--damage-read", "DAMAGE"},
     {"--fast"},
     0,
     R"(snapshot: ok 6500 bytes out\.jpg \d+\.\d s\n)"
     R"(  8192-byte reads, delay 0\.1 ms, at 115200 baud: 2 reads, 1 read again for a damage\n)",
     false},
    {"StillDamaged",
     {"--damage-read", "DAMAGE@100"},
     {"--fast"},
     1,
     R"(snapshot: failed the picture is damaged at byte \d+ \(Corrupt JPEG data: [^)]*\), also when read again\n)"
     R"(  8192-byte reads, delay 0\.1 ms, at 115200 baud: 2 reads, 1 read again for a damage\n)"
     R"(  the picture as downloaded kept in bad\.jpg\n)",
     true},
    {"ReadLimitMetBySmallerReads",
     {"--max-read", "2048"},
     {"--fast"},
     0,
     R"(snapshot: ok 6500 bytes out\.jpg \d+\.\d s\n)"
     R"(  2048-byte reads, delay 0\.1 ms, at 115200 baud: 6 reads\n)",
     false},
};

class CliCheck : public CliDownload, public testing::WithParamInterface<TCheckCase> {};

TEST_P(CliCheck, ThePictureIsCheckedBeforeItIsWritten) {
    const TCheckCase& c = GetParam();
    const QString log = work_.filePath("frames.log");
    const int damageAt = MiddleOfTheData(picture_);
    ASSERT_GT(damageAt, 0);
    const QString small = work_.filePath("small.jpg");
    ASSERT_TRUE(WriteFile(small, testsupport::JpegOfSize(3000)));
    ASSERT_TRUE(StartSim(QStringList{"--baud", "0", "--log", log} +
                         Substituted(c.SimArguments, damageAt, small)))
        << sim_.Output().toStdString();
    const clitest::TCliRun run =
        Cli(QStringList{"--baud", "115200", "snapshot", "-o", "out.jpg", "--keep-bad", "bad.jpg"} +
            c.Options);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(Matches(c.Stdout, run.Out)) << run.Out.toStdString();
    if (c.ExitCode == 0) {
        EXPECT_EQ(clitest::ReadAll(work_.filePath("out.jpg")), picture_);
    } else {
        EXPECT_FALSE(QFile::exists(work_.filePath("out.jpg")));
    }
    EXPECT_EQ(QFile::exists(work_.filePath("bad.jpg")), c.Kept);
    if (c.Kept) {
        EXPECT_NE(clitest::ReadAll(work_.filePath("bad.jpg")), picture_);
    }
    // The camera is told to resume either way.
    sim_.Stop();
    const QString received = QString::fromLatin1(clitest::ReadAll(log));
    EXPECT_TRUE(received.trimmed().endsWith("RX 56 00 36 01 03")) << received.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, CliCheck, testing::ValuesIn(CheckCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The chunk and delay options go into the read request as given.
TEST_F(CliDownload, ChunkAndDelayWordOnTheLine) {
    const QString log = work_.filePath("frames.log");
    ASSERT_TRUE(StartSim({"--baud", "0", "--log", log})) << sim_.Output().toStdString();
    const clitest::TCliRun run =
        Cli({"--baud", "115200", "snapshot", "--chunk", "4096", "--delay", "2.5", "-o", "out.jpg"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
    EXPECT_EQ(clitest::ReadAll(work_.filePath("out.jpg")), picture_);
    sim_.Stop();
    const QString received = QString::fromLatin1(clitest::ReadAll(log));
    EXPECT_TRUE(received.contains("RX 56 00 32 0C 00 0A 00 00 00 00 00 00 10 00 00 FA"))
        << received.toStdString();
    EXPECT_TRUE(received.contains("RX 56 00 32 0C 00 0A 00 00 10 00 00 00 09 64 00 FA"))
        << received.toStdString();
}

// tune prints its table and a setting; a snapshot with that setting works.
// The simulator is unpaced until the rate changes, then paces: a small picture.
TEST_F(CliDownload, TunePicksASettingThatWorks) {
    picture_ = testsupport::JpegOfSize(2000);
    ASSERT_TRUE(WriteFile(served_, picture_));
    ASSERT_TRUE(StartSim({"--baud", "0", "--max-read", "1024"})) << sim_.Output().toStdString();
    const clitest::TCliRun run = Cli({"--baud", "38400", "tune", "--pictures", "1"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    // The result, the heading, 20 settings at 115200, the best at 57600 and at 38400.
    ASSERT_EQ(lines.size(), 2 + 20 + 2) << run.Out.toStdString();
    const QRegularExpression best(QRegularExpression::anchoredPattern(
        R"(tune: ok best \d+ bytes/s \([0-9.]+ % of the line\) at \d+ baud with )"
        R"(((--fast )?--chunk (512|1024) --delay [0-9.]+))"));
    const QRegularExpressionMatch match = best.match(lines[0]);
    ASSERT_TRUE(match.hasMatch()) << run.Out.toStdString();
    EXPECT_EQ(lines[1].simplified(),
              QStringLiteral("baud chunk delay bytes/s line % retries failed"));
    // Reads over the limit are refused: those settings failed.
    EXPECT_TRUE(Matches(R"(\s*115200\s+2048\s+0 ms\s+0\s+0\.0 %\s+\d+\s+1)", lines[2 + 8]))
        << run.Out.toStdString();
    EXPECT_TRUE(lines[22].simplified().startsWith(QStringLiteral("57600 ")));
    EXPECT_TRUE(lines[23].simplified().startsWith(QStringLiteral("38400 ")));
    EXPECT_TRUE(AnswersAt(38400));

    const clitest::TCliRun snapshot = Cli(
        QStringList{"--baud", "38400", "snapshot", "-o", "out.jpg"} + match.captured(1).split(' '));
    ASSERT_TRUE(snapshot.Finished);
    EXPECT_EQ(snapshot.ExitCode, 0) << snapshot.Out.toStdString();
    EXPECT_EQ(clitest::ReadAll(work_.filePath("out.jpg")), picture_);
}

}  // namespace
