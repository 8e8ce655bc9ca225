// The check of a downloaded picture against the simulator's own 640 x 480
// picture (padded with FF fill bytes before its end marker, as a module pads
// it) and damaged copies of it, decoded by the real libjpeg.
#include "jpeg/picture_check.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/test_picture.h"
#include "tests/support/named_case.h"

// clang-format off
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace {

using TBytes = std::vector<uint8_t>;

const TBytes& CleanPicture() {
    static const TBytes Picture = sim::MakeTestPicture(640, 480, 7);
    return Picture;
}

// Offsets of the frame header's marker and of the first byte after the
// scan header.
struct TLandmarks {
    std::size_t Frame = 0;
    std::size_t ScanData = 0;
};

TLandmarks FindLandmarks(const TBytes& jpeg) {
    TLandmarks marks;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xC0) marks.Frame = at;
        if (jpeg[at + 1] == 0xDA) {
            marks.ScanData = at + 2 + length;
            break;
        }
        at += 2 + length;
    }
    return marks;
}

// libjpeg's own text for a message without arguments.
std::string LibjpegText(int code) {
    jpeg_error_mgr errors;
    jpeg_std_error(&errors);
    return errors.jpeg_message_table[code];
}

constexpr std::size_t NoticeSlack = 2048;  // how far past the damage libjpeg may notice it

struct TDamage {
    TBytes Bytes;
    std::size_t At = 0;  // the first damaged byte
};

struct PictureCase {
    const char* Name;
    std::function<TDamage(const TBytes&)> Damage;
    bool Damaged;
    bool EndedEarly;
    // The reported offset lies in [At, At + Slack]; a negative slack: up to the
    // scan data.
    long Slack;
    int Code;  // libjpeg's message expected, -1: any text
};
using testsupport::PrintTo;

TDamage Unchanged(const TBytes& clean) { return {clean, 0}; }

TDamage EndMarkerInScan(const TBytes& clean) {
    const TLandmarks marks = FindLandmarks(clean);
    TDamage damage{clean, (marks.ScanData + clean.size()) / 2};
    damage.Bytes[damage.At] = 0xFF;
    damage.Bytes[damage.At + 1] = JPEG_EOI;
    return damage;
}

TDamage CutInScan(const TBytes& clean) {
    const std::size_t cut = (FindLandmarks(clean).ScanData + clean.size()) / 2;
    return {TBytes(clean.begin(), clean.begin() + long(cut)), cut};
}

TDamage CutBeforeEndMarker(const TBytes& clean) {
    return {TBytes(clean.begin(), clean.end() - 2), clean.size() - 2};
}

// Bytes that are neither data nor fill between the scan and its end marker
// (a few would go into libjpeg's bit buffer as the data's last bits, unseen).
TDamage StrayBytesBeforeEndMarker(const TBytes& clean) {
    std::size_t fill = clean.size() - 2;
    while (clean[fill - 1] == 0xFF) --fill;
    TDamage damage{clean, fill};
    damage.Bytes.insert(damage.Bytes.begin() + long(fill), 12, uint8_t{0x12});
    return damage;
}

// The frame header's sample precision, which libjpeg takes only as 8.
TDamage PrecisionInHeader(const TBytes& clean) {
    TDamage damage{clean, FindLandmarks(clean).Frame + 4};
    damage.Bytes[damage.At] = 7;
    return damage;
}

TDamage HugeSizeInHeader(const TBytes& clean) {
    TDamage damage{clean, FindLandmarks(clean).Frame + 5};
    for (std::size_t i = 0; i < 4; ++i) damage.Bytes[damage.At + i] = 0xFF;
    return damage;
}

TDamage NoStartMarker(const TBytes& clean) {
    TDamage damage{clean, 0};
    damage.Bytes[1] = 0xD9;
    return damage;
}

TDamage Nothing(const TBytes&) { return {}; }

class PictureCheckTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureCheckTest, FindsAndPlacesTheDamage) {
    const PictureCase& c = GetParam();
    const TDamage damage = c.Damage(CleanPicture());
    const TPictureCheck check = CheckPicture(damage.Bytes.data(), damage.Bytes.size());
    EXPECT_EQ(check.Damaged, c.Damaged) << check.Message;
    EXPECT_EQ(check.EndedEarly, c.EndedEarly);
    EXPECT_EQ(check.Message.empty(), !c.Damaged);
    if (c.Code >= 0) {
        EXPECT_EQ(check.Message, LibjpegText(c.Code));
    }
    const std::size_t last =
        c.Slack < 0 ? FindLandmarks(damage.Bytes).ScanData : damage.At + std::size_t(c.Slack);
    EXPECT_GE(check.Offset, damage.At);
    EXPECT_LE(check.Offset, last);
}

// Pixels at 1/8 of the size must not hide anything that full size shows.
TEST_P(PictureCheckTest, EighthScaleSeesWhatFullSizeSees) {
    const TDamage damage = GetParam().Damage(CleanPicture());
    const TPictureCheck eighth =
        CheckPicture(damage.Bytes.data(), damage.Bytes.size(), TCheckScale::Eighth);
    const TPictureCheck full =
        CheckPicture(damage.Bytes.data(), damage.Bytes.size(), TCheckScale::Full);
    EXPECT_EQ(eighth.Damaged, full.Damaged);
    EXPECT_EQ(eighth.Message, full.Message);
    EXPECT_EQ(eighth.Offset, full.Offset);
    EXPECT_EQ(eighth.EndedEarly, full.EndedEarly);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureCheckTest,
    testing::Values(
        PictureCase{"Clean", Unchanged, false, false, 0, -1},
        PictureCase{"EndMarkerInScan", EndMarkerInScan, true, false, NoticeSlack, JWRN_HIT_MARKER},
        PictureCase{"CutInScan", CutInScan, true, true, 0, JWRN_JPEG_EOF},
        PictureCase{"CutBeforeEndMarker", CutBeforeEndMarker, true, true, 0, JWRN_JPEG_EOF},
        PictureCase{"StrayBytesBeforeEndMarker", StrayBytesBeforeEndMarker, true, false, 32, -1},
        PictureCase{"PrecisionInHeader", PrecisionInHeader, true, false, -1, -1},
        PictureCase{"HugeSizeInHeader", HugeSizeInHeader, true, false, -1, -1},
        PictureCase{"NoStartMarker", NoStartMarker, true, false, 0, -1},
        PictureCase{"Empty", Nothing, true, true, 0, JWRN_JPEG_EOF}),
    [](const auto& info) { return std::string(info.param.Name); });

// Single bytes changed all over the entropy-coded data: whatever full size
// reports, 1/8 reports alike.
TEST(PictureCheckScale, EighthScaleAgreesOnChangedBytesEverywhere) {
    const TBytes& clean = CleanPicture();
    const std::size_t first = FindLandmarks(clean).ScanData;
    const std::size_t step = (clean.size() - first) / 150;
    int damaged = 0;
    for (std::size_t at = first; at + 2 < clean.size(); at += step) {
        TBytes bytes = clean;
        bytes[at] ^= 0x5A;
        const TPictureCheck eighth = CheckPicture(bytes.data(), bytes.size(), TCheckScale::Eighth);
        const TPictureCheck full = CheckPicture(bytes.data(), bytes.size(), TCheckScale::Full);
        ASSERT_EQ(eighth.Message, full.Message) << "byte " << at;
        ASSERT_EQ(eighth.Offset, full.Offset) << "byte " << at;
        ASSERT_EQ(eighth.EndedEarly, full.EndedEarly) << "byte " << at;
        if (full.Damaged) {
            ++damaged;
            EXPECT_GE(full.Offset, at) << "byte " << at;
        }
    }
    EXPECT_GT(damaged, 0);
}

}  // namespace
