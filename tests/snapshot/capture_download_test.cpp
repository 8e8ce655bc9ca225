// Downloads that complete: the result lines, the frames the camera received
// and the image file, for the lengths that exercise whole and partial chunks.

#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "camera/snapshot.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/snapshot/when.h"
#include "ui/image_box.h"
#include "ui/jpeg_picture.h"
#include "ui/main_window.h"

namespace snapshottest {
namespace {

struct TLengthCase {
    uint32_t Length;
    QStringList Memo2;
    std::vector<std::pair<uint32_t, uint32_t>> Reads;  // address, count
};

void PrintTo(const TLengthCase& c, std::ostream* out) { *out << "length " << c.Length; }

class CaptureLengthTest : public TSnapshotTest,
                          public ::testing::WithParamInterface<TLengthCase> {};

TEST_P(CaptureLengthTest, ReportsProgressReadsEveryChunkOnceAndWritesTheFrame) {
    const TLengthCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = DistinctBytes(c.Length, c.Length);
    Sim().SetFrameBuffer(frame);
    Form().Memo1->appendPlainText(QStringLiteral("stale log line"));
    Form().Memo2->setPlainText(QStringLiteral("earlier result"));

    Form().BitBtn9->click();

    EXPECT_EQ(Rig().Memo2Lines(), c.Memo2);
    QStringList expected{ControlFrame(0x00), LengthFrame()};
    for (const auto& [address, count] : c.Reads) expected << ReadFrame(address, count);
    expected << ControlFrame(0x03);
    EXPECT_EQ(Rig().FramesHex(), expected);
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
    // Memo1 was cleared, then holds a sent line and a received line per frame.
    const QStringList log = Rig().Memo1Lines();
    EXPECT_EQ(log.size(), 2 * expected.size());
    EXPECT_FALSE(log.contains(QStringLiteral("stale log line")));
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_TRUE(CommandButtonsAre(true));
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, CaptureLengthTest,
    ::testing::Values(TLengthCase{100, {"length: 100", "read 100 100%"}, {{0, 100}}},
                      TLengthCase{2048, {"length: 2048", "read 2048  %100"}, {{0, 2048}}},
                      TLengthCase{4096,
                                  {"length: 4096", "read 2048  %50", "read 2048  %100"},
                                  {{0, 2048}, {2048, 2048}}},
                      TLengthCase{2064,
                                  {"length: 2064", "read 2048  %99", "read 16 100%"},
                                  {{0, 2048}, {2048, 16}}},
                      TLengthCase{8192,
                                  {"length: 8192", "read 2048  %25", "read 2048  %50",
                                   "read 2048  %75", "read 2048  %100"},
                                  {{0, 2048}, {2048, 2048}, {4096, 2048}, {6144, 2048}}}),
    [](const ::testing::TestParamInfo<TLengthCase>& info) {
        return "Length" + std::to_string(info.param.Length);
    });

using CaptureTest = TSnapshotTest;

TEST_F(CaptureTest, DownloadsALengthAbove65535WholeWithPercentagesOfTheWholeLength) {
    sim::TSimOptions options;
    options.Baud = 921600;  // the same exchanges, sooner
    ASSERT_NO_FATAL_FAILURE(StartRig(options));
    constexpr uint32_t Length = 70000;  // 34 whole chunks and 368 bytes
    const std::vector<uint8_t> frame = DistinctBytes(Length, 7);
    Sim().SetFrameBuffer(frame);

    Form().BitBtn9->click();

    const QStringList lines = Rig().Memo2Lines();
    ASSERT_EQ(lines.size(), 1 + 34 + 1);
    EXPECT_EQ(lines.front(), QStringLiteral("length: 70000"));
    EXPECT_EQ(lines[1], QStringLiteral("read 2048  %2"));
    EXPECT_EQ(lines[17], QStringLiteral("read 2048  %49"));
    EXPECT_EQ(lines[34], QStringLiteral("read 2048  %99"));
    EXPECT_EQ(lines.back(), QStringLiteral("read 368 100%"));
    for (uint32_t k = 1; k <= 34; ++k) {
        EXPECT_EQ(lines[static_cast<int>(k)],
                  QStringLiteral("read 2048  %") + QString::number(k * 204800 / Length));
    }
    const QStringList frames = Rig().FramesHex();
    ASSERT_EQ(frames.size(), 2 + 35 + 1);
    for (uint32_t k = 0; k < 34; ++k) {
        EXPECT_EQ(frames[static_cast<int>(2 + k)], ReadFrame(k * 2048, 2048));
    }
    EXPECT_EQ(frames[36], ReadFrame(34 * 2048, 368));
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
}

TEST_F(CaptureTest, AChunkReplyOneByteShortIsRequestedAgainAndWrittenOnce) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = DistinctBytes(4096, 11);
    Sim().SetFrameBuffer(frame);
    Sim().SetCutReplyAfter(0x32, 2057, 1);

    Form().BitBtn9->click();

    EXPECT_EQ(Rig().FramesHex(),
              (QStringList{ControlFrame(0x00), LengthFrame(), ReadFrame(0, 2048),
                           ReadFrame(0, 2048), ReadFrame(2048, 2048), ControlFrame(0x03)}));
    EXPECT_EQ(Rig().Memo2Lines(),
              (QStringList{"length: 4096", "read 2048  %50", "read 2048  %100"}));
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
    EXPECT_EQ(Rig().Memo1Lines().filter(QStringLiteral("UART RECEIVE[2057 Bytes]")).size(), 1);
}

TEST_F(CaptureTest, LengthZeroSendsTwoFramesAndTouchesNeitherResultNorFile) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetFrameBuffer({});
    Form().Memo2->setPlainText(QStringLiteral("earlier result"));

    // No file yet: none is created.
    Form().BitBtn9->click();
    EXPECT_EQ(Rig().FramesHex(), (QStringList{ControlFrame(0x00), LengthFrame()}));
    EXPECT_FALSE(ImageFileExists());

    // A file from before stays as it is.
    Sim().ClearFrames();
    ASSERT_NO_FATAL_FAILURE(WriteImageFile("earlier picture"));
    Form().BitBtn9->click();
    EXPECT_EQ(Rig().FramesHex(), (QStringList{ControlFrame(0x00), LengthFrame()}));
    const std::vector<uint8_t> file = ImageFileBytes();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(file.data()), file.size()),
              QByteArray("earlier picture"));

    EXPECT_EQ(Rig().Memo2Lines(), QStringList{"earlier result"});
    EXPECT_TRUE(CommandButtonsAre(true));
}

TEST_F(CaptureTest, SnapshotShowsTheCamerasPictureAndLeavesItsBytesInTheFile) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    std::vector<uint8_t> served;
    bool buttonsOffDuringCapture = false;
    TWhen when;
    // Between control 00 and control 03 the simulator serves a frozen frame.
    when.Add([&] { return Rig().FramesHex().contains(ReadFrame(0, 2048)); },
             [&] {
                 served = Sim().FrameBuffer();
                 buttonsOffDuringCapture = CommandButtonsAre(false);
             });

    Form().BitBtn9->click();

    ASSERT_FALSE(served.empty());
    EXPECT_TRUE(ImageFileBytes() == served) << "file of " << ImageFileBytes().size() << " bytes";
    EXPECT_EQ(Rig().Memo2Lines().front(),
              QStringLiteral("length: ") + QString::number(served.size()));
    EXPECT_TRUE(Rig().Memo2Lines().back().endsWith(QStringLiteral("100%")));
    EXPECT_TRUE(buttonsOffDuringCapture);
    EXPECT_TRUE(CommandButtonsAre(true));

    ASSERT_TRUE(Form().Image1->HasPicture());
    EXPECT_EQ(Form().Image1->Picture()->Width(), Sim().PictureWidth());
    EXPECT_EQ(Form().Image1->Picture()->Height(), Sim().PictureHeight());
    Form().Image1->grab();  // the first draw decodes
    EXPECT_TRUE(Form().Image1->Picture()->Decoded());
}

TEST_F(CaptureTest, AShorterPictureOverwritesTheLongerFileBeforeIt) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    Sim().SetFrameBuffer(DistinctBytes(4096, 1));
    Form().BitBtn9->click();
    ASSERT_EQ(ImageFileBytes().size(), 4096u);

    const std::vector<uint8_t> shorter = DistinctBytes(100, 2);
    Sim().SetFrameBuffer(shorter);
    Form().BitBtn9->click();
    EXPECT_TRUE(ImageFileBytes() == shorter) << "file of " << ImageFileBytes().size() << " bytes";
}

}  // namespace
}  // namespace snapshottest
