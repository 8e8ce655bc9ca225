#pragma once
// What a front end shows of the camera link's work: the command log, the
// monitor's receive display, a send that found the port closed and the steps
// of a capture. The window implements it with its memos, boxes and image box;
// the command line with its own lines. Every method is called on the link's
// thread.

#include <QString>
#include <cstdint>

#include "camera/capture_result.h"

namespace Vc0706 {

class ILinkObserver {
  public:
    virtual ~ILinkObserver() = default;
    // A "SEND CMD: " or "UART RECEIVE[" line.
    virtual void CommandLogAdd(const QString& line) = 0;
    // Whether received packages are echoed, and the echo of one package.
    virtual bool MonitorVisible() const { return false; }
    virtual void MonitorAdd(const QString& /*line*/) {}
    // A send found the port closed; nothing was sent.
    virtual void PortNotOpen() {}
    // A capture knows the picture's length.
    virtual void CaptureLength(uint32_t /*length*/) {}
    // A chunk of count bytes is in the file: done of length bytes so far.
    virtual void ChunkStored(uint32_t /*count*/, uint64_t /*done*/, uint32_t /*length*/) {}
    // A capture has ended: the camera has been told to resume where it could
    // be, and the file is in place or dropped.
    virtual void CaptureEnded(const TCaptureResult& /*result*/) {}
};

}  // namespace Vc0706
