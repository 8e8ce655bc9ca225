#pragma once
// The queue of received packages, oldest first. It has a fixed number of
// slots, of which one always stays free, so at most Slots() - 1 packages wait;
// a package pushed while the queue is full is lost (or, in the stream mode,
// joined to the newest).
//
// Pushed by the component's reading thread, taken by the GUI thread.

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <mutex>

#include "serial/comm_defaults.h"

class TPackageQueue {
  public:
    explicit TPackageQueue(int slotCount = DefaultQueueSize);

    void SetSlots(int slotCount);
    int Slots() const;

    // False (and the package dropped) when Slots() - 1 packages already wait.
    bool Push(QByteArray package);
    // The same, except that a package finding the queue full is joined to the
    // newest one while that stays within limit bytes (the stream mode, whose
    // packages are pieces of one stream); false when it is dropped.
    bool PushOrJoin(QByteArray package, int limit);
    // Removes the oldest package and copies at most n of its bytes; returns
    // the count copied, 0 when none waits. n == 0 returns the oldest
    // package's length and leaves it in place.
    int Pop(uint8_t* buffer, int n);
    // Takes at most n bytes from the front of the oldest package, keeping the
    // rest of it for the next call (byte-stream reading).
    int TakeBytes(uint8_t* buffer, int n);
    void Clear();
    int Count() const;

  private:
    mutable std::mutex mutex_;
    std::deque<QByteArray> packages_;
    int slots_;
};
