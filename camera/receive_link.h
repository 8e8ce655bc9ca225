#pragma once
// The exchange primitives every command is built on are members of the
// camera link (camera/camera_link.h): the receive poll, the waits and
// sending. Here are the pieces that need no link, only a component.

#include <cstdint>
#include <functional>

#include "camera/camera_link.h"

class TQzCommDevice;

namespace Vc0706 {

// The box the window shows when a command finds the port closed.
inline const char* const PortNotOpenText = "串口未打开";

// The drain wait of SendBytes around any write to the component: runs write,
// then waits, dispatching messages, until the output queue is empty; false
// (with the queue purged) when the drain limit passes first.
bool WriteAndDrain(TQzCommDevice& comm, const std::function<void()>& write);
// Writes the bytes (Write, not one package); when the output queue is full,
// waits for it to drain once and tries again. Returns the count queued.
int WriteWaitingForRoom(TQzCommDevice& comm, const uint8_t* bytes, int count);

// Time limit of SendBytes' drain wait for this many queued bytes at this baud
// rate: twice their line time (12 bits a byte at most) plus 500 ms. When it
// passes, SendBytes gives false and purges what is still queued.
uint32_t SendDrainLimitMs(int queuedBytes, int baudRate);

// The line time of this many bytes of bitsPerByte bits (10 for 8N1) at the
// baud rate, in milliseconds rounded up.
uint64_t LineTimeMs(uint64_t bytes, int baudRate, int bitsPerByte);

}  // namespace Vc0706
