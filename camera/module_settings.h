#pragma once
// The module's own settings: where each one lives (a chip register of the
// session, a byte of its EEPROM that takes effect at the next restart, a
// command of its own), the codes the module uses for them, and the
// exchanges that set and read them. Each exchange gives the whole reply
// (camera/module_exchange.h); the front end words what it means.

#include <QByteArray>
#include <cstdint>
#include <optional>

#include "camera/module_exchange.h"

namespace Vc0706 {

class TCameraLink;

// The data types of reads (0x30) and writes (0x31).
enum class TDataType : uint8_t {
    ChipRegister = 1,
    Sensor = 2,
    Ccir656 = 3,
    I2cEeprom = 4,
    SpiEeprom = 5,
    SpiFlash = 6,
};
constexpr int MaxDataCount = 16;  // bytes per read or write

// Addresses in the I²C EEPROM. Each stored setting takes effect at the next
// reset or power cycle.
namespace EepromAddress {
// The control interface: a wrong byte here leaves the serial line unusable.
constexpr uint16_t ControlInterface = 0x0007;
constexpr uint16_t StoredRate = 0x0008;  // two bytes: a divider as command 0x24 takes it
constexpr uint16_t StoredSize = 0x0019;  // a size code
constexpr uint16_t StoredCompression = 0x001A;
}  // namespace EepromAddress

// The configuration area that is saved, compared and restored.
constexpr uint16_t ConfigurationStart = 0x0000;
constexpr int ConfigurationSize = 256;

// The compression of this session: a chip register, reset from the stored byte.
constexpr uint16_t SessionCompressionRegister = 0x1204;
constexpr uint8_t FactoryCompression = 0x35;

struct TPictureSize {
    int Width = 0;
    int Height = 0;
    bool operator==(const TPictureSize&) const = default;
};

struct TSizeCode {
    uint8_t Code;
    TPictureSize Size;
};
inline constexpr TSizeCode SizeCodes[] = {
    {0x00, {640, 480}},
    {0x11, {320, 240}},
    {0x22, {160, 120}},
};
std::optional<TPictureSize> SizeOfCode(uint8_t code);
std::optional<uint8_t> CodeOfSize(TPictureSize size);

struct TRateDivider {
    int Baud;
    uint8_t High;
    uint8_t Low;
};
// The dividers the module's rates are set with. 57600 is 1C 4C; the 1C 1C
// of many documents is read as 57600 too.
inline constexpr TRateDivider RateDividers[] = {
    {9600, 0xAE, 0xC8},  {19200, 0x56, 0xE4},  {38400, 0x2A, 0xF2},
    {57600, 0x1C, 0x4C}, {115200, 0x0D, 0xA6},
};
std::optional<TRateDivider> DividerOfRate(int baud);
// The rate a divider gives, as the nearest listed rate within 3 %; 0 when none is that near.
int RateOfDivider(uint8_t high, uint8_t low);

enum class TColourMode : uint8_t { Auto = 0, Colour = 1, Mono = 2 };

TModuleReply ReadData(TCameraLink& link, TDataType type, uint16_t address, uint8_t count);
TModuleReply WriteData(TCameraLink& link, TDataType type, uint16_t address,
                       const QByteArray& bytes);
// The version text, e.g. "VC0703 1.00", in the reply's data.
TModuleReply AskVersion(TCameraLink& link);
// A refused 57600 (1C 4C) is asked for again as 1C 1C.
TModuleReply SetSessionRate(TCameraLink& link, const TRateDivider& divider);
// The reply still carries the old number: the link's number changes only
// after it, when the module took it.
TModuleReply SetModuleSerialNumber(TCameraLink& link, uint8_t serialNumber);
// 01 MM, and MM alone when the module refuses that.
TModuleReply SetColourMode(TCameraLink& link, TColourMode mode);
// The mode is the last data byte of the reply.
TModuleReply AskColourMode(TCameraLink& link);
TModuleReply SetTvOut(TCameraLink& link, bool on);
// One data byte: 1 when motion detection is on.
TModuleReply AskMotionStatus(TCameraLink& link);

}  // namespace Vc0706
