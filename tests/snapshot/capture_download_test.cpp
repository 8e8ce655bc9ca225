// Downloads that complete: the result lines, the frames the camera received
// and the image file, for the lengths that exercise whole and partial chunks.

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "camera/capture_result.h"
#include "camera/snapshot.h"
#include "tests/snapshot/small_jpeg.h"
#include "tests/snapshot/snapshot_fixture.h"
#include "tests/snapshot/when.h"
#include "ui/image_box.h"
#include "ui/jpeg_picture.h"
#include "ui/main_window.h"

namespace snapshottest {
namespace {

// One capture and its expected trace: Memo2 without the closing reason line, and the chunk reads
// in the order the camera must receive them.
struct TLengthCase {
    uint32_t Length;
    QStringList Memo2;
    std::vector<std::pair<uint32_t, uint32_t>> Reads;  // address, count
};

// GoogleTest finds this by argument-dependent lookup and names the case by its length instead of
// dumping the struct's bytes.
void PrintTo(const TLengthCase& c, std::ostream* out) { *out << "length " << c.Length; }

// Memo2's lines of a capture of bytes that are no JPEG, without the last line,
// which must say why the picture is not shown.
QStringList LinesBeforeTheReason(const QStringList& memo2) {
    QStringList lines = memo2;
    // The empty check has to come first, as takeLast() needs an element. takeLast() also removes
    // the reason line, so what is returned holds just the length and progress lines.
    if (lines.isEmpty() ||
        !lines.takeLast().startsWith(QStringLiteral("picture not shown: Not a JPEG file")))
        ADD_FAILURE() << "no reason line: " << memo2.join(" / ").toStdString();
    return lines;
}

class CaptureLengthTest : public TSnapshotTest,
                          public ::testing::WithParamInterface<TLengthCase> {};

TEST_P(CaptureLengthTest, ReportsProgressReadsEveryChunkOnceAndWritesTheFrame) {
    const TLengthCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = DistinctBytes(c.Length, c.Length);
    Sim().SetFrameBuffer(frame);
    // Both memos get old text first: the exact comparison of Memo2 and the search in Memo1 fail if
    // a capture merely appends.
    Form().Memo1->appendPlainText(QStringLiteral("stale log line"));
    Form().Memo2->setPlainText(QStringLiteral("earlier result"));

    // The checks follow without any wait, so the click must not return before the capture has
    // ended.
    Form().BitBtn9->click();

    EXPECT_EQ(LinesBeforeTheReason(Rig().Memo2Lines()), c.Memo2);
    // The order matters: control 00 freezes the frame before its length is asked for, and control
    // 03 lets the camera run again after the last chunk.
    QStringList expected{ControlFrame(0x00), LengthFrame()};
    for (const auto& [address, count] : c.Reads) expected << ReadFrame(address, count);
    expected << ControlFrame(0x03);
    EXPECT_EQ(Rig().FramesHex(), expected);
    // Compared inside EXPECT_TRUE, so a failure prints the file's size and not thousands of bytes.
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
    // Memo1 was cleared, then holds a sent line and a received line per frame.
    const QStringList log = Rig().Memo1Lines();
    EXPECT_EQ(log.size(), 2 * expected.size());
    EXPECT_FALSE(log.contains(QStringLiteral("stale log line")));
    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    EXPECT_TRUE(CommandButtonsAre(true));
}

// A whole chunk reports "%N", the share of the length read so far, rounded down; a partial last
// chunk reports "100%". For 2064 bytes the first chunk gives 2048 * 100 / 2064 = 99, and the
// remaining 16 bytes finish it. 2048, 4096 and 8192 divide evenly and must not be followed by a
// read of 0 bytes.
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
        // GoogleTest requires these names to be unique and made of letters, digits and
        // underscores.
        return "Length" + std::to_string(info.param.Length);
    });

using CaptureTest = TSnapshotTest;

TEST_F(CaptureTest, DownloadsALengthAbove65535WholeWithPercentagesOfTheWholeLength) {
    sim::TSimOptions options;
    options.Baud = 0;  // the same exchanges, sooner (the window stays at its own rate)
    ASSERT_NO_FATAL_FAILURE(StartRig(options));
    // Cut to 16 bits this length would be 4464, so a capture that lost the high bytes would stop
    // after three reads.
    constexpr uint32_t Length = 70000;  // 34 whole chunks and 368 bytes
    const std::vector<uint8_t> frame = DistinctBytes(Length, 7);
    Sim().SetFrameBuffer(frame);

    Form().BitBtn9->click();

    const QStringList lines = LinesBeforeTheReason(Rig().Memo2Lines());
    // One length line, 34 whole chunks and the partial one. It is an assertion because the lines
    // are indexed below.
    ASSERT_EQ(lines.size(), 1 + 34 + 1);
    EXPECT_EQ(lines.front(), QStringLiteral("length: 70000"));
    // 2048 * 100 / 70000 is 2.9, rounded down to 2; in the same way chunk 17 gives 49.7 and chunk
    // 34 gives 99.5.
    EXPECT_EQ(lines[1], QStringLiteral("read 2048  %2"));
    EXPECT_EQ(lines[17], QStringLiteral("read 2048  %49"));
    EXPECT_EQ(lines[34], QStringLiteral("read 2048  %99"));
    EXPECT_EQ(lines.back(), QStringLiteral("read 368 100%"));
    for (uint32_t k = 1; k <= 34; ++k) {
        EXPECT_EQ(lines[static_cast<int>(k)],
                  QStringLiteral("read 2048  %") + QString::number(k * 204800 / Length));
    }
    const QStringList frames = Rig().FramesHex();
    // The control 00 and length frames, 35 reads and the closing control 03; the reads therefore
    // take indexes 2 to 36.
    ASSERT_EQ(frames.size(), 2 + 35 + 1);
    for (uint32_t k = 0; k < 34; ++k) {
        EXPECT_EQ(frames[static_cast<int>(2 + k)], ReadFrame(k * 2048, 2048));
    }
    // The last read starts at 69632 and asks for the 368 bytes that remain, not a full chunk.
    EXPECT_EQ(frames[36], ReadFrame(34 * 2048, 368));
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
}

TEST_F(CaptureTest, AChunkReplyOneByteShortIsRequestedAgainAndWrittenOnce) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    const std::vector<uint8_t> frame = DistinctBytes(4096, 11);
    Sim().SetFrameBuffer(frame);
    // A full reply is 2058 bytes: 2048 of data between two 5-byte acknowledgements. Cut at 2057,
    // it has all the picture data but not the end of the closing acknowledgement, and must still
    // be refused.
    Sim().SetCutReplyAfter(0x32, 2057, 1);

    Form().BitBtn9->click();

    EXPECT_EQ(Rig().FramesHex(),
              (QStringList{ControlFrame(0x00), LengthFrame(), ReadFrame(0, 2048),
                           ReadFrame(0, 2048), ReadFrame(2048, 2048), ControlFrame(0x03)}));
    // The short reply adds no progress line, so the percentages still go 50, 100.
    EXPECT_EQ(LinesBeforeTheReason(Rig().Memo2Lines()),
              (QStringList{"length: 4096", "read 2048  %50", "read 2048  %100"}));
    EXPECT_TRUE(ImageFileBytes() == frame) << "file of " << ImageFileBytes().size() << " bytes";
    EXPECT_EQ(Rig().Memo1Lines().filter(QStringLiteral("UART RECEIVE[2057 Bytes]")).size(), 1);
}

// An empty frame buffer: the camera is told to resume (so that the next
// capture freezes a new frame), Memo2 says so in place of the earlier lines,
// no file is made or changed, and the box shows nothing.
TEST_F(CaptureTest, LengthZeroResumesTheCameraSaysSoAndLeavesTheBoxAndFileAlone) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    // A real picture comes first, so there is a shown image and a file that the empty captures
    // could wrongly keep or change.
    Sim().SetFrameBuffer(SmallJpeg(32, 16, 200, 40, 40));
    Form().BitBtn9->click();
    ASSERT_TRUE(Form().Image1->HasPicture());
    const std::vector<uint8_t> earlierFile = ImageFileBytes();
    const QStringList noPicture{QString::fromUtf8(Vc0706::NoPictureText)};
    Sim().SetFrameBuffer({});

    // The second round starts from an already empty box and shows that the first left the window
    // and camera ready for another capture.
    for (int capture = 0; capture < 2; ++capture) {
        // Without this the list would also hold the frames of the captures before.
        Sim().ClearFrames();
        Form().BitBtn9->click();
        EXPECT_EQ(Rig().FramesHex(),
                  (QStringList{ControlFrame(0x00), LengthFrame(), ControlFrame(0x03)}));
        EXPECT_EQ(Rig().Memo2Lines(), noPicture);
        EXPECT_FALSE(Form().Image1->HasPicture());
        EXPECT_TRUE(ImageFileBytes() == earlierFile);
        EXPECT_TRUE(CommandButtonsAre(true));
    }

    // Without a file from before, none is made.
    ASSERT_TRUE(QFile::remove(ImagePath()));
    Form().BitBtn9->click();
    EXPECT_FALSE(ImageFileExists());
    EXPECT_EQ(Rig().Memo2Lines(), noPicture);
}

TEST_F(CaptureTest, SnapshotShowsTheCamerasPictureAndLeavesItsBytesInTheFile) {
    ASSERT_NO_FATAL_FAILURE(StartRig());
    std::vector<uint8_t> served;
    bool buttonsOffDuringCapture = false;
    TWhen when;
    // Between control 00 and control 03 the simulator serves a frozen frame.
    when.Add([&] { return Rig().FramesHex().contains(ReadFrame(0, 2048)); },
             [&] {
                 // Copied while the capture is under way, since the camera moves on to new frames
                 // after control 03 and the buffer would no longer be the one downloaded.
                 served = Sim().FrameBuffer();
                 buttonsOffDuringCapture = CommandButtonsAre(false);
             });

    Form().BitBtn9->click();

    // Also proves that the action ran: if its condition was never met, served is still empty.
    ASSERT_FALSE(served.empty());
    EXPECT_TRUE(ImageFileBytes() == served) << "file of " << ImageFileBytes().size() << " bytes";
    EXPECT_EQ(Rig().Memo2Lines().front(),
              QStringLiteral("length: ") + QString::number(served.size()));
    // No reason line follows here, as the bytes are a JPEG. "100%" is the form of a partial last
    // chunk; a picture of an exact multiple of 2048 bytes would end in "%100".
    EXPECT_TRUE(Rig().Memo2Lines().back().endsWith(QStringLiteral("100%")));
    EXPECT_TRUE(buttonsOffDuringCapture);
    EXPECT_TRUE(CommandButtonsAre(true));

    // Picture() is dereferenced below, so the test stops here if the box is empty.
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

    // The file has to shrink from 4096 to 100 bytes; writing over its start alone would leave 3996
    // bytes of the earlier picture behind the new one.
    const std::vector<uint8_t> shorter = DistinctBytes(100, 2);
    Sim().SetFrameBuffer(shorter);
    Form().BitBtn9->click();
    EXPECT_TRUE(ImageFileBytes() == shorter) << "file of " << ImageFileBytes().size() << " bytes";
}

}  // namespace
}  // namespace snapshottest
