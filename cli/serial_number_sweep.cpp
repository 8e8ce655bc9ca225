#include "cli/serial_number_sweep.h"

#include <cstdint>
#include <vector>

#include "camera/camera_link.h"
#include "camera/protocol.h"

namespace {

using namespace Vc0706;

constexpr int BitsPerByte = 10;  // 8N1

// The serial number of the first version reply header among the received bytes.
std::optional<int> ReplyingNumber(TCameraLink& link, int skip) {
    const uint8_t* bytes = link.ReceiveBuffer();
    const int count = link.ReceivedCount();
    for (int i = 0; i + Protocol::ReplyHeaderSize <= count; ++i) {
        if (bytes[i] == Protocol::ReplyMark && bytes[i + 2] == Protocol::CmdCheck &&
            bytes[i + 3] == Protocol::StatusOk && bytes[i + 1] != skip)
            return bytes[i + 1];
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> FindOtherSerialNumber(TCameraLink& link, int baud, int skip) {
    std::vector<uint8_t> burst;
    burst.reserve(SerialNumberSweepBytes);
    for (int number = 0; number <= 0xFF; ++number) {
        if (number == skip) continue;
        burst.insert(burst.end(), {Protocol::CommandMark, static_cast<uint8_t>(number),
                                   Protocol::CmdCheck, 0x00});
    }
    link.ClearReceived();
    if (!link.SendBytes(static_cast<uint16_t>(burst.size()), burst.data())) return std::nullopt;
    // Drained to the driver is not yet on the line: the burst's line time, then the wait.
    const int lineMs = static_cast<int>(burst.size()) * BitsPerByte * 1000 / baud;
    link.AwaitCount(Protocol::ReplyHeaderSize,
                    static_cast<uint16_t>((lineMs + SerialNumberSweepWaitMs) / 10 + 1));
    return ReplyingNumber(link, skip);
}
