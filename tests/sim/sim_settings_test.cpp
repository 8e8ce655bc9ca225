// The module's settings, session and stored: the EEPROM and its addresses,
// the picture size and compression it stores, the session compression and
// colour, the serial number and TV out, and what a reset or power cycle keeps.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/sim_camera.h"
#include "sim/uart_resample.h"
#include "tests/sim/jpeg_check.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

namespace {

sim::TSimOptions Unpaced() {
    sim::TSimOptions o;
    o.Baud = 0;
    return o;
}

Bytes WriteEeprom(uint16_t address, const Bytes& bytes) {
    Bytes data = {0x04, static_cast<uint8_t>(bytes.size()), static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address)};
    return Frame(0x31, Concat(data, bytes));
}

Bytes ReadCommand(uint8_t type, uint16_t address, uint8_t count) {
    return Frame(0x30,
                 {type, count, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
}

// The data bytes of a read, or the whole reply when it is refused.
Bytes Read(ToolEnd& tool, uint8_t type, uint16_t address, uint8_t count) {
    const Bytes reply = tool.Exchange(ReadCommand(type, address, count), 5u + count);
    return Bytes(reply.begin() + 5, reply.end());
}

void Reset(ToolEnd& tool) {
    EXPECT_EQ(tool.Exchange(Frame(0x26), 5 + BootText().size()),
              Concat({0x76, 0x00, 0x26, 0x00, 0x00}, BootText()));
}

void Resume(ToolEnd& tool) {
    EXPECT_EQ(tool.Exchange(Frame(0x36, {0x03}), 5), (Bytes{0x76, 0x00, 0x36, 0x00, 0x00}));
}

void Freeze(ToolEnd& tool) {
    EXPECT_EQ(tool.Exchange(Frame(0x36, {0x00}), 5), (Bytes{0x76, 0x00, 0x36, 0x00, 0x00}));
}

// The largest difference between the colour channels of any pixel.
int ColourSpread(const DecodedJpeg& picture) {
    int spread = 0;
    for (size_t i = 0; i + 2 < picture.Rgb.size(); i += 3) {
        const int r = picture.Rgb[i];
        const int g = picture.Rgb[i + 1];
        const int b = picture.Rgb[i + 2];
        spread = std::max({spread, std::abs(r - g), std::abs(g - b), std::abs(r - b)});
    }
    return spread;
}

class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vc0706-sim-eeprom-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void PutFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Each size code written to EEPROM 0x0019 changes nothing until a reset: the
// new frames keep the size before, the frames after the reset have the stored one.
TEST(SimSettings, AStoredSizeTakesEffectAtTheNextReset) {
    struct Case {
        uint8_t Code;
        int Width;
        int Height;
    };
    // In order, each starting from the size of the one before.
    const Case cases[] = {{0x22, 160, 120}, {0x00, 640, 480}, {0x11, 320, 240}, {0x33, 640, 480}};
    sim::TSimCamera sim(Unpaced());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    int width = 640;
    int height = 480;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(tool.Exchange(WriteEeprom(0x0019, {c.Code}), 5), Ack(0x31));
        Resume(tool);
        DecodedJpeg before = DecodeJpeg(sim.FrameBuffer());
        EXPECT_TRUE(before.Ok);
        EXPECT_EQ(std::pair(before.Width, before.Height), std::pair(width, height));
        Reset(tool);
        DecodedJpeg after = DecodeJpeg(sim.FrameBuffer());
        EXPECT_TRUE(after.Ok);
        EXPECT_EQ(std::pair(after.Width, after.Height), std::pair(c.Width, c.Height));
        // The size registers follow: low byte first.
        EXPECT_EQ(Read(tool, 0x01, 0x1A06, 2),
                  (Bytes{static_cast<uint8_t>(c.Width), static_cast<uint8_t>(c.Width >> 8)}));
        width = c.Width;
        height = c.Height;
    }
}

// The session compression (0x1204) counts from the next new frame (at once
// while the frames run) and is gone at a reset; the stored one (EEPROM 0x001A) only counts from a
// reset.
TEST(SimSettings, SessionCompressionAtTheNextFrameStoredCompressionAtAReset) {
    sim::TSimCamera sim(Unpaced());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const size_t usual = sim.FrameBuffer().size();
    EXPECT_EQ(Read(tool, 0x01, 0x1204, 1), (Bytes{0x35}));

    Freeze(tool);
    EXPECT_EQ(tool.Exchange(Frame(0x31, {0x01, 0x01, 0x12, 0x04, 0xFF}), 5), Ack(0x31));
    EXPECT_EQ(sim.FrameBuffer().size(), usual) << "the frozen frame stays";
    Resume(tool);
    const size_t small = sim.FrameBuffer().size();
    EXPECT_LT(small, usual * 6 / 10);
    // While the frames run, the next one has the new compression at once.
    EXPECT_EQ(tool.Exchange(Frame(0x31, {0x01, 0x01, 0x12, 0x04, 0x35}), 5), Ack(0x31));
    EXPECT_GT(sim.FrameBuffer().size(), usual * 9 / 10);
    EXPECT_EQ(tool.Exchange(Frame(0x31, {0x01, 0x01, 0x12, 0x04, 0xFF}), 5), Ack(0x31));
    EXPECT_LT(sim.FrameBuffer().size(), usual * 6 / 10);

    EXPECT_EQ(tool.Exchange(WriteEeprom(0x001A, {0x00}), 5), Ack(0x31));
    Resume(tool);
    EXPECT_LT(sim.FrameBuffer().size(), usual * 6 / 10) << "stored only";
    Reset(tool);
    EXPECT_EQ(Read(tool, 0x01, 0x1204, 1), (Bytes{0x00}));
    EXPECT_GT(sim.FrameBuffer().size(), usual * 12 / 10);
    EXPECT_TRUE(DecodeJpeg(sim.FrameBuffer()).Ok);

    EXPECT_EQ(tool.Exchange(WriteEeprom(0x001A, {0x35}), 5), Ack(0x31));
    sim.PowerCycle();
    EXPECT_EQ(tool.ReadUntilQuiet(500ms), BootText());
    const size_t again = sim.FrameBuffer().size();
    EXPECT_GT(again, usual * 9 / 10);
    EXPECT_LT(again, usual * 11 / 10);
}

// Colour mode: set (two-byte and one-byte forms), read back, the picture grey
// from the next frame on in black and white, auto after a reset.
TEST(SimSettings, ColourModeRoundTripsAndTurnsThePictureGrey) {
    struct Case {
        const char* What;
        Bytes Data;
        uint8_t Status;
        uint8_t Mode;  // read back after it
    };
    const Case cases[] = {
        {"black and white", {0x01, 0x02}, 0x00, 0x02},
        {"colour", {0x01, 0x01}, 0x00, 0x01},
        {"one-byte form", {0x02}, 0x00, 0x02},
        {"mode 03", {0x01, 0x03}, 0x03, 0x02},
        {"one-byte mode FF", {0xFF}, 0x03, 0x02},
        {"not over the serial line", {0x00, 0x01}, 0x03, 0x02},
        {"three bytes", {0x01, 0x01, 0x01}, 0x02, 0x02},
        {"no data", {}, 0x02, 0x02},
        {"auto", {0x01, 0x00}, 0x00, 0x00},
    };
    sim::TSimCamera sim(Unpaced());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(tool.Exchange(Frame(0x3C, c.Data), 5), (Bytes{0x76, 0x00, 0x3C, c.Status, 0x00}));
        EXPECT_EQ(tool.Exchange(Frame(0x3D), 7),
                  (Bytes{0x76, 0x00, 0x3D, 0x00, 0x02, 0x01, c.Mode}));
    }
    EXPECT_EQ(tool.Exchange(Frame(0x3D, {0x00}), 5), (Bytes{0x76, 0x00, 0x3D, 0x02, 0x00}));

    EXPECT_GT(ColourSpread(DecodeJpeg(sim.FrameBuffer())), 100);
    Freeze(tool);
    tool.Exchange(Frame(0x3C, {0x01, 0x02}), 5);
    EXPECT_GT(ColourSpread(DecodeJpeg(sim.FrameBuffer())), 100) << "the frozen frame stays";
    Resume(tool);
    const DecodedJpeg grey = DecodeJpeg(sim.FrameBuffer());
    EXPECT_TRUE(grey.Ok);
    EXPECT_LE(ColourSpread(grey), 4);
    Reset(tool);
    EXPECT_EQ(tool.Exchange(Frame(0x3D), 7), (Bytes{0x76, 0x00, 0x3D, 0x00, 0x02, 0x01, 0x00}));
    EXPECT_GT(ColourSpread(DecodeJpeg(sim.FrameBuffer())), 100);
}

TEST(SimSettings, TvOutIsKeptForTheSession) {
    sim::TSimCamera sim(Unpaced());
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    EXPECT_TRUE(sim.TvOutOn());
    struct Case {
        uint8_t Value;
        uint8_t Status;
        bool On;
    };
    for (Case c : {Case{0x00, 0x00, false}, Case{0x02, 0x03, false}, Case{0x01, 0x00, true},
                   Case{0x00, 0x00, false}}) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(tool.Exchange(Frame(0x44, {c.Value}), 5),
                  (Bytes{0x76, 0x00, 0x44, c.Status, 0x00}));
        EXPECT_EQ(sim.TvOutOn(), c.On);
    }
    Reset(tool);
    EXPECT_TRUE(sim.TvOutOn());
}

// The reply carries the old number; then only the new one is answered, across
// a reset, until a power cycle brings back the module's own.
TEST(SimSettings, ANewSerialNumberLastsUntilAPowerCycle) {
    sim::TSimOptions o = Unpaced();
    o.SerialNumber = 3;
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    auto version = [&tool](uint8_t id) {
        tool.Send({0x56, id, 0x11, 0x00});
        return tool.ReadUntilQuiet(150ms);
    };
    const Bytes asThree = Concat({0x76, 0x03, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"));
    const Bytes asNine = Concat({0x76, 0x09, 0x11, 0x00, 0x0B}, Text("VC0703 1.00"));
    EXPECT_EQ(tool.Exchange({0x56, 0x03, 0x21, 0x00}, 5), (Bytes{0x76, 0x03, 0x21, 0x02, 0x00}));
    EXPECT_EQ(tool.Exchange({0x56, 0x03, 0x21, 0x02, 0x09, 0x00}, 5),
              (Bytes{0x76, 0x03, 0x21, 0x02, 0x00}));
    EXPECT_EQ(version(0x03), asThree) << "refused with a wrong length";
    EXPECT_EQ(tool.Exchange({0x56, 0x03, 0x21, 0x01, 0x09}, 5),
              (Bytes{0x76, 0x03, 0x21, 0x00, 0x00}));
    EXPECT_TRUE(version(0x03).empty());
    EXPECT_EQ(version(0x09), asNine);

    EXPECT_EQ(tool.Exchange({0x56, 0x09, 0x26, 0x00}, 5 + BootText().size()),
              Concat({0x76, 0x09, 0x26, 0x00, 0x00}, BootText()));
    EXPECT_TRUE(version(0x03).empty());
    EXPECT_EQ(version(0x09), asNine);

    sim.PowerCycle();
    EXPECT_EQ(tool.ReadUntilQuiet(500ms), BootText());
    EXPECT_TRUE(version(0x09).empty());
    EXPECT_EQ(version(0x03), asThree);
}

// Reads and writes of the EEPROM stay within its 256 bytes; the control
// interface byte is never written. A read gives the image's bytes.
TEST(SimSettings, EepromAddressesAndTheControlInterfaceByte) {
    const TempDir dir;
    sim::TSimOptions o = Unpaced();
    o.EepromPath = dir / "eeprom.bin";
    sim::TSimCamera sim(o);
    sim.Start();
    ToolEnd tool(sim.SlavePath());
    const Bytes image = FileBytes(o.EepromPath);
    ASSERT_EQ(image.size(), 256u);
    EXPECT_NE(image[7], 0x00);
    EXPECT_EQ(Read(tool, 0x04, 0x0000, 16), Bytes(image.begin(), image.begin() + 16));
    EXPECT_EQ(Read(tool, 0x04, 0x00F0, 16), Bytes(image.begin() + 0xF0, image.end()));
    struct stat before {};
    ASSERT_EQ(::stat(o.EepromPath.c_str(), &before), 0);

    struct Case {
        const char* What;
        Bytes Command;
        uint8_t Status;
    };
    const Case cases[] = {
        {"read past the end", ReadCommand(0x04, 0x00FF, 2), 0x03},
        {"read at 0100", ReadCommand(0x04, 0x0100, 1), 0x03},
        {"read at FFF0", ReadCommand(0x04, 0xFFF0, 16), 0x03},
        {"write past the end", WriteEeprom(0x00FF, {0x01, 0x02}), 0x03},
        {"write at 0100", WriteEeprom(0x0100, {0x01}), 0x03},
        {"write the control byte", WriteEeprom(0x0007, {0x00}), 0x04},
        {"write over the control byte", WriteEeprom(0x0005, {0x00, 0x00, 0x00}), 0x04},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(tool.Exchange(c.Command, 5), (Bytes{0x76, 0x00, c.Command[2], c.Status, 0x00}));
    }
    EXPECT_EQ(Read(tool, 0x04, 0x0000, 16), Bytes(image.begin(), image.begin() + 16));
    EXPECT_EQ(FileBytes(o.EepromPath), image);
    struct stat after {};
    ASSERT_EQ(::stat(o.EepromPath.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the file was written again";

    // Writes just beside it are taken, and in the file at once.
    EXPECT_EQ(tool.Exchange(WriteEeprom(0x0006, {0x5A}), 5), Ack(0x31));
    EXPECT_EQ(tool.Exchange(WriteEeprom(0x0008, {0x1C, 0x4C}), 5), Ack(0x31));
    EXPECT_EQ(tool.Exchange(WriteEeprom(0x00FF, {0xA5}), 5), Ack(0x31));
    Bytes expected = image;
    expected[0x06] = 0x5A;
    expected[0x08] = 0x1C;
    expected[0x09] = 0x4C;
    expected[0xFF] = 0xA5;
    EXPECT_EQ(FileBytes(o.EepromPath), expected);
    EXPECT_EQ(Read(tool, 0x04, 0x0000, 16), Bytes(expected.begin(), expected.begin() + 16));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(
                                std::filesystem::path(o.EepromPath).parent_path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
}

// A new image stores the factory rate's divider; a kept one's stored rate is
// the start rate, a divider outside the table runs at its own rate, and an
// unpaced simulator stays unpaced.
TEST(SimSettings, TheStoredRate) {
    struct Case {
        const char* What;
        int Baud;
        int FactoryBaud;
        std::optional<Bytes> StoredDivider;  // none: a new image
        Bytes Divider;                       // read from 0x0008
        int StartBaud;
    };
    const Case cases[] = {
        {"new, unpaced", 0, -1, std::nullopt, {0x0D, 0xA6}, 0},
        {"new, 115200", 115200, -1, std::nullopt, {0x0D, 0xA6}, 115200},
        {"new, 57600", 0, 57600, std::nullopt, {0x1C, 0x4C}, 0},
        {"new, 38400", 38400, -1, std::nullopt, {0x2A, 0xF2}, 38400},
        {"new, 19200", 0, 19200, std::nullopt, {0x56, 0xE4}, 0},
        {"new, 9600", 9600, -1, std::nullopt, {0xAE, 0xC8}, 9600},
        {"kept 38400", 115200, -1, Bytes{0x2A, 0xF2}, {0x2A, 0xF2}, 38400},
        {"kept, outside the table",
         115200,
         -1,
         Bytes{0x20, 0x00},
         {0x20, 0x00},
         static_cast<int>(std::lround(sim::RateOfDivider(0x20, 0x00)))},
        {"kept, unpaced", 0, -1, Bytes{0x2A, 0xF2}, {0x2A, 0xF2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TempDir dir;
        sim::TSimOptions o;
        o.Baud = c.Baud;
        o.FactoryBaud = c.FactoryBaud;
        o.EepromPath = dir / "eeprom.bin";
        if (c.StoredDivider) {
            Bytes image(256, 0xFF);
            image[7] = 0x01;
            image[8] = (*c.StoredDivider)[0];
            image[9] = (*c.StoredDivider)[1];
            PutFile(o.EepromPath, image);
        }
        sim::TSimCamera sim(o);
        sim.Start();
        EXPECT_EQ(sim.Baud(), c.StartBaud);
        if (c.StartBaud == 0 || c.StartBaud % 9600 == 0) {
            ToolEnd tool(sim.SlavePath(), c.StartBaud == 0 ? 115200 : c.StartBaud);
            EXPECT_EQ(Read(tool, 0x04, 0x0008, 2), c.Divider);
        }
        const Bytes file = FileBytes(o.EepromPath);
        ASSERT_EQ(file.size(), 256u);
        EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 10), c.Divider);
    }
}

TEST(SimSettings, AnEepromFileOfAnotherSizeIsRefused) {
    for (size_t size : {0u, 255u, 257u}) {
        SCOPED_TRACE(size);
        const TempDir dir;
        sim::TSimOptions o = Unpaced();
        o.EepromPath = dir / "eeprom.bin";
        PutFile(o.EepromPath, Bytes(size, 0x00));
        EXPECT_THROW(sim::TSimCamera{o}, std::runtime_error);
        EXPECT_EQ(FileBytes(o.EepromPath).size(), size);
    }
}
