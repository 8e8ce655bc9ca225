// The simulator's parts on their own: JPEG padding, reply surgery, frame
// assembly, the picture-size registers, and how the module model serves and
// replaces its frame.

#include <gtest/gtest.h>

#include "sim/camera_model.h"
#include "sim/fault_plan.h"
#include "sim/frame_assembler.h"
#include "sim/jpeg_padding.h"
#include "sim/test_picture.h"
#include "tests/sim/jpeg_check.h"
#include "tests/sim/tool_end.h"

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// A fake "JPEG" of n bytes: SOI, counting bytes, EOI.
Bytes FakeJpeg(size_t n) {
    Bytes b(n);
    // The remainder keeps the filler at 199 (0xC7) or below, so no 0xFF appears between the
    // markers. The size has to be at least 4, or the two markers would overlap.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 200);
    b[0] = 0xFF;
    b[1] = 0xD8;
    b[n - 2] = 0xFF;
    b[n - 1] = 0xD9;
    return b;
}

// A reply of 12 bytes, valued 1 to 12, in pieces of 5, 4 and 3. The borders at 5 and 9, the 30 ms
// silences and the rate change on the last piece are what the cut and split tests must see
// handled.
sim::TOutSegments ThreePieces() {
    sim::TOutSegments r(3);
    r[0].Bytes = {1, 2, 3, 4, 5};
    r[1].Bytes = {6, 7, 8, 9};
    r[1].GapBefore = 30ms;
    r[2].Bytes = {10, 11, 12};
    r[2].GapBefore = 30ms;
    r[2].NewBaudAfter = 9600;
    return r;
}

// The bytes with four fill bytes more: before the end marker of a JPEG, else at the end.
Bytes WithFill(Bytes b) {
    // The size is tested first, because the index of the last byte but one would wrap round on a
    // shorter buffer.
    const bool jpeg = b.size() >= 2 && b[b.size() - 2] == 0xFF && b.back() == 0xD9;
    b.insert(jpeg ? b.end() - 2 : b.end(), 4, uint8_t{0xFF});
    return b;
}

// Keeps the bytes in order and drops silences and rate changes, so that content can be compared
// apart from timing.
Bytes Flatten(const sim::TOutSegments& r) {
    Bytes all;
    for (const auto& s : r) all.insert(all.end(), s.Bytes.begin(), s.Bytes.end());
    return all;
}

}  // namespace

TEST(SimParts, PaddingPutsFillBytesBeforeTheEndMarker) {
    // The sizes cover each remainder: 100 and 104 need no fill, 101 needs three bytes, 102 two and
    // 103 one.
    for (size_t n : {100u, 101u, 102u, 103u, 104u}) {
        SCOPED_TRACE(n);
        const Bytes original = FakeJpeg(n);
        Bytes padded = original;
        sim::PadJpegToMultipleOf4(padded);
        EXPECT_EQ(padded.size() % 4, 0u);
        // The subtraction is unsigned, so a picture that had shrunk would give a huge number and
        // fail here too.
        EXPECT_LT(padded.size() - n, 4u);
        EXPECT_EQ(Bytes(padded.begin(), padded.begin() + (n - 2)),
                  Bytes(original.begin(), original.end() - 2));
        // Runs over the fill and the 0xFF of the end marker. For 101 bytes padded to 104, that is
        // bytes 99 to 102, with 0xD9 at 103.
        for (size_t i = n - 2; i + 1 < padded.size(); ++i) EXPECT_EQ(padded[i], 0xFF) << i;
        EXPECT_EQ(padded.back(), 0xD9);
    }
    // Without an end marker there is no place for the fill, so the buffer keeps its length of 5.
    Bytes notJpeg = {1, 2, 3, 4, 5};
    sim::PadJpegToMultipleOf4(notJpeg);
    EXPECT_EQ(notJpeg, (Bytes{1, 2, 3, 4, 5}));
}

TEST(SimParts, GeneratedPicturesDecodeAtEachSize) {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{352, 288}, std::pair{160, 120}}) {
        SCOPED_TRACE(w);
        const Bytes jpeg = sim::MakeTestPicture(w, h, 12);
        EXPECT_EQ(jpeg.size() % 4, 0u);
        const auto decoded = simtest::DecodeJpeg(jpeg);
        EXPECT_TRUE(decoded.Ok);
        EXPECT_EQ(decoded.Width, w);
        EXPECT_EQ(decoded.Height, h);
    }
    // The number changes the drawing, so pictures of the same size can be told apart.
    EXPECT_NE(sim::DrawTestPicture(640, 480, 1), sim::DrawTestPicture(640, 480, 2));
}

// Compression bytes and JPEG qualities: the default byte keeps the usual
// quality, a higher byte never a higher quality, from 95 down to the teens.
TEST(SimParts, CompressionMapsToFallingQuality) {
    EXPECT_EQ(sim::QualityOfCompression(0x35), sim::DefaultQuality);
    EXPECT_EQ(sim::QualityOfCompression(0x00), 95);
    EXPECT_GE(sim::QualityOfCompression(0xFF), 10);
    EXPECT_LE(sim::QualityOfCompression(0xFF), 20);
    // Compares each byte with the one before it, which proves the order over the whole range. The
    // counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would never end.
    for (int c = 1; c <= 0xFF; ++c)
        EXPECT_LE(sim::QualityOfCompression(static_cast<uint8_t>(c)),
                  sim::QualityOfCompression(static_cast<uint8_t>(c - 1)))
            << c;
    EXPECT_GT(sim::MakeTestPicture(160, 120, 1, 95).size(),
              sim::MakeTestPicture(160, 120, 1, 15).size());
}

TEST(SimParts, CutKeepsThePrefixAndTheLastFlags) {
    struct Case {
        size_t Cut;
        size_t Segments;
    };
    // A cut at 7 keeps the first piece and 2 bytes of the second, so two segments stay. A cut at 5
    // falls on a border and leaves no empty segment behind. A cut at 0 still leaves one segment,
    // which has no bytes but carries the rate change, and a cut at 40 is past the end and changes
    // nothing.
    for (Case c :
         {Case{0, 1}, Case{3, 1}, Case{5, 1}, Case{7, 2}, Case{11, 3}, Case{12, 3}, Case{40, 3}}) {
        SCOPED_TRACE(c.Cut);
        sim::TOutSegments r = ThreePieces();
        const Bytes all = Flatten(r);
        sim::CutAfter(r, c.Cut);
        const size_t kept = std::min(c.Cut, all.size());
        EXPECT_EQ(Flatten(r), Bytes(all.begin(), all.begin() + kept));
        EXPECT_EQ(r.size(), c.Segments);
        EXPECT_EQ(r.back().NewBaudAfter, 9600) << "a cut reply still changes the rate";
    }
}

TEST(SimParts, SplitAddsASilenceWithoutChangingTheBytes) {
    // Positions 2, 7 and 11 lie inside a piece, which has to be divided; 5 and 9 are borders that
    // exist already.
    for (size_t at : {2u, 5u, 7u, 9u, 11u}) {
        SCOPED_TRACE(at);
        sim::TOutSegments r = ThreePieces();
        const Bytes all = Flatten(r);
        sim::SplitAt(r, at, 100ms);
        EXPECT_EQ(Flatten(r), all);
        // The byte at `at` starts a segment whose silence includes the 100 ms.
        size_t seen = 0;
        bool found = false;
        for (const auto& s : r) {
            if (seen == at) {
                // At least 100 ms and not exactly that, because the borders at 5 and 9 have a
                // silence of 30 ms of their own.
                EXPECT_GE(s.GapBefore, 100ms);
                found = true;
            }
            seen += s.Bytes.size();
        }
        // Fails when no segment starts at the split position, a case in which the loop would have
        // checked nothing.
        EXPECT_TRUE(found);
        EXPECT_EQ(r.back().NewBaudAfter, 9600);
    }
}

TEST(SimParts, AssemblerSplitsFramesGarbageAndExpiredPieces) {
    // The assembler is given the time by its caller, so the timeout can be tested without waiting.
    sim::TFrameAssembler a(100ms);
    const auto t0 = std::chrono::steady_clock::now();
    sim::TFrameAssembler::TOutput out;
    const Bytes stream = {0x00, 0x56, 0x00, 0x11, 0x00, 0x56, 0x00, 0x36, 0x01, 0x03, 0x56, 0x00};
    // Steps of three bytes put the frame borders inside the calls: the first frame runs over calls
    // one and two, the second starts in call two and ends in call four, which also brings the
    // start of a third.
    for (size_t i = 0; i < stream.size(); i += 3)
        a.Feed(stream.data() + i, std::min<size_t>(3, stream.size() - i), t0, out);
    ASSERT_EQ(out.Frames.size(), 2u);
    EXPECT_EQ(out.Frames[0].Bytes, (Bytes{0x56, 0x00, 0x11, 0x00}));
    EXPECT_EQ(out.Frames[1].Bytes, (Bytes{0x56, 0x00, 0x36, 0x01, 0x03}));
    ASSERT_EQ(out.Discarded.size(), 1u);
    EXPECT_EQ(out.Discarded[0].Bytes, Bytes{0x00});
    // The two bytes left over wait for the rest of their frame, so there is a deadline; once they
    // are dropped there is none.
    ASSERT_TRUE(a.ExpiryDeadline());
    a.Expire(t0 + 50ms, out);
    EXPECT_EQ(out.Discarded.size(), 1u) << "expired too early";
    // Reaching the timeout exactly is enough to expire.
    a.Expire(t0 + 100ms, out);
    ASSERT_EQ(out.Discarded.size(), 2u);
    EXPECT_EQ(out.Discarded[1].Bytes, (Bytes{0x56, 0x00}));
    EXPECT_FALSE(a.ExpiryDeadline());
}

TEST(SimParts, PictureSizeFollowsTheRegistersOnlyWhenTheyAgree) {
    struct Write {
        uint16_t Address;
        uint16_t Value;
    };
    struct Case {
        const char* What;
        std::vector<Write> Writes;
        int Width, Height;
    };
    // The second case leaves out the write to 0x1216, so the registers disagree and the size stays
    // at 640 x 480. In the last case they agree, but on a size that is not accepted.
    const Case cases[] = {
        {"the five writes",
         {{0x1A06, 352}, {0x1A08, 288}, {0x0E02, 352}, {0x1214, 352}, {0x1216, 288}},
         352,
         288},
        {"four of five", {{0x1A06, 352}, {0x1A08, 288}, {0x0E02, 352}, {0x1214, 352}}, 640, 480},
        {"160 x 120",
         {{0x1A06, 160}, {0x1A08, 120}, {0x0E02, 160}, {0x1214, 160}, {0x1216, 120}},
         160,
         120},
        {"too small", {{0x1A06, 8}, {0x1A08, 8}, {0x0E02, 8}, {0x1214, 8}, {0x1216, 8}}, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        sim::TCameraModel model(115200);
        for (const Write& w : c.Writes) {
            // The address goes high byte first, the value low byte first: 352 is 0x0160 and is
            // sent as 60 01.
            const auto reply =
                model.Handle({0x56, 0x00, 0x31, 0x06, 0x01, 0x02,
                              static_cast<uint8_t>(w.Address >> 8), static_cast<uint8_t>(w.Address),
                              static_cast<uint8_t>(w.Value), static_cast<uint8_t>(w.Value >> 8)});
            ASSERT_EQ(reply.size(), 1u);
            EXPECT_EQ(reply[0].Bytes, (Bytes{0x76, 0x00, 0x31, 0x00, 0x00}));
        }
        EXPECT_EQ(model.Width(), c.Width);
        EXPECT_EQ(model.Height(), c.Height);
        // Decodes the frame itself, since the reported size could change without the picture
        // following it.
        EXPECT_EQ(simtest::DecodeJpeg(model.FrameBuffer()).Width, c.Width);
    }
}

// The read's delay word (0BB8: 30 ms) before the data, before the closing
// header, or both; without data both are the one place before the closing header.
TEST(SimParts, ReadDelayGoesWhereTheVariantPutsIt) {
    using enum sim::TReadDelayAt;
    struct Case {
        sim::TReadDelayAt At;
        uint32_t Count;
        bool BeforeData;
        bool BeforeClosing;
    };
    // In the rows with a count of 0 there is no data to wait for, so even Before puts its silence
    // ahead of the closing header.
    const Case cases[] = {{Before, 8, true, false}, {After, 8, false, true},
                          {Both, 8, true, true},    {Before, 0, false, true},
                          {After, 0, false, true},  {Both, 0, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.At) << " count " << c.Count);
        sim::TModuleVariant variant;
        variant.ReadDelayAt = c.At;
        sim::TCameraModel model(variant);
        model.SetFixedPicture(FakeJpeg(64));
        const sim::TOutSegments reply = model.Handle(simtest::ReadFrameCommand(8, c.Count, 0x0BB8));
        // Header, data and closing header are separate segments; a read of no bytes has no data
        // segment at all.
        ASSERT_EQ(reply.size(), c.Count > 0 ? 3u : 2u);
        EXPECT_EQ(reply.front().GapBefore, 0ms);
        if (c.Count > 0) {
            EXPECT_EQ(reply[1].Bytes.size(), c.Count);
            EXPECT_EQ(reply[1].GapBefore, c.BeforeData ? 30ms : 0ms);
        }
        EXPECT_EQ(reply.back().Bytes, (Bytes{0x76, 0x00, 0x32, 0x00, 0x00}));
        // For Both without data the two silences fall in one place and count once: 30 ms, not 60.
        EXPECT_EQ(reply.back().GapBefore, c.BeforeClosing ? 30ms : 0ms);
    }
}

// A module with a read limit answers a longer read with status 03 and no data.
TEST(SimParts, ReadLimitRefusesLongerReadsWithStatus03) {
    struct Case {
        int Limit;
        uint32_t Count;
        bool Served;
    };
    // A limit of 0 means no limit. A read as long as the limit is still served; 9 bytes against a
    // limit of 8 are refused.
    const Case cases[] = {
        {0, 4096, true}, {64, 64, true}, {64, 68, false}, {8, 8, true}, {8, 9, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.Limit << " count " << c.Count);
        sim::TModuleVariant variant;
        variant.SerialNumber = 7;
        variant.ReadLimit = c.Limit;
        sim::TCameraModel model(variant);
        model.SetFixedPicture(FakeJpeg(4096));
        Bytes read = simtest::ReadFrameCommand(0, c.Count, 0);
        // The command carries the serial number set in the variant, and the refusal has it in the
        // same place, as 76 07 32 03 00.
        read[1] = 7;
        const sim::TOutSegments reply = model.Handle(read);
        if (c.Served) {
            ASSERT_EQ(reply.size(), 3u);
            EXPECT_EQ(reply[1].Bytes.size(), c.Count);
        } else {
            ASSERT_EQ(reply.size(), 1u);
            EXPECT_EQ(reply[0].Bytes, (Bytes{0x76, 0x07, 0x32, 0x03, 0x00}));
        }
    }
}

// Whatever the picture source, the frame that overwrites a frozen one has
// another length: the next picture as it is when its length differs, else
// with four fill bytes more.
TEST(SimParts, AFrameTakenWhileFrozenHasAnotherLength) {
    const Bytes jpeg = sim::MakeTestPicture(160, 120, 1);
    Bytes sameLength = jpeg;
    // One flipped bit makes another picture of the same length, so the test can tell whether the
    // queued picture or the old one was used.
    sameLength[jpeg.size() / 2] ^= 0x01;
    struct Case {
        const char* What;
        std::optional<Bytes> Fixed;  // none: the generated picture
        std::vector<Bytes> Queued;
        std::optional<Bytes> Expected;
    };
    // Bytes that are no JPEG get the fill at the end, so 3 bytes become 7 and an empty buffer
    // becomes 4. A picture of another length is taken as it is, without fill.
    const Case cases[] = {
        {"generated", std::nullopt, {}, std::nullopt},
        {"the same JPEG again", jpeg, {}, WithFill(jpeg)},
        {"other bytes", Bytes{1, 2, 3}, {}, Bytes{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"an empty frame buffer", Bytes{}, {}, Bytes{0xFF, 0xFF, 0xFF, 0xFF}},
        {"a next picture of the same length", jpeg, {sameLength}, WithFill(sameLength)},
        {"a next picture of another length", jpeg, {FakeJpeg(100)}, FakeJpeg(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        sim::TCameraModel model(0);
        if (c.Fixed) model.SetFixedPicture(*c.Fixed);
        // Queued behind the fixed picture, which stays in the frame buffer until the overwrite
        // takes the next one.
        for (const Bytes& next : c.Queued) model.QueueFixedPicture(next);
        ASSERT_EQ(model.Handle({0x56, 0x00, 0x36, 0x01, 0x00}).size(), 1u);  // freeze
        const size_t before = model.FrameBuffer().size();
        const int number = model.FrameNumber();
        model.OverwriteFrozenFrame();
        const Bytes after = model.FrameBuffer();
        EXPECT_NE(after.size(), before);
        EXPECT_EQ(model.FrameNumber(), number + 1);
        if (c.Expected) {
            EXPECT_EQ(after, *c.Expected);
        } else {
            // The generated picture has no fixed bytes to expect, so it only has to decode; the
            // checks above cover its length and number.
            EXPECT_TRUE(simtest::DecodeJpeg(after).Ok);
        }
    }
    // A JPEG with four fill bytes more is still a whole picture.
    EXPECT_TRUE(simtest::DecodeJpeg(WithFill(jpeg)).Ok);
}
