/*
 * Builds the data bytes of each settings command and hands them to Exchange, whose reply goes back
 * to the caller with its End for the caller to judge. The table lookups report a value that is not
 * listed as nullopt, or as 0 from RateOfDivider, so the result has to be tested before it is used.
 * SetSessionRate and SetColourMode look at the first reply themselves and may send a second form
 * of the command. No state is kept here between calls.
 */
#include "camera/module_settings.h"

#include <cmath>

#include "camera/camera_link.h"
#include "camera/protocol.h"

namespace Vc0706 {

using namespace Protocol;

namespace {

// The module's clock over the divider: rate = 1,687,500 / (divider / 256 + 1).
constexpr double DividerClock = 1'687'500.0;
constexpr double RateTolerance = 0.03;
constexpr uint8_t OverSerialLine = 0x01;  // the first data byte of 0x24 and 0x3C
constexpr uint8_t AltLow57600 = 0x1C;     // 1C 1C, 57,971 baud

QByteArray Bytes(std::initializer_list<uint8_t> bytes) {
    QByteArray data;
    for (uint8_t b : bytes) data.append(static_cast<char>(b));
    return data;
}

// The address goes high byte first: one byte of chip register 0x1204 is asked for as 01 01 12 04.
QByteArray AddressedData(TDataType type, uint8_t count, uint16_t address) {
    return Bytes({static_cast<uint8_t>(type), count, static_cast<uint8_t>(address >> 8),
                  static_cast<uint8_t>(address & 0xFF)});
}

}  // namespace

std::optional<TPictureSize> SizeOfCode(uint8_t code) {
    for (const TSizeCode& entry : SizeCodes)
        if (entry.Code == code) return entry.Size;
    return std::nullopt;
}

std::optional<uint8_t> CodeOfSize(TPictureSize size) {
    for (const TSizeCode& entry : SizeCodes)
        if (entry.Size == size) return entry.Code;
    return std::nullopt;
}

std::optional<TRateDivider> DividerOfRate(int baud) {
    for (const TRateDivider& entry : RateDividers)
        if (entry.Baud == baud) return entry;
    return std::nullopt;
}

int RateOfDivider(uint8_t high, uint8_t low) {
    // For 1C 1C this is 7196, so the rate is 1,687,500 / 29.11 = 57,971, within 3 % of 57600. The
    // listed rates lie so far apart that at most one can match.
    const double divider = high << 8 | low;
    const double rate = DividerClock / (divider / 256.0 + 1.0);
    for (const TRateDivider& entry : RateDividers)
        if (std::abs(rate - entry.Baud) <= RateTolerance * entry.Baud) return entry.Baud;
    return 0;
}

TModuleReply ReadData(TCameraLink& link, TDataType type, uint16_t address, uint8_t count) {
    return Exchange(link, CmdReadData, AddressedData(type, count, address));
}

TModuleReply WriteData(TCameraLink& link, TDataType type, uint16_t address,
                       const QByteArray& bytes) {
    return Exchange(link, CmdWriteData,
                    AddressedData(type, static_cast<uint8_t>(bytes.size()), address) + bytes);
}

TModuleReply AskVersion(TCameraLink& link) { return Exchange(link, CmdCheck, {}); }

TModuleReply SetSessionRate(TCameraLink& link, const TRateDivider& divider) {
    // Only a refusal, a whole reply saying the module did not do it, leads to the second try;
    // silence or a short reply leaves that open and is returned as it is.
    const TModuleReply reply =
        Exchange(link, CmdSetPortRate, Bytes({OverSerialLine, divider.High, divider.Low}));
    // Documents give 57600 as 1C 1C too: a module that takes only that one still gets 57600.
    if (reply.End == TReplyEnd::Refused && divider.Baud == 57600)
        return Exchange(link, CmdSetPortRate, Bytes({OverSerialLine, divider.High, AltLow57600}));
    return reply;
}

TModuleReply SetModuleSerialNumber(TCameraLink& link, uint8_t serialNumber) {
    return Exchange(link, CmdSetSerialNumber, Bytes({serialNumber}));
}

TModuleReply SetColourMode(TCameraLink& link, TColourMode mode) {
    const auto code = static_cast<uint8_t>(mode);
    // Mono goes out as 01 02, then as 02 alone if refused; the caller gets the last reply.
    const TModuleReply reply = Exchange(link, CmdSetColour, Bytes({OverSerialLine, code}));
    // One reading of the manual sends the mode alone.
    if (reply.End == TReplyEnd::Refused) return Exchange(link, CmdSetColour, Bytes({code}));
    return reply;
}

TModuleReply AskColourMode(TCameraLink& link) { return Exchange(link, CmdGetColour, {}); }

TModuleReply SetTvOut(TCameraLink& link, bool on) {
    return Exchange(link, CmdTvOut, Bytes({static_cast<uint8_t>(on ? 1 : 0)}));
}

TModuleReply AskMotionStatus(TCameraLink& link) { return Exchange(link, CmdMotionStatus, {}); }

}  // namespace Vc0706
