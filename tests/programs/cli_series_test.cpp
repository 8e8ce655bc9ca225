// vc0706-cli's picture series and pictures on motion against vc0706-sim,
// which serves a new picture at each new frame: every picture is a frame of
// its own under the name its pattern gives, a picture that fails does not end
// the series, Ctrl-C between pictures does, and motion detection is paused
// for each picture taken at a report.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDate>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "tests/programs/cli_process.h"
#include "tests/programs/file_checks.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/common/test_jpeg.h"

namespace {

using clitest::Matches;

class CliSeries : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid() && served_.isValid());
        // Small and of different sizes, so that each frame is told by its bytes.
        for (const int size : {2048 + 100, 2 * 2048 + 7, 3000}) {
            pictures_.append(testsupport::JpegOfSize(size, pictures_.size()));
            QFile file(served_.filePath(QStringLiteral("%1.jpg").arg(pictures_.size())));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(pictures_.back()) > 0);
        }
    }

    // Unpaced, the three pictures as the frames one after the other.
    bool StartSim(const QStringList& arguments) {
        return sim_.Start(QStringList{"--baud", "0", "--log", Log(), "--image",
                                      served_.filePath("1.jpg"), "--next-image",
                                      served_.filePath("2.jpg"), "--next-image",
                                      served_.filePath("3.jpg")} +
                          arguments);
    }

    clitest::TCliRun Cli(const QStringList& arguments) {
        return clitest::RunCli(QStringList{"--port", sim_.Device()} + arguments, work_.path());
    }

    QString Log() const { return served_.filePath("frames.log"); }
    // The frames the camera received, as "seconds RX hex" lines, once it has stopped.
    QStringList ReceivedFrames() {
        sim_.Stop();
        return QString::fromLatin1(clitest::ReadAll(Log())).split('\n', Qt::SkipEmptyParts);
    }
    QStringList Files() const { return QDir(work_.path()).entryList(QDir::Files); }
    QByteArray Contents(const QString& name) const {
        return clitest::ReadAll(work_.filePath(name));
    }

    QTemporaryDir work_;
    QTemporaryDir served_;
    QList<QByteArray> pictures_;
    testsupport::TSimProgram sim_;
};

TEST_F(CliSeries, ThreePicturesNamedByThePatternEveryInterval) {
    ASSERT_TRUE(StartSim({})) << sim_.Output().toStdString();
    const QString year = QString::number(QDate::currentDate().year());
    const clitest::TCliRun run =
        Cli({"snapshot", "--count", "3", "--every", "0.4", "-o", "%Y-shot-%03n.jpg"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(
        Matches(QStringLiteral(R"(snapshot: ok picture 1 of 3: 2148 bytes %1-shot-001\.jpg \d+\.\d s
snapshot: ok picture 2 of 3: 4103 bytes %1-shot-002\.jpg \d+\.\d s
snapshot: ok picture 3 of 3: 3000 bytes %1-shot-003\.jpg \d+\.\d s
snapshot: ok 3 of 3 pictures
)")
                    .arg(year),
                run.Out))
        << run.Out.toStdString();
    ASSERT_EQ(Files(), (QStringList{year + "-shot-001.jpg", year + "-shot-002.jpg",
                                    year + "-shot-003.jpg"}));
    // Each a frame of its own: the camera resumed between pictures.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Contents(Files()[i]), pictures_[i]) << i;

    // The freezes, start to start, are the interval apart at least.
    QList<double> freezes;
    for (const QString& frame : ReceivedFrames())
        if (frame.endsWith("RX 56 00 36 01 00"))
            freezes.append(frame.section(' ', 0, 0).toDouble());
    ASSERT_EQ(freezes.size(), 3);
    EXPECT_GE(freezes[1] - freezes[0], 0.39);
    EXPECT_GE(freezes[2] - freezes[1], 0.39);
}

// The camera's first answer to a length request is wrong: that picture fails
// in its own words, the frame is resumed, and the next two are taken.
TEST_F(CliSeries, AFailedPictureIsReportedAndTheSeriesGoesOn) {
    ASSERT_TRUE(StartSim({"--wrong-byte0", "34@1"})) << sim_.Output().toStdString();
    const clitest::TCliRun run = Cli({"--json", "snapshot", "--count", "3", "-o", "s-%n.jpg"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    const QStringList lines = run.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << run.Out.toStdString();
    QList<QJsonObject> objects;
    for (const QString& line : lines)
        objects.append(QJsonDocument::fromJson(line.toUtf8()).object());

    EXPECT_EQ(objects[0]["error"].toString(),
              "picture 1 of 3: capture not started: wrong reply to the length request");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objects[i]["name"].toString(), "snapshot") << i;
        EXPECT_EQ(objects[i]["ok"].toBool(), i > 0) << i;
        EXPECT_EQ(objects[i]["n"].toInt(), i + 1) << i;
        EXPECT_EQ(objects[i]["file"].toString(), QStringLiteral("s-%1.jpg").arg(i + 1)) << i;
    }
    const QJsonObject& summary = objects[3];
    EXPECT_FALSE(summary["ok"].toBool(true));
    EXPECT_EQ(summary["error"].toString(), "2 of 3 pictures, 1 failed");
    EXPECT_EQ(summary["pictures"].toInt(), 3);
    EXPECT_EQ(summary["failed"].toInt(), 1);

    EXPECT_EQ(Files(), (QStringList{"s-2.jpg", "s-3.jpg"}));
    EXPECT_EQ(Contents("s-2.jpg"), pictures_[1]);
    EXPECT_EQ(Contents("s-3.jpg"), pictures_[2]);
}

// Ctrl-C in the wait for the next picture (once the first has resumed the
// camera) ends the series there.
TEST_F(CliSeries, CtrlCBetweenPicturesEndsTheSeries) {
    ASSERT_TRUE(StartSim({})) << sim_.Output().toStdString();
    const clitest::TCliRun run = clitest::SignalCli(
        {"--verbose", "--port", sim_.Device(), "snapshot", "--count", "3", "--every", "600", "-o",
         "s-%n.jpg"},
        work_.path(), "SEND CMD: 56 00 36 01 03\nUART RECEIVE[5 Bytes]: 76 00 36 00 00", SIGINT);
    ASSERT_TRUE(run.Finished) << run.Err.toStdString();
    EXPECT_EQ(run.ExitCode, 130);
    EXPECT_TRUE(Matches(R"(snapshot: ok picture 1 of 3: 2148 bytes s-1\.jpg \d+\.\d s
snapshot: stopped after 1 of 3 pictures
)",
                        run.Out))
        << run.Out.toStdString();
    EXPECT_EQ(Files(), QStringList{"s-1.jpg"});
}

// A picture at each of two reports; detection is off during each download
// and on again in between, and off at the end.
TEST_F(CliSeries, MotionCaptureTakesAPictureAtEachReport) {
    ASSERT_TRUE(StartSim({"--motion-interval", "200"})) << sim_.Output().toStdString();
    const clitest::TCliRun run = Cli({"motion", "--count", "2", "--capture", "-o", "m-%n.jpg"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(Matches(R"(snapshot: ok picture 1 of 2: 2148 bytes m-1\.jpg \d+\.\d s
snapshot: ok picture 2 of 2: 4103 bytes m-2\.jpg \d+\.\d s
motion: ok 2 reports \d+\.\d s, 2 pictures
)",
                        run.Out))
        << run.Out.toStdString();
    EXPECT_EQ(Files(), (QStringList{"m-1.jpg", "m-2.jpg"}));
    EXPECT_EQ(Contents("m-1.jpg"), pictures_[0]);
    EXPECT_EQ(Contents("m-2.jpg"), pictures_[1]);

    // The switches and freezes in order (a switch-off asked again, when a
    // report came in its reply's place, counts once).
    QStringList steps;
    for (const QString& frame : ReceivedFrames()) {
        const QString step = frame.endsWith("RX 56 00 37 01 01")   ? "on"
                             : frame.endsWith("RX 56 00 37 01 00") ? "off"
                             : frame.endsWith("RX 56 00 36 01 00") ? "picture"
                                                                   : QString();
        if (!step.isEmpty() && (steps.isEmpty() || steps.back() != step)) steps.append(step);
    }
    EXPECT_EQ(steps, (QStringList{"on", "off", "picture", "on", "off", "picture"}))
        << steps.join(' ').toStdString();
}

}  // namespace
