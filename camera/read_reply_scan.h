#pragma once
// What the received bytes of a frame-buffer read hold, found without any
// input or output: where the reply's header and its whole reply stand, and
// whether the camera restarted (its reset acknowledgement or its boot text).
// The chunk reader (camera/chunk_reader.h) decides on these findings.

#include <cstdint>

namespace Vc0706 {

// Bytes of noise or of a stray package that may stand in front of a reply
// that still fits into the receive accumulator (2064 - 2048 - 10).
constexpr int MaxStrayBytes = 6;

struct TReadReplyScan {
    int HeaderAt = -1;  // the first reply header behind at most MaxStrayBytes bytes
    // A whole reply: header and trailer in place, and no whole read reply
    // header (76 <serial> 32 00 00) within its data, which would make it a splice.
    int WholeAt = -1;
    bool Seen = false;  // a reply was among the bytes: its header, or its trailer where it stands
    // The first sign that the camera restarted (an acknowledgement only
    // outside a whole reply's data).
    int RestartAt = -1;
    int DataEnd = 0;  // where a whole reply's data end; 0 without one
};

// The received bytes of a read of count data bytes from the module of that
// serial number.
TReadReplyScan ScanReadReply(const uint8_t* bytes, int received, uint32_t count, uint8_t serial);
// Offset of the first reply header of a read behind at most MaxStrayBytes bytes; -1 when none.
int FindReadHeader(const uint8_t* bytes, int received);
// Offset of the first sign of a restart anywhere in the bytes; -1 when none.
int FindRestartSign(const uint8_t* bytes, int received, uint8_t serial);

// The end of the bytes cleared before, so that a restart sign split by a
// clear of the received bytes is still found.
class TRestartCarry {
  public:
    // The received bytes as they are cleared; those before `from` (a whole
    // reply's data, up to its DataEnd, judged already) are not kept.
    void Cleared(const uint8_t* bytes, int received, int from = 0);
    // Whether a restart sign begins in what was cleared and ends in these
    // bytes (or lies in what was cleared).
    bool SignAcross(const uint8_t* bytes, int received, uint8_t serial) const;
    void Reset() { kept_ = 0; }

  private:
    static constexpr int Kept = 24;  // longer than any sign
    uint8_t tail_[Kept]{};
    int kept_ = 0;
};

}  // namespace Vc0706
