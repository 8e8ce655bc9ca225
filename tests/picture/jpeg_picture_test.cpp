// TJpegPicture against real libjpeg: what loads, what decodes, and what a
// rejected, truncated or damaged file does.
#include "ui/jpeg_picture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <random>

#include "tests/picture/jpeg_maker.h"
#include "tests/picture/pixel_checks.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// Red and blue differ by 200 in the red channel and 170 in the blue one, so a pixel of one picture
// cannot be mistaken for the other after JPEG rounding.
const QColor PictureRed(220, 30, 40);
const QColor PictureBlue(20, 40, 210);

// One flat picture to encode and decode again. Name becomes the tail of the test's name, so it
// must be unique in the list and hold letters, digits and underscores only.
struct TDecodeCase {
    const char* Name;
    QSize Size;
    QColor Colour;
    // Empty options mean a baseline colour file at quality 95 with 4:2:0 chroma.
    TJpegOptions Options;
};

// The parameter is copied into the test by GetParam's reference, so the cases need no fixture
// state of their own.
class DecodeTest : public testing::TestWithParam<TDecodeCase> {};

TEST_P(DecodeTest, DecodesToDeclaredSizeAndColour) {
    const TDecodeCase& c = GetParam();
    TJpegPicture picture;
    picture.LoadFromBytes(
        EncodeJpeg(FlatPicture(c.Size.width(), c.Size.height(), c.Colour), c.Options));
    EXPECT_EQ(picture.Width(), c.Size.width());
    EXPECT_EQ(picture.Height(), c.Size.height());
    // Has to be asked before Bitmap() is called, because that call is what decodes the picture.
    EXPECT_FALSE(picture.Decoded()) << "loading must read the header only";

    const QImage& bitmap = picture.Bitmap();
    // Stops the test here on a failed decode, since the pixel checks below need a real bitmap.
    ASSERT_FALSE(bitmap.isNull()) << picture.DecodeError();
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    EXPECT_EQ(bitmap.size(), c.Size);
    // Last column and row. For the 17 x 9 case they are 16 and 8, and the middle probe is (8, 4).
    // Column 16 lies alone in the second 16-pixel MCU, so the right-hand corners show whether the
    // partly filled block at the edge is decoded and cropped properly.
    const int right = c.Size.width() - 1;
    const int bottom = c.Size.height() - 1;
    for (const QPoint p : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
                           QPoint(right / 2, bottom / 2)}) {
        EXPECT_TRUE(Near(bitmap.pixelColor(p), c.Colour))
            << "at " << p.x() << "," << p.y() << ": " << bitmap.pixelColor(p).name().toStdString();
    }
}

TJpegOptions Progressive() {
    TJpegOptions o;
    o.Progressive = true;
    return o;
}
// A grayscale file stores brightness only, so its case uses a colour with equal channels. The
// bitmap must still come out as RGB888.
TJpegOptions Grayscale() {
    TJpegOptions o;
    o.Grayscale = true;
    return o;
}
// Without chroma subsampling an MCU is 8 x 8 pixels, so the 60 rows of this case make 8 MCU rows,
// with a restart marker between each row and the next.
TJpegOptions FullChromaWithRestarts() {
    TJpegOptions o;
    o.FullChroma = true;
    o.RestartRows = 1;
    return o;
}

// Each case changes one property of the file: its size, its scan order, its components, or its
// chroma sampling together with restart markers.
INSTANTIATE_TEST_SUITE_P(
    Pictures, DecodeTest,
    testing::Values(TDecodeCase{"vga", {640, 480}, PictureRed, {}},
                    TDecodeCase{"larger_than_box", {700, 500}, PictureBlue, {}},
                    TDecodeCase{"odd_size", {17, 9}, QColor(40, 200, 90), {}},
                    TDecodeCase{"progressive", {320, 240}, PictureBlue, Progressive()},
                    TDecodeCase{"grayscale", {64, 48}, QColor(128, 128, 128), Grayscale()},
                    TDecodeCase{"full_chroma_restarts",
                                {100, 60},
                                QColor(250, 220, 10),
                                FullChromaWithRestarts()}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegPicture, DecodesOnceAndKeepsTheResult) {
    TJpegPicture picture;
    picture.LoadFromBytes(EncodeJpeg(FlatPicture(32, 16, PictureRed)));
    const QImage& first = picture.Bitmap();
    // Taken before the second call, because `first` is a reference to the object that call
    // returns. Decoding again into the same QImage would keep its address but change its cache
    // key, so both the address and the key are compared.
    const qint64 key = first.cacheKey();
    const QImage& second = picture.Bitmap();
    EXPECT_TRUE(picture.Decoded());
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.cacheKey(), key) << "a second call must not decode again";
}

TEST(JpegPicture, NewLoadReplacesTheDecodedPicture) {
    TJpegPicture picture;
    picture.LoadFromBytes(EncodeJpeg(FlatPicture(32, 16, PictureRed)));
    // This also forces a decode, so that the next load has a finished bitmap to discard. Without
    // it the test could not notice a stale one.
    ASSERT_TRUE(Near(picture.Bitmap().pixelColor(5, 5), PictureRed));
    picture.LoadFromBytes(EncodeJpeg(FlatPicture(48, 24, PictureBlue)));
    EXPECT_FALSE(picture.Decoded());
    // The second picture differs in size as well as colour, so a bitmap left from the first load
    // would fail both checks.
    EXPECT_EQ(picture.Bitmap().size(), QSize(48, 24));
    EXPECT_TRUE(Near(picture.Bitmap().pixelColor(5, 5), PictureBlue));
}

// Asking for the bitmap before any load is allowed and gives a null image, not an exception.
TEST(JpegPicture, NothingLoadedGivesNullBitmap) {
    TJpegPicture picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_TRUE(picture.Bitmap().isNull());
}

TEST(JpegPicture, LoadFromFileReadsTheWholeFile) {
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "a.jpg", EncodeJpeg(FlatPicture(700, 500, PictureBlue)));
    TJpegPicture picture;
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.Bitmap().size(), QSize(700, 500));
    // The last pixel of the last row depends on the end of the coded data, so it stands for the
    // whole file having been read.
    EXPECT_TRUE(Near(picture.Bitmap().pixelColor(699, 499), PictureBlue));
}

// libjpeg reads a CMYK header but cannot turn CMYK into RGB: such a file
// loads and is never shown.
TEST(JpegPicture, CmykPictureLoadsButIsNotShown) {
    TJpegOptions options;
    options.Cmyk = true;
    TJpegPicture picture;
    // Loading reads just the header, which is valid here. The colour conversion fails later, in
    // Bitmap(), so the size is known although no picture can be made.
    ASSERT_NO_THROW(picture.LoadFromBytes(EncodeJpeg(FlatPicture(32, 32, PictureRed), options)));
    EXPECT_EQ(picture.Width(), 32);
    EXPECT_TRUE(picture.Bitmap().isNull());
    EXPECT_TRUE(picture.DecodeFailed());
    EXPECT_FALSE(picture.DecodeError().empty());
}

// ---- files whose header is rejected ------------------------------------

QByteArray RandomBytes(int count, unsigned seed) {
    // A std::mt19937 with a given seed yields the same sequence on every platform, so the bytes
    // are the same in each run. The count must be at least 1, as the first byte is overwritten
    // below.
    std::mt19937 generator(seed);
    QByteArray bytes(count, '\0');
    for (char& b : bytes) b = char(generator() & 0xFF);
    bytes[0] = 'R';  // never a JPEG start marker by chance
    return bytes;
}

// Keeps everything before the frame header marker and closes it with an end marker (FF D9). The
// result is a well-formed tables-only stream, which has no frame and so no picture size to read.
QByteArray TablesOnly() {
    const QByteArray jpeg = EncodeJpeg(FlatPicture(16, 16, PictureRed));
    return jpeg.left(FindLandmarks(jpeg).FrameHeader) + QByteArray("\xFF\xD9", 2);
}

struct TRejectedCase {
    const char* Name;
    // Called twice by the test, once for the file and once for the bytes in memory, so it must
    // return the same bytes each time.
    std::function<QByteArray()> Bytes;
};

class RejectedHeaderTest : public testing::TestWithParam<TRejectedCase> {};

// A refused load must leave the earlier picture untouched, decoded bitmap included. This is unlike
// the image box, which is left empty when a file is rejected.
TEST_P(RejectedHeaderTest, ThrowsAndKeepsThePreviousPicture) {
    TJpegPicture picture;
    picture.LoadFromBytes(EncodeJpeg(FlatPicture(40, 20, PictureRed)));
    ASSERT_FALSE(picture.Bitmap().isNull());
    // Bitmap() has decoded the first picture by now. The same key at the end shows that this very
    // bitmap survived both refused loads and was not decoded anew.
    const qint64 key = picture.Bitmap().cacheKey();

    QTemporaryDir dir;
    const QString path = WriteFile(dir, "bad.jpg", GetParam().Bytes());
    EXPECT_THROW(picture.LoadFromFile(path), EJpegError);
    EXPECT_THROW(picture.LoadFromBytes(GetParam().Bytes()), EJpegError);

    EXPECT_EQ(picture.Width(), 40);
    EXPECT_EQ(picture.Height(), 20);
    EXPECT_TRUE(picture.Decoded());
    EXPECT_EQ(picture.Bitmap().cacheKey(), key);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RejectedHeaderTest,
    testing::Values(TRejectedCase{"empty", [] { return QByteArray(); }},
                    TRejectedCase{"random_bytes", [] { return RandomBytes(3000, 7); }},
                    TRejectedCase{"png", [] { return PngBytes(FlatPicture(16, 16, PictureRed)); }},
                    TRejectedCase{"text", [] { return QByteArray("length: 100\r\n"); }},
                    TRejectedCase{"start_marker_then_noise",
                                  [] { return QByteArray("\xFF\xD8", 2) + RandomBytes(500, 3); }},
                    TRejectedCase{"tables_without_image", TablesOnly}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegPicture, MissingFileThrows) {
    QTemporaryDir dir;
    TJpegPicture picture;
    EXPECT_THROW(picture.LoadFromFile(dir.filePath("none.jpg")), EJpegError);
    EXPECT_TRUE(picture.Empty());
}

// ---- truncated and damaged files ----------------------------------------
// A file cut inside its header is refused at load. A file whose header is
// whole but whose data ends early (even by only its end marker) loads, and
// its decode fails: no partial picture is ever produced.

enum class TOutcome { Refused, NotShown, Shown };

struct TCutCase {
    const char* Name;
    // Gives the number of bytes to keep from the start of the file, computed from its landmarks
    // and its full size.
    std::function<qsizetype(const TJpegLandmarks&, qsizetype size)> Cut;
    TOutcome Outcome;
};

// The colour edges at x = 40 and y = 24 run through the middle of 16 x 16 MCUs, which gives the
// coded data some content for cuts and damage to land in. The other tests that use this picture
// rely on it decoding when left unaltered.
QByteArray CutSource() {
    return EncodeJpeg(QuadrantPicture(
        {96, 64}, {40, 24}, {PictureRed, PictureBlue, QColor(0, 200, 200), QColor(250, 250, 250)}));
}

// Checks one file against one outcome. Each call starts with a new picture, so Empty() after a
// refusal means that nothing of the refused file was kept.
void ExpectOutcome(const QByteArray& bytes, TOutcome outcome) {
    TJpegPicture picture;
    if (outcome == TOutcome::Refused) {
        EXPECT_THROW(picture.LoadFromBytes(bytes), EJpegError);
        EXPECT_TRUE(picture.Empty());
        return;
    }
    ASSERT_NO_THROW(picture.LoadFromBytes(bytes));
    const QImage& bitmap = picture.Bitmap();
    if (outcome == TOutcome::Shown) {
        EXPECT_FALSE(bitmap.isNull()) << picture.DecodeError();
        EXPECT_TRUE(picture.Decoded());
    } else {
        EXPECT_TRUE(bitmap.isNull());
        EXPECT_TRUE(picture.DecodeFailed());
        EXPECT_FALSE(picture.DecodeError().empty());
        // Asks a second time, because a failed decode must not turn into a partial or blank
        // picture on a later call.
        EXPECT_TRUE(picture.Bitmap().isNull()) << "a failed decode stays failed";
    }
}

class TruncatedTest : public testing::TestWithParam<TCutCase> {};

TEST_P(TruncatedTest, FollowsTheTruncationRule) {
    const QByteArray whole = CutSource();
    const TJpegLandmarks marks = FindLandmarks(whole);
    // An offset of -1 means the segment was not found. These checks stop the test before a cut is
    // computed from such an offset, and confirm that the two-byte end marker closes the file.
    ASSERT_GT(marks.QuantTable, 0);
    ASSERT_GT(marks.ScanData, marks.ScanHeader);
    ASSERT_EQ(marks.EndMarker, whole.size() - 2);
    const qsizetype cut = GetParam().Cut(marks, whole.size());
    // QByteArray::left returns the whole array when asked for more than it holds, so a cut that is
    // too large would silently test an uncut file.
    ASSERT_LE(cut, whole.size());
    ExpectOutcome(whole.left(cut), GetParam().Outcome);
}

// The cuts move forward through the file. Twenty bytes into the quantization segment keep its
// marker, length, table id and 15 of 64 values; six into the frame header end halfway through the
// height; five into the scan header end after the component count. From the first coded byte on,
// the header is complete and the outcome changes from refused to not shown.
INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedTest,
    testing::Values(
        TCutCase{"start_marker_only", [](auto&, auto) { return qsizetype(2); }, TOutcome::Refused},
        TCutCase{"in_quant_table", [](auto& m, auto) { return m.QuantTable + 20; },
                 TOutcome::Refused},
        TCutCase{"in_frame_header", [](auto& m, auto) { return m.FrameHeader + 6; },
                 TOutcome::Refused},
        TCutCase{"in_scan_header", [](auto& m, auto) { return m.ScanHeader + 5; },
                 TOutcome::Refused},
        TCutCase{"at_coded_data", [](auto& m, auto) { return m.ScanData; }, TOutcome::NotShown},
        TCutCase{"in_coded_data", [](auto& m, auto) { return (m.ScanData + m.EndMarker) / 2; },
                 TOutcome::NotShown},
        TCutCase{"end_marker_missing", [](auto&, auto size) { return size - 2; },
                 TOutcome::NotShown},
        TCutCase{"end_marker_half", [](auto&, auto size) { return size - 1; }, TOutcome::NotShown},
        TCutCase{"whole_file", [](auto&, auto size) { return size; }, TOutcome::Shown}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(JpegPicture, EndMarkerInsideCodedDataIsNotShown) {
    QByteArray bytes = CutSource();
    const TJpegLandmarks marks = FindLandmarks(bytes);
    const qsizetype middle = (marks.ScanData + marks.EndMarker) / 2;
    // Overwrites two bytes and inserts none, so the file keeps its length and its real end marker.
    // The decoder meets the false one first and runs out of data halfway.
    bytes[middle] = char(0xFF);
    bytes[middle + 1] = char(0xD9);
    ExpectOutcome(bytes, TOutcome::NotShown);
}

TEST(JpegPicture, ProgressiveFileCutShortIsNotShown) {
    TJpegOptions options;
    options.Progressive = true;
    const QByteArray whole = EncodeJpeg(FlatPicture(64, 64, PictureBlue), options);
    // Shows first that the uncut file decodes, so the failure below can come only from the cut.
    ExpectOutcome(whole, TOutcome::Shown);
    // Early scans of a progressive file already cover the whole area coarsely. Such a rough
    // picture counts as a failed decode too.
    ExpectOutcome(whole.left(whole.size() * 3 / 4), TOutcome::NotShown);
}

// Bytes that cameras and encoders leave around a whole picture cost nothing.
struct TExtraCase {
    const char* Name;
    // Receives its own copy of the file. The landmarks describe the file before the change, so
    // they hold for a single insertion.
    std::function<QByteArray(QByteArray, const TJpegLandmarks&)> Add;
};

class HarmlessExtraTest : public testing::TestWithParam<TExtraCase> {};

TEST_P(HarmlessExtraTest, PictureIsStillShown) {
    const QByteArray whole = EncodeJpeg(FlatPicture(80, 48, PictureBlue));
    TJpegPicture picture;
    ASSERT_NO_THROW(picture.LoadFromBytes(GetParam().Add(whole, FindLandmarks(whole))));
    const QImage& bitmap = picture.Bitmap();
    ASSERT_FALSE(bitmap.isNull()) << picture.DecodeError();
    // The bottom-right pixel of the 80 x 48 picture, which shows that decoding went on to the end
    // despite the extra bytes.
    EXPECT_TRUE(Near(bitmap.pixelColor(79, 47), PictureBlue));
}

// JPEG allows any number of FF fill bytes before a marker, and decoding ends at the end marker, so
// trailing zeros are not read as picture data. For stray bytes between segments and for an unknown
// JFIF major version libjpeg gives just a warning, so treating every warning as fatal would break
// these cases.
INSTANTIATE_TEST_SUITE_P(Extras, HarmlessExtraTest,
                         testing::Values(TExtraCase{"fill_bytes_before_end_marker",
                                                    [](QByteArray b, const TJpegLandmarks& m) {
                                                        return b.insert(m.EndMarker,
                                                                        QByteArray(3, char(0xFF)));
                                                    }},
                                         TExtraCase{"zeros_after_end_marker",
                                                    [](QByteArray b, const TJpegLandmarks&) {
                                                        return b + QByteArray(100, '\0');
                                                    }},
                                         TExtraCase{"stray_bytes_before_scan",
                                                    [](QByteArray b, const TJpegLandmarks& m) {
                                                        return b.insert(m.ScanHeader,
                                                                        QByteArray("ab"));
                                                    }},
                                         TExtraCase{"unknown_jfif_revision",
                                                    [](QByteArray b, const TJpegLandmarks&) {
                                                        // APP0 right after SOI: FF E0, length,
                                                        // "JFIF\0", major
                                                        b[11] = char(9);
                                                        // Counting from 0, the start marker takes bytes 0-1,
                                                        // the APP0 marker 2-3, the length 4-5 and the name
                                                        // with its zero 6-10, which puts the major version
                                                        // at 11.
                                                        return b;
                                                    }}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Damage anywhere: whatever libjpeg makes of it, the picture either refuses
// the load, fails the decode with a reason, or decodes to its declared size.
TEST(JpegPicture, DamagedFilesFailCleanlyOrDecodeWhole) {
    const QByteArray whole = CutSource();
    // The fixed seed makes all 300 rounds repeatable, so a failure can be reproduced.
    std::mt19937 generator(11);
    int refused = 0, failed = 0, shown = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = whole;
        // One to four hits. Two may strike the same byte, or write the value already there, so a
        // round can leave the file less damaged than its count suggests, or not at all.
        for (int hits = 1 + int(generator() % 4); hits > 0; --hits) {
            bytes[qsizetype(generator() % bytes.size())] = char(generator() & 0xFF);
        }
        TJpegPicture picture;
        try {
            picture.LoadFromBytes(bytes);
        } catch (const EJpegError&) {
            ++refused;
            EXPECT_TRUE(picture.Empty());
            continue;
        }
        const QImage& bitmap = picture.Bitmap();
        if (bitmap.isNull()) {
            ++failed;
            EXPECT_TRUE(picture.DecodeFailed());
            EXPECT_FALSE(picture.DecodeError().empty());
        } else {
            ++shown;
            // Compared with the size this picture declares, not with 96 x 64, because a hit in the
            // frame header can change it. Colours are not checked, since damaged data may decode
            // to other ones.
            EXPECT_EQ(bitmap.size(), QSize(picture.Width(), picture.Height()));
        }
    }
    // The damage must have reached every stage at least once.
    EXPECT_GT(refused, 0);
    // The counts depend on the seed, the number of rounds and the source picture together, so a
    // change to one of these can leave an outcome without a single hit.
    EXPECT_GT(failed, 0);
    EXPECT_GT(shown, 0);
}

}  // namespace
