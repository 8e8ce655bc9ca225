#pragma once
// The output ring buffer and its send queue. The GUI thread puts packages in,
// the component's writer takes bytes out, at most a chunk at a time.
//
// The ring has Size() = capacity + 1 positions, so it holds `capacity` bytes
// and reads empty when (WritePos + Size - ReadPos) % Size == 0. Each package
// put in occupies one send slot until the writer has taken its last byte; of
// the slotCount one always stays free.

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "serial/comm_defaults.h"
#include "serial/qz_comm_device.h"

class TOutRing {
  public:
    TOutRing(int capacity = DefaultBufSize, int slotCount = DefaultQueueSize);

    // Empties the ring and gives it a new capacity and slot count.
    void Reset(int capacity, int slotCount);
    // Puts n bytes in as one package: all of them or, when they do not fit or
    // no send slot is free, none. Returns the count put in.
    int PutPackage(const uint8_t* bytes, int n);
    // Puts in as many of the n bytes as fit, without taking a send slot.
    int PutBytes(const uint8_t* bytes, int n);
    // Takes at most maxBytes from the ring. `emptied` tells whether the ring
    // reads empty after the bytes were taken (and something was taken).
    QByteArray Take(int maxBytes, bool* emptied);
    void Clear();
    TOutQueue Snapshot() const;

  private:
    int FreeLocked() const;
    void CopyInLocked(const uint8_t* bytes, int n);

    mutable std::mutex mutex_;
    std::vector<uint8_t> ring_;
    int readPos_ = 0;
    int writePos_ = 0;
    int slots_;
    std::deque<int> packageBytesLeft_;  // bytes of each package not yet taken
};
