// Captures that cannot complete or whose picture cannot be shown: the message
// box, the bound on re-requests, the closed port, the picture kept in Image1
// and the previous rimage.jpg kept as it was; a picture that cannot be shown
// leaves Image1 empty with its reason in Memo2.

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "camera/chunk_reader.h"
#include "serial/qz_comm_device.h"
#include "tests/picture/jpeg_maker.h"
#include "tests/snapshot/small_jpeg.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/snapshot/when.h"
#include "tests/support/named_case.h"
#include "ui/image_box.h"
#include "ui/jpeg_picture.h"
#include "ui/main_window.h"

namespace snapshottest {
namespace {

using testsupport::PrintTo;

class CaptureFailureTest : public TSnapshotTest {
  protected:
    // A first capture that puts a small picture into Image1.
    const TJpegPicture* ShowFirstPicture() {
        Sim().SetFrameBuffer(SmallJpeg(64, 48, 200, 40, 40));
        Form().BitBtn9->click();
        Sim().ClearFrames();
        return Form().Image1->Picture();
    }
};

TEST_F(CaptureFailureTest, AnImageFileThatCannotBeCreatedShowsFileErrorAndResumesTheCamera) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const TJpegPicture* before = ShowFirstPicture();
    ASSERT_NE(before, nullptr);
    // The tests may run as root, whom file permissions do not stop: a
    // directory in the file's place makes it unopenable for anyone.
    ASSERT_TRUE(QFile::remove(ImagePath()));
    ASSERT_TRUE(QDir().mkdir(ImagePath()));
    Sim().SetFrameBuffer(DistinctBytes(4096, 3));
    Rig().Modals().Clear();

    Form().BitBtn9->click();

    ASSERT_EQ(Rig().Modals().Boxes().size(), 1);
    EXPECT_EQ(Rig().Modals().Boxes().front().Title, QStringLiteral("File Error"));
    EXPECT_EQ(Rig().Modals().Boxes().front().Text, QStringLiteral("建立临时文件失败!"));
    EXPECT_EQ(Rig().FramesHex(),
              (QStringList{ControlFrame(0x00), LengthFrame(), ControlFrame(0x03)}));
    EXPECT_EQ(Rig().Memo2Lines(),
              (QStringList{"length: 4096", "cannot write rimage.jpg: " +
                                               QString::fromLocal8Bit(std::strerror(EISDIR))}));
    EXPECT_EQ(Form().Image1->Picture(), before);
    EXPECT_TRUE(CommandButtonsAre(true));
}

struct TLengthFailureCase {
    const char* Name;
    void (*Arm)(sim::TSimCamera& sim);
    const char* Result;  // what Memo2 then holds
};

class LengthFailureTest : public CaptureFailureTest,
                          public ::testing::WithParamInterface<TLengthFailureCase> {};

// The camera froze its frame at control 00: a capture that cannot go on
// resumes it, so the next snapshot is of a new frame, and says why it stopped.
TEST_P(LengthFailureTest, ResumesTheCameraAndSaysWhyTheCaptureDidNotStart) {
    const TLengthFailureCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    WriteImageFile("earlier picture");
    const std::vector<uint8_t> previousFile = ImageFileBytes();
    Sim().SetFrameBuffer(DistinctBytes(4096, 5));
    c.Arm(Sim());

    Form().BitBtn9->click();

    EXPECT_EQ(Rig().FramesHex(),
              (QStringList{ControlFrame(0x00), LengthFrame(), ControlFrame(0x03)}));
    EXPECT_EQ(Rig().Memo2Lines(), QStringList{QString::fromUtf8(c.Result)});
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_TRUE(ImageFileBytes() == previousFile);
    EXPECT_TRUE(CommandButtonsAre(true));
}

INSTANTIATE_TEST_SUITE_P(
    Length, LengthFailureTest,
    ::testing::Values(
        TLengthFailureCase{"NoReply", [](sim::TSimCamera& sim) { sim.SetNoReplyTo(0x34, 1); },
                           "capture not started: no reply to the length request"},
        TLengthFailureCase{"Short", [](sim::TSimCamera& sim) { sim.SetCutReplyAfter(0x34, 8, 1); },
                           "capture not started: no reply to the length request"},
        TLengthFailureCase{"WrongEcho",
                           [](sim::TSimCamera& sim) { sim.SetWrongEcho(0x34, true, 1); },
                           "capture not started: wrong reply to the length request"}),
    [](const ::testing::TestParamInfo<TLengthFailureCase>& info) { return info.param.Name; });

std::vector<uint8_t> Bytes(const QByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

QImage Flat(int width, int height) { return FlatPicture(width, height, QColor(10, 10, 200)); }

struct TUnshownCase {
    const char* Name;
    std::vector<uint8_t> (*Make)();
    const char* Reason;  // how the reason begins: libjpeg's words, or a limit's
};

class UnshownPictureTest : public CaptureFailureTest,
                           public ::testing::WithParamInterface<TUnshownCase> {};

// A picture saved whole that cannot be shown: the box is left empty, never
// showing the earlier picture beside this capture's lines, and Memo2 ends
// with one line saying why. The next good picture shows again.
TEST_P(UnshownPictureTest, IsWrittenWholeAndLeavesTheBoxEmptyWithTheReason) {
    const TUnshownCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    ASSERT_NE(ShowFirstPicture(), nullptr);
    const std::vector<uint8_t> served = c.Make();
    Sim().SetFrameBuffer(served);
    Rig().Modals().Clear();

    Form().BitBtn9->click();

    EXPECT_TRUE(ImageFileBytes() == served);
    EXPECT_EQ(Rig().FramesHex().back(), ControlFrame(0x03));
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_FALSE(Form().Image1->HasPicture());
    const QStringList lines = Rig().Memo2Lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.front(), QStringLiteral("length: ") + QString::number(served.size()));
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral("100%")));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("picture not shown: ") +
                                        QString::fromUtf8(c.Reason)))
        << lines.back().toStdString();
    EXPECT_TRUE(CommandButtonsAre(true));

    Sim().SetFrameBuffer(SmallJpeg(32, 16, 40, 200, 40));
    Form().BitBtn9->click();
    ASSERT_TRUE(Form().Image1->HasPicture());
    EXPECT_EQ(Form().Image1->Picture()->Width(), 32);
    EXPECT_TRUE(Rig().Memo2Lines().back().endsWith(QStringLiteral("100%")));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, UnshownPictureTest,
    ::testing::Values(
        TUnshownCase{"RandomBytes", [] { return DistinctBytes(3000, 5); }, "Not a JPEG file"},
        TUnshownCase{"StartMarkerMissing",
                     [] {
                         const std::vector<uint8_t> jpeg = SmallJpeg(96, 64, 10, 10, 200);
                         return std::vector<uint8_t>(jpeg.begin() + 2, jpeg.end());
                     },
                     "Not a JPEG file"},
        TUnshownCase{"Png", [] { return Bytes(PngBytes(Flat(96, 64))); },
                     "Not a JPEG file: starts with 0x89 0x50"},
        TUnshownCase{"HeaderCutShort",
                     [] {
                         const std::vector<uint8_t> jpeg = SmallJpeg(96, 64, 10, 10, 200);
                         return std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 100);
                     },
                     "Premature end of JPEG file"},
        TUnshownCase{"DataCut",
                     [] {
                         const QByteArray jpeg = EncodeJpeg(Flat(96, 64));
                         const qsizetype data = FindLandmarks(jpeg).ScanData;
                         return Bytes(jpeg.left(data + (jpeg.size() - data) / 2));
                     },
                     "Premature end of JPEG file"},
        TUnshownCase{"TooLarge",
                     [] { return Bytes(WithDeclaredSize(EncodeJpeg(Flat(96, 64)), 5000, 5000)); },
                     "JPEG picture of 5000 x 5000 pixels refused"},
        TUnshownCase{"Cmyk",
                     [] {
                         TJpegOptions cmyk;
                         cmyk.Cmyk = true;
                         return Bytes(EncodeJpeg(Flat(96, 64), cmyk));
                     },
                     "Unsupported color conversion request"}),
    [](const ::testing::TestParamInfo<TUnshownCase>& info) { return info.param.Name; });

TEST_F(CaptureFailureTest, ACameraThatStopsAnsweringHalfwayIsGivenUpAfterTheBound) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const TJpegPicture* before = ShowFirstPicture();
    ASSERT_NE(before, nullptr);
    const std::vector<uint8_t> previousFile = ImageFileBytes();
    Sim().SetFrameBuffer(DistinctBytes(8192, 9));
    // Control 00, the length and the first chunk are answered; nothing after.
    Sim().SetStopAnsweringAfter(3);
    Rig().Modals().Clear();

    Form().BitBtn9->click();

    QStringList expected{ControlFrame(0x00), LengthFrame(), ReadFrame(0, 2048)};
    for (int i = 0; i < Vc0706::MaxChunkAttempts; ++i) expected << ReadFrame(2048, 2048);
    expected << ControlFrame(0x03);  // the camera is told to go on
    EXPECT_EQ(Rig().FramesHex(), expected);
    EXPECT_EQ(Rig().Memo2Lines(), (QStringList{"length: 8192", "read 2048  %25",
                                               "read failed at 2048: capture abandoned"}));
    EXPECT_TRUE(ImageFileBytes() == previousFile) << "the previous file is kept as it was";
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{"rimage.jpg"}) << "no temporary file left";
    EXPECT_EQ(Form().Image1->Picture(), before);
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_TRUE(CommandButtonsAre(true));
}

TEST_F(CaptureFailureTest, APortClosedDuringTheDownloadEndsItWithoutFurtherRequests) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const TJpegPicture* before = ShowFirstPicture();
    ASSERT_NE(before, nullptr);
    const std::vector<uint8_t> previousFile = ImageFileBytes();
    Sim().SetFrameBuffer(DistinctBytes(8192, 13));
    // Slow replies leave time to close the port while the second chunk is awaited.
    Sim().SetReplyDelay(0x32, 300);
    Rig().Modals().Clear();
    TWhen when;
    const QString secondRequest = QStringLiteral("SEND CMD: ") + ReadFrame(2048, 2048);
    when.Add([&] { return Rig().Memo1Lines().contains(secondRequest); },
             [&] { Form().BitBtn1->click(); });

    Form().BitBtn9->click();

    ASSERT_EQ(when.Pending(), 0);
    EXPECT_FALSE(Form().QzComm1->Active());
    EXPECT_EQ(Rig().FramesHex(), (QStringList{ControlFrame(0x00), LengthFrame(), ReadFrame(0, 2048),
                                              ReadFrame(2048, 2048)}));
    EXPECT_EQ(Rig().Memo2Lines(), (QStringList{"length: 8192", "read 2048  %25",
                                               "read failed at 2048: capture abandoned"}));
    // Nothing more was tried on the closed port, so no "串口未打开" box.
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_TRUE(ImageFileBytes() == previousFile);
    EXPECT_EQ(Form().Image1->Picture(), before);
}

}  // namespace
}  // namespace snapshottest
