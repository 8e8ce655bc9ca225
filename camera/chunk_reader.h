#pragma once
// Reads the chunks of one capture from the camera's frame buffer.
//
// A frame-buffer read's reply carries no address: a reply that comes after its
// wait has given up would be taken for the answer to the next request. The
// camera answers its requests in order, so a late reply belongs to a request
// sent before. The reader therefore listens on after a wait that ended early,
// counts the requests whose replies may still come, and before it asks for
// another address lets those replies pass. A reply to any request for the same
// address carries the same bytes (the frame is frozen), so within one chunk a
// late reply is as good as a fresh one.
//
// A camera that restarts (a reset, a power glitch) lets its frame run again:
// what it sends after that belongs to another picture. Its reset
// acknowledgement or boot text among the bytes the reader looks at or drops
// ends the chunk as Restarted.

#include <cstdint>

#include "camera/read_reply_scan.h"

namespace Vc0706 {

class TCameraLink;

// Attempts at one chunk before the capture is given up.
constexpr int MaxChunkAttempts = 5;
// A reply begins within this time of its request, or it is taken as never coming.
constexpr uint32_t LateReplyMs = 5000;
// Longest time the line is let fall quiet before a chunk is asked for again.
constexpr uint32_t SettleLimitMs = 3000;

class TChunkReader {
  public:
    enum class TResult { Read, PortClosed, GivenUp, Stopped, Restarted };

    explicit TChunkReader(TCameraLink& link) : link_(link) {}

    // Requests the chunk until a whole reply to it is in the link's ReceiveBuffer.
    TResult Read(uint32_t address, uint32_t count);
    // Where the data of the chunk just read starts in the link's
    // ReceiveBuffer: 5, or a little more when stray bytes came in front of
    // the reply.
    uint16_t DataOffset() const { return dataOffset_; }
    // Requests sent for the last Read.
    int Attempts() const { return attempts_; }

  private:
    // One request and its reply; true when the reply is whole.
    bool Attempt(uint32_t address, uint32_t count, bool& lateWindowUsed);
    void ListenOn(uint32_t count, uint32_t requestedAt, bool& lateWindowUsed);
    TResult LetOwedRepliesPass();
    bool PortOpen() const;
    int HeaderOffset();
    // Clears the received bytes, noting a restart sign among them first.
    void DropReceived();
    void SettleLine();

    TCameraLink& link_;
    uint32_t address_ = 0;
    uint32_t count_ = 0;
    uint32_t owed_ = 0;  // requests sent whose replies have not been seen
    uint32_t lastRequestAt_ = 0;
    uint16_t dataOffset_ = 5;
    int attempts_ = 0;
    bool restarted_ = false;  // a restart sign seen during this Read
    int takenEnd_ = 0;        // where the data of the reply taken last end, while it is received
    TRestartCarry carry_;
};

}  // namespace Vc0706
