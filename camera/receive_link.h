#pragma once
// The exchange primitives every command is built on: the receive poll, the
// waits and sending. GUI thread only.

#include <cstdint>
#include <functional>

#include "camera/receive_accumulator.h"

class TQzCommDevice;

namespace Vc0706 {

// Receive poll: moves one waiting package into the accumulator (and echoes it
// to the monitor when that is visible).
void Timer1Timer(void* sender = nullptr);

// Waits ms milliseconds while dispatching messages.
void PumpDelay(uint32_t ms);
// The box a command shows when it finds the port closed.
inline const char* const PortNotOpenText = "串口未打开";

// Hands the bytes to the port as one package and waits until it has taken them.
bool SendBytes(uint16_t length, const uint8_t* bytes);
// The drain wait of SendBytes around any write to the component: runs write,
// then waits, dispatching messages, until the output queue is empty; false
// (with the queue purged) when the drain limit passes first.
bool WriteAndDrain(TQzCommDevice& comm, const std::function<void()>& write);
// Writes the bytes (Write, not one package); when the output queue is full,
// waits for it to drain once and tries again. Returns the count queued.
int WriteWaitingForRoom(TQzCommDevice& comm, const uint8_t* bytes, int count);
// Polls the count every 10 ms, at most tries times; logs and returns it.
int16_t WaitForReply(uint16_t expected, uint16_t tries);
// The polls of WaitForReply without its log line.
int16_t AwaitCount(uint16_t expected, uint16_t tries);

// Time limit of SendBytes' drain wait for this many queued bytes at this baud
// rate: twice their line time (12 bits a byte at most) plus 500 ms. When it
// passes, SendBytes gives false and purges what is still queued.
uint32_t SendDrainLimitMs(int queuedBytes, int baudRate);

}  // namespace Vc0706
