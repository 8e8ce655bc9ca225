// The camera operations, each one command frame and the wait for its reply
// (frames and codes: camera/protocol.h).

#include "camera/camera_commands.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "camera/camera_link.h"
#include "camera/hex_text.h"
#include "camera/link_observer.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"

namespace Vc0706 {

using namespace Protocol;

namespace {

constexpr uint16_t FewPolls = 10;
constexpr uint16_t SomePolls = 30;
constexpr uint16_t ManyPolls = 100;

// Send, wait for awaited bytes, and judge the reply by its mark and echo.
bool PlainExchange(TCameraLink& link, uint8_t code, uint8_t n, const uint8_t* data,
                   uint16_t awaited, uint16_t polls) {
    link.SendCommand(code, n, data);
    if (link.WaitForReply(awaited, polls) < awaited) return false;
    return TCameraLink::IsReplyTo(code, link.ReceivedAt(0));
}

}  // namespace

// Two 16-bit values, low byte first: 0x0160 and 0x0120.
const TRegisterWrite ResolutionWrites[5] = {
    {0x1A06, {0x60, 0x01}}, {0x1A08, {0x20, 0x01}}, {0x0E02, {0x60, 0x01}},
    {0x1214, {0x60, 0x01}}, {0x1216, {0x20, 0x01}},
};

bool TCameraLink::SendCommand(uint8_t code, uint8_t n, const uint8_t* data) {
    // The module answers only frames that carry its serial number.
    const uint8_t header[4] = {CommandMark, serialNumber_, code, n};
    ClearReceived();

    bool sent = SendBytes(sizeof header, header);
    if (n > 0) sent = SendBytes(n, data) || sent;

    QString line = QStringLiteral("SEND CMD: ") + HexText(header, sizeof header);
    if (n > 0) line += QLatin1Char(' ') + HexText(data, n);
    observer_.CommandLogAdd(line);
    return sent;
}

bool TCameraLink::IsReplyTo(uint8_t code, const uint8_t* reply) {
    return reply[ReplyMarkAt] == ReplyMark && reply[ReplyCodeAt] == code;
}

bool TCameraLink::CheckCommunication() {
    return PlainExchange(*this, CmdCheck, 0, nullptr, CheckReplySize, FewPolls);
}

bool TCameraLink::ResetCamera() {
    return PlainExchange(*this, CmdReset, 0, nullptr, ReplyHeaderSize, FewPolls);
}

bool TCameraLink::SetMotionDetection(uint8_t on) {
    SendCommand(CmdMotionSetup, sizeof MotionSetupData, MotionSetupData);
    // A missing or short answer to the set-up is tolerated; a wrong one is not.
    if (WaitForReply(ReplyHeaderSize, FewPolls) >= ReplyHeaderSize &&
        !IsReplyTo(CmdMotionSetup, ReceivedAt(0))) {
        return false;
    }

    SendCommand(CmdMotionSwitch, 1, &on);
    if (WaitForReply(ReplyHeaderSize, FewPolls) < ReplyHeaderSize) return false;
    // Only the count goes; the reply bytes are still in place for the test,
    // and the accumulator is empty for the motion reports that follow.
    ClearReceived();
    return IsReplyTo(CmdMotionSwitch, ReceivedAt(0));
}

bool TCameraLink::WaitMotionDetected(uint16_t polls) {
    // A report that has only partly arrived stays counted for the next call.
    if (WaitForReply(ReplyHeaderSize, polls) < ReplyHeaderSize) return false;
    ClearReceived();
    return IsReplyTo(CmdMotionReport, ReceivedAt(0));
}

bool TCameraLink::WriteCameraData(uint8_t type, uint16_t address, uint8_t count,
                                  const uint8_t* data) {
    if (count > MaxWriteCount) return false;
    if (type != WriteChipRegister && type != WriteCcir656Register && type != WriteI2cEeprom)
        return false;

    // Type, count, address (high byte first), then the bytes.
    uint8_t command[4 + MaxWriteCount];
    command[0] = type;
    command[1] = count;
    command[2] = static_cast<uint8_t>(address >> 8);
    command[3] = static_cast<uint8_t>(address & 0xFF);
    if (count > 0) std::memcpy(command + 4, data, count);
    return PlainExchange(*this, CmdWriteData, static_cast<uint8_t>(count + 4), command,
                         ReplyHeaderSize, ManyPolls);
}

bool TCameraLink::FrameBufferControl(uint8_t control) {
    return PlainExchange(*this, CmdFrameControl, 1, &control, ReplyHeaderSize, ManyPolls);
}

uint32_t TCameraLink::GetFrameLength() {
    const uint8_t data = CurrentFrame;
    SendCommand(CmdFrameLength, 1, &data);
    if (WaitForReply(LengthReplySize, SomePolls) < LengthReplySize ||
        !IsReplyTo(CmdFrameLength, ReceivedAt(0)))
        return 0;
    // Three bytes, most significant first; the byte before them is not part of it.
    const uint8_t* length = ReceivedAt(LengthAt);
    return (uint32_t{length[0]} << 16) | (uint32_t{length[1]} << 8) | uint32_t{length[2]};
}

bool TCameraLink::ReadFrameBuffer(uint32_t address, uint32_t count) {
    // Buffer type, control byte, then address and count (four bytes each, most
    // significant first; the tool's fit in three and two), then the delay word.
    const uint8_t data[12] = {
        CurrentFrame,
        ReadControlSerial,
        0x00,
        static_cast<uint8_t>(address >> 16),
        static_cast<uint8_t>(address >> 8),
        static_cast<uint8_t>(address),
        0x00,
        0x00,
        static_cast<uint8_t>(count >> 8),
        static_cast<uint8_t>(count),
        static_cast<uint8_t>(readDelay_ >> 8),
        static_cast<uint8_t>(readDelay_),
    };
    SendCommand(CmdReadFrame, sizeof data, data);
    // Compared unshortened, so that a count near 65535 cannot wrap into a
    // small number of awaited bytes.
    const uint32_t awaited = (count & 0xFFFF) + ReadReplyOverhead;
    const auto waitFor = static_cast<uint16_t>(std::min<uint32_t>(awaited, UINT16_MAX));
    return static_cast<uint32_t>(std::max<int16_t>(WaitForReply(waitFor, ManyPolls), 0)) >= awaited;
}

bool TCameraLink::ChangeResolution() {
    bool result = false;
    for (const TRegisterWrite& write : ResolutionWrites)
        result = WriteCameraData(WriteChipRegister, write.Address, sizeof write.Value, write.Value);
    return result;
}

}  // namespace Vc0706
