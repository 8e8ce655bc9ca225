#pragma once
// The receive accumulator: the bytes received since it was last cleared, fed
// package by package by the receive poll. GUI thread only; Qt Core only.

#include <cstdint>

namespace Vc0706 {

constexpr int ReceiveBufferSize = 2064;
extern int32_t ReceivedCount;
extern uint8_t ReceiveBuffer[ReceiveBufferSize];

// The poll's step for one package: stores its beginning behind the bytes
// already counted, as much as the space left holds (the rest is dropped),
// echoes the stored bytes to the monitor when that is visible and counts
// them. Returns the count stored: 0 for a length of 0 or less and when the
// accumulator is full.
int AppendPackage(const uint8_t* bytes, int length);

// The "UART RECEIVE[" line for a count of bytes at the accumulator's start.
void LogReceived(int16_t count);
void ClearReceived();
uint8_t* ReceivedAt(uint16_t offset);

}  // namespace Vc0706
