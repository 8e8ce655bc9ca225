#pragma once
// The receive accumulator: the bytes received since it was last cleared, fed
// package by package by the receive poll. One per camera link, used on the
// link's thread only; Qt Core only.

#include <QString>
#include <cstdint>

namespace Vc0706 {

class ILinkObserver;

constexpr int ReceiveBufferSize = 2064;

// The "UART RECEIVE[" line for count received bytes that start at bytes.
QString ReceivedLogLine(const uint8_t* bytes, int count);

class TReceiveAccumulator {
  public:
    // The observer gets the monitor's echo and the "UART RECEIVE[" lines.
    explicit TReceiveAccumulator(ILinkObserver& observer) : observer_(observer) {}

    int32_t ReceivedCount() const { return count_; }
    const uint8_t* ReceiveBuffer() const { return buffer_; }

    // The poll's step for one package: stores its beginning behind the bytes
    // already counted, as much as the space left holds (the rest is dropped),
    // echoes the stored bytes to the monitor when that is visible and counts
    // them. Returns the count stored: 0 for a length of 0 or less and when
    // the accumulator is full.
    int AppendPackage(const uint8_t* bytes, int length);

    // The "UART RECEIVE[" line for a count of bytes at the accumulator's start.
    void LogReceived(int16_t count);
    // Resets the count only: the bytes stay until a package overwrites them.
    void ClearReceived() { count_ = 0; }
    uint8_t* ReceivedAt(uint16_t offset) { return buffer_ + offset; }

  private:
    ILinkObserver& observer_;
    int32_t count_ = 0;
    uint8_t buffer_[ReceiveBufferSize]{};
};

}  // namespace Vc0706
