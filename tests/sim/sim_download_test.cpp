// The frame buffer: a real JPEG served in 2048-byte reads, frozen and resumed,
// resized by the five register writes, overwritten while frozen and damaged
// in a reply.

#include <gtest/gtest.h>

#include "sim/sim_camera.h"
#include "tests/sim/jpeg_check.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

class SimDownload : public ::testing::Test {
  protected:
    void SetUp() override {
        sim::TSimOptions o;
        o.Baud = 0;  // pacing is tested on its own; here the content counts
        sim_ = std::make_unique<sim::TSimCamera>(o);
        sim_->Start();
        tool_ = std::make_unique<ToolEnd>(sim_->SlavePath());
    }

    uint32_t Length() {
        const Bytes r = tool_->Exchange(Frame(0x34, {0x00}), 9);
        EXPECT_EQ(r.size(), 9u);
        if (r.size() < 9) return 0;
        return uint32_t{r[5]} << 24 | uint32_t{r[6]} << 16 | uint32_t{r[7]} << 8 | r[8];
    }

    // The data of one read of count bytes at address; empty when the reply is not whole.
    Bytes ReadData(uint32_t address, uint32_t count) {
        const Bytes reply = tool_->Exchange(ReadFrameCommand(address, count, 0), count + 10);
        EXPECT_EQ(reply.size(), count + 10) << "read at " << address;
        if (reply.size() != count + 10) return {};
        return Bytes(reply.begin() + 5, reply.end() - 5);
    }

    // The snapshot sequence: freeze, length, 2048-byte reads, resume.
    Bytes Download() {
        EXPECT_EQ(tool_->Exchange(Frame(0x36, {0x00}), 5), Ack(0x36));
        const uint32_t length = Length();
        Bytes picture;
        for (uint32_t at = 0; at < length; at += 2048) {
            const uint32_t count = std::min<uint32_t>(2048, length - at);
            const Bytes reply = tool_->Exchange(ReadFrameCommand(at, count, 0), count + 10);
            EXPECT_EQ(reply.size(), count + 10) << "read at " << at;
            if (reply.size() != count + 10) return {};
            picture.insert(picture.end(), reply.begin() + 5, reply.end() - 5);
        }
        EXPECT_EQ(tool_->Exchange(Frame(0x36, {0x03}), 5), Ack(0x36));
        return picture;
    }

    void ChangeResolution() {
        const uint16_t addresses[] = {0x1A06, 0x1A08, 0x0E02, 0x1214, 0x1216};
        const Bytes values[] = {
            {0x60, 0x01}, {0x20, 0x01}, {0x60, 0x01}, {0x60, 0x01}, {0x20, 0x01}};
        for (int i = 0; i < 5; ++i) {
            const Bytes write =
                Frame(0x31, {0x01, 0x02, static_cast<uint8_t>(addresses[i] >> 8),
                             static_cast<uint8_t>(addresses[i]), values[i][0], values[i][1]});
            EXPECT_EQ(tool_->Exchange(write, 5), (Bytes{0x76, 0x00, 0x31, 0x00, 0x00}));
        }
    }

    std::unique_ptr<sim::TSimCamera> sim_;
    std::unique_ptr<ToolEnd> tool_;
};

}  // namespace

TEST_F(SimDownload, WholeFrameIn2048ByteReadsIsThePaddedJpeg) {
    const Bytes served = sim_->FrameBuffer();
    const Bytes picture = Download();
    EXPECT_EQ(picture, served);
    EXPECT_GE(picture.size(), 30'000u);
    EXPECT_LE(picture.size(), 60'000u);
    EXPECT_EQ(picture.size() % 4, 0u);
    ASSERT_GE(picture.size(), 4u);
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(picture[picture.size() - 2], 0xFF);
    EXPECT_EQ(picture[picture.size() - 1], 0xD9);
    const DecodedJpeg decoded = DecodeJpeg(picture);
    EXPECT_TRUE(decoded.Ok);
    EXPECT_EQ(decoded.Width, 640);
    EXPECT_EQ(decoded.Height, 480);
}

TEST_F(SimDownload, FiveRegisterWritesSwitchTo352x288AndResetBack) {
    ChangeResolution();
    EXPECT_EQ(sim_->PictureWidth(), 352);
    EXPECT_EQ(sim_->PictureHeight(), 288);
    DecodedJpeg decoded = DecodeJpeg(Download());
    EXPECT_TRUE(decoded.Ok);
    EXPECT_EQ(decoded.Width, 352);
    EXPECT_EQ(decoded.Height, 288);

    tool_->Send(Frame(0x26));
    tool_->ReadUntilQuiet(200ms);
    decoded = DecodeJpeg(Download());
    EXPECT_TRUE(decoded.Ok);
    EXPECT_EQ(decoded.Width, 640);
    EXPECT_EQ(decoded.Height, 480);
}

TEST_F(SimDownload, FewerThanFiveWritesKeepTheSize) {
    const Bytes write = Frame(0x31, {0x01, 0x02, 0x1A, 0x06, 0x60, 0x01});
    EXPECT_EQ(tool_->Exchange(write, 5), (Bytes{0x76, 0x00, 0x31, 0x00, 0x00}));
    EXPECT_EQ(sim_->PictureWidth(), 640);
    const DecodedJpeg decoded = DecodeJpeg(Download());
    EXPECT_EQ(decoded.Width, 640);
    EXPECT_EQ(decoded.Height, 480);
}

TEST_F(SimDownload, FreezeKeepsTheFrameAndResumeMakesANewOne) {
    EXPECT_EQ(tool_->Exchange(Frame(0x36, {0x00}), 5), Ack(0x36));
    const Bytes frozen = sim_->FrameBuffer();
    const int number = sim_->FrameNumber();
    EXPECT_EQ(Length(), frozen.size());
    tool_->Exchange(ReadFrameCommand(0, 2048, 0), 2058);
    EXPECT_EQ(sim_->FrameBuffer(), frozen);
    EXPECT_EQ(Length(), frozen.size());

    for (uint8_t resume : {0x03, 0x02}) {
        SCOPED_TRACE(int{resume});
        const Bytes before = sim_->FrameBuffer();
        const int n = sim_->FrameNumber();
        EXPECT_EQ(tool_->Exchange(Frame(0x36, {resume}), 5), Ack(0x36));
        EXPECT_EQ(sim_->FrameNumber(), n + 1);
        EXPECT_NE(sim_->FrameBuffer(), before);
    }
    // Successive frames look different (frame number and moving bar).
    const DecodedJpeg a = DecodeJpeg(Download());
    const DecodedJpeg b = DecodeJpeg(Download());
    ASSERT_TRUE(a.Ok && b.Ok);
    EXPECT_NE(a.Rgb, b.Rgb);
    EXPECT_GT(sim_->FrameNumber(), number + 2);
}

TEST_F(SimDownload, ReadPastTheEndGetsStatus03) {
    const uint32_t length = static_cast<uint32_t>(sim_->FrameBuffer().size());
    const Bytes refused = {0x76, 0x00, 0x32, 0x03, 0x00};
    EXPECT_EQ(tool_->Exchange(ReadFrameCommand(length - 4, 8, 0), 5), refused);
    EXPECT_EQ(tool_->Exchange(ReadFrameCommand(length, 4, 0), 5), refused);
    EXPECT_TRUE(tool_->ReadUntilQuiet(100ms).empty());
    // The last 4 bytes exactly are fine.
    const Bytes last = tool_->Exchange(ReadFrameCommand(length - 4, 4, 0), 14);
    const Bytes frame = sim_->FrameBuffer();
    ASSERT_EQ(last.size(), 14u);
    EXPECT_EQ(Bytes(last.begin() + 5, last.begin() + 9), Bytes(frame.end() - 4, frame.end()));
}

TEST_F(SimDownload, SetFrameBufferServesExactBytesFrameAfterFrame) {
    Bytes custom(2064);
    for (size_t i = 0; i < custom.size(); ++i) custom[i] = static_cast<uint8_t>(i * 7);
    sim_->SetFrameBuffer(custom);
    EXPECT_EQ(Download(), custom);
    EXPECT_EQ(Download(), custom) << "a resume must not replace a set frame buffer";
    sim_->SetFrameBuffer({});
    EXPECT_EQ(Length(), 0u);
    sim_->UseGeneratedPicture();
    EXPECT_TRUE(DecodeJpeg(Download()).Ok);
}

// A frame never frozen: the read that reaches the address serves the new
// frame from there on, and the length reply and the later reads the new frame;
// reads that miss the address change nothing, and the fault ends after its count.
TEST_F(SimDownload, UnfreezeAtOverwritesTheFrozenFrameWhereAReadReachesIt) {
    EXPECT_EQ(tool_->Exchange(Frame(0x36, {0x00}), 5), Ack(0x36));
    const int number = sim_->FrameNumber();
    sim_->SetUnfreezeAt(3000, 2);
    for (int hit = 1; hit <= 3; ++hit) {
        SCOPED_TRACE(hit);
        const Bytes old = sim_->FrameBuffer();
        EXPECT_EQ(ReadData(0, 2048), Bytes(old.begin(), old.begin() + 2048)) << "misses 3000";
        EXPECT_EQ(sim_->FrameBuffer(), old);
        const Bytes crossing = ReadData(2048, 2048);
        const Bytes now = sim_->FrameBuffer();
        if (hit == 3) {
            EXPECT_EQ(now, old) << "the fault is used up";
            EXPECT_EQ(crossing, Bytes(old.begin() + 2048, old.begin() + 4096));
            break;
        }
        EXPECT_EQ(sim_->FrameNumber(), number + hit);
        EXPECT_NE(now.size(), old.size());
        ASSERT_GE(now.size(), 4096u);
        EXPECT_NE(Bytes(now.begin() + 3000, now.begin() + 4096),
                  Bytes(old.begin() + 3000, old.begin() + 4096));
        EXPECT_EQ(crossing, Concat(Bytes(old.begin() + 2048, old.begin() + 3000),
                                   Bytes(now.begin() + 3000, now.begin() + 4096)));
        EXPECT_EQ(Length(), now.size());
        EXPECT_EQ(ReadData(3072, 1024), Bytes(now.begin() + 3072, now.begin() + 4096));
        EXPECT_TRUE(DecodeJpeg(now).Ok);
    }
}

// The picture downloaded with a damaged reply no longer decodes cleanly; the
// frame buffer, which the damage leaves alone, does.
TEST_F(SimDownload, ADamagedReadSpoilsTheDownloadedPictureOnly) {
    const Bytes served = sim_->FrameBuffer();
    // The middle of a chunk in the middle of the picture: entropy-coded data.
    const size_t at = served.size() / 2 / 2048 * 2048 + 1024;
    sim_->SetDamageRead(static_cast<int>(at));
    const Bytes picture = Download();
    ASSERT_EQ(picture.size(), served.size());
    Bytes damaged = served;
    damaged[at] = 0xFF;
    damaged[at + 1] = 0xD9;
    EXPECT_EQ(picture, damaged);
    EXPECT_FALSE(DecodeJpeg(picture).Ok);
    EXPECT_TRUE(DecodeJpeg(served).Ok);
}

// FF D9 at the address, or ending at it when it is the read's last byte; the
// reads that cover it for the count given, then whole ones again.
TEST_F(SimDownload, DamageReadHitsTheReadsThatCoverTheAddress) {
    struct Case {
        const char* What;
        uint32_t Offset;  // of the address in a 64-byte read at 4096
        uint32_t Pair;    // where FF D9 then stands in the read's data
    };
    const Case cases[] = {{"first byte", 0, 0}, {"middle", 30, 30}, {"last byte", 63, 62}};
    EXPECT_EQ(tool_->Exchange(Frame(0x36, {0x00}), 5), Ack(0x36));
    const Bytes frame = sim_->FrameBuffer();
    const Bytes whole(frame.begin() + 4096, frame.begin() + 4160);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        sim_->SetDamageRead(static_cast<int>(4096 + c.Offset), 2);
        EXPECT_EQ(ReadData(0, 64), Bytes(frame.begin(), frame.begin() + 64)) << "misses it";
        Bytes damaged = whole;
        damaged[c.Pair] = 0xFF;
        damaged[c.Pair + 1] = 0xD9;
        EXPECT_EQ(ReadData(4096, 64), damaged);
        EXPECT_EQ(ReadData(4096, 64), damaged) << "second of two";
        EXPECT_EQ(ReadData(4096, 64), whole) << "used up";
        EXPECT_EQ(sim_->FrameBuffer(), frame);
    }
}
