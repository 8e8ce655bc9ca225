/*
 * Keeps outgoing bytes in a ring and, beside it, the lengths of the packages still waiting.
 * Putting copies in at writePos_, taking copies out at readPos_ and pays the bytes off against the
 * oldest packages. One mutex covers positions, bytes and lengths.
 */
#include "serial/out_ring.h"

#include <algorithm>
#include <cstring>

TOutRing::TOutRing(int capacity, int slotCount) { Reset(capacity, slotCount); }

void TOutRing::Reset(int capacity, int slotCount) {
    std::lock_guard lock(mutex_);
    // The extra position keeps a full ring apart from an empty one, as equal positions mean empty.
    ring_.assign(static_cast<size_t>(std::max(1, capacity)) + 1, 0);
    readPos_ = writePos_ = 0;
    // With fewer than two slots, one of them kept free, no package could ever enter.
    slots_ = std::max(2, slotCount);
    packageBytesLeft_.clear();
}

// The caller holds mutex_. With size 10, readPos_ 8 and writePos_ 3, used is (3 + 10 - 8) % 10 =
// 5, which leaves 4 free.
int TOutRing::FreeLocked() const {
    const int size = static_cast<int>(ring_.size());
    const int used = (writePos_ + size - readPos_) % size;
    return size - 1 - used;
}

// The caller holds mutex_ and has checked that n fits, or unread bytes would be overwritten. A
// block crossing the end is split: size 10, writePos_ 7 and n 5 put 3 bytes at 7 to 9 and 2 at 0
// and 1.
void TOutRing::CopyInLocked(const uint8_t* bytes, int n) {
    const int size = static_cast<int>(ring_.size());
    const int first = std::min(n, size - writePos_);
    std::memcpy(ring_.data() + writePos_, bytes, first);
    std::memcpy(ring_.data(), bytes + first, n - first);
    writePos_ = (writePos_ + n) % size;
}

int TOutRing::PutPackage(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0) return 0;
    std::lock_guard lock(mutex_);
    if (static_cast<int>(packageBytesLeft_.size()) >= slots_ - 1) return 0;
    if (n > FreeLocked()) return 0;
    CopyInLocked(bytes, n);
    packageBytesLeft_.push_back(n);
    return n;
}

int TOutRing::PutBytes(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0) return 0;
    std::lock_guard lock(mutex_);
    const int count = std::min(n, FreeLocked());
    CopyInLocked(bytes, count);
    return count;
}

QByteArray TOutRing::Take(int maxBytes, bool* emptied) {
    std::lock_guard lock(mutex_);
    const int size = static_cast<int>(ring_.size());
    const int used = (writePos_ + size - readPos_) % size;
    const int count = std::min(used, std::max(0, maxBytes));
    QByteArray chunk(count, Qt::Uninitialized);
    const int first = std::min(count, size - readPos_);
    std::memcpy(chunk.data(), ring_.data() + readPos_, first);
    std::memcpy(chunk.data() + first, ring_.data(), count - first);
    readPos_ = (readPos_ + count) % size;

    int left = count;
    // Taking 7 bytes from packages of 5 and 8 finishes the first, which frees its slot, and leaves
    // the second with 6.
    while (left > 0 && !packageBytesLeft_.empty()) {
        const int part = std::min(left, packageBytesLeft_.front());
        packageBytesLeft_.front() -= part;
        left -= part;
        if (packageBytesLeft_.front() == 0) packageBytesLeft_.pop_front();
    }
    if (emptied != nullptr) *emptied = count > 0 && readPos_ == writePos_;
    return chunk;
}

void TOutRing::Clear() {
    std::lock_guard lock(mutex_);
    readPos_ = writePos_ = 0;
    packageBytesLeft_.clear();
}

TOutQueue TOutRing::Snapshot() const {
    std::lock_guard lock(mutex_);
    TOutQueue q;
    q.Size = static_cast<int>(ring_.size());
    q.ReadPos = readPos_;
    q.WritePos = writePos_;
    return q;
}
