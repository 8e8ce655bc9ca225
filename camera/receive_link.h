#pragma once
// The receive accumulator, fed by the receive poll, and the exchange
// primitives every command is built on. GUI thread only.

#include <cstdint>
#include <functional>

class TQzCommDevice;

namespace Vc0706 {

constexpr int ReceiveBufferSize = 2064;
extern int32_t ReceivedCount;
extern uint8_t ReceiveBuffer[ReceiveBufferSize];

// Receive poll: moves one waiting package into the accumulator (and echoes it
// to the monitor when that is visible).
void Timer1Timer(void* sender = nullptr);
// The poll's step for one package: stores its beginning behind the bytes
// already counted, as much as the space left holds (the rest is dropped),
// echoes the stored bytes to the monitor when that is visible and counts
// them. Returns the count stored: 0 for a length of 0 or less and when the
// accumulator is full.
int AppendPackage(const uint8_t* bytes, int length);

// Waits ms milliseconds while dispatching messages.
void PumpDelay(uint32_t ms);
// Hands the bytes to the port as one package and waits until it has taken them.
bool SendBytes(uint16_t length, const uint8_t* bytes);
// The drain wait of SendBytes around any write to the component: runs write,
// then waits, dispatching messages, until the output queue is empty; false
// (with the queue purged) when the drain limit passes first.
bool WriteAndDrain(TQzCommDevice& comm, const std::function<void()>& write);
// Polls the count every 10 ms, at most tries times; logs and returns it.
int16_t WaitForReply(uint16_t expected, uint16_t tries);
// The polls of WaitForReply without its log line.
int16_t AwaitCount(uint16_t expected, uint16_t tries);
// The "UART RECEIVE[" line for a count of bytes at the accumulator's start.
void LogReceived(int16_t count);
void ClearReceived();

// Time limit of SendBytes' drain wait for this many queued bytes at this baud
// rate: twice their line time (12 bits a byte at most) plus 500 ms. When it
// passes, SendBytes gives false and purges what is still queued.
uint32_t SendDrainLimitMs(int queuedBytes, int baudRate);
uint8_t* ReceivedAt(uint16_t offset);

}  // namespace Vc0706
