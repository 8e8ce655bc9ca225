// Captures that cannot complete or whose picture is rejected: the message box,
// the bound on re-requests, the closed port, the picture kept in Image1 and
// the previous rimage.jpg kept as it was.

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cerrno>
#include <cstring>

#include "camera/chunk_reader.h"
#include "serial/qz_comm_device.h"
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

struct TCorruptCase {
    const char* Name;
    std::vector<uint8_t> (*Make)(const std::vector<uint8_t>& jpeg);
};

class CorruptPictureTest : public CaptureFailureTest,
                           public ::testing::WithParamInterface<TCorruptCase> {};

TEST_P(CorruptPictureTest, IsWrittenWholeAndDroppedSilentlyKeepingThePreviousPicture) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const TJpegPicture* before = ShowFirstPicture();
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->Width(), 64);
    const std::vector<uint8_t> corrupt = GetParam().Make(SmallJpeg(96, 64, 10, 10, 200));
    Sim().SetFrameBuffer(corrupt);
    Rig().Modals().Clear();

    Form().BitBtn9->click();

    EXPECT_TRUE(ImageFileBytes() == corrupt);
    EXPECT_EQ(Rig().FramesHex().back(), ControlFrame(0x03));
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_EQ(Form().Image1->Picture(), before);
    EXPECT_EQ(Form().Image1->Picture()->Width(), 64);
    EXPECT_TRUE(CommandButtonsAre(true));
}

INSTANTIATE_TEST_SUITE_P(Corruptions, CorruptPictureTest,
                         ::testing::Values(TCorruptCase{"RandomBytes",
                                                        [](const std::vector<uint8_t>& jpeg) {
                                                            return DistinctBytes(jpeg.size(), 5);
                                                        }},
                                           TCorruptCase{"StartMarkerMissing",
                                                        [](const std::vector<uint8_t>& jpeg) {
                                                            return std::vector<uint8_t>(
                                                                jpeg.begin() + 2, jpeg.end());
                                                        }},
                                           TCorruptCase{"HeaderCutShort",
                                                        [](const std::vector<uint8_t>& jpeg) {
                                                            return std::vector<uint8_t>(
                                                                jpeg.begin(), jpeg.begin() + 100);
                                                        }}),
                         [](const ::testing::TestParamInfo<TCorruptCase>& info) {
                             return info.param.Name;
                         });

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
