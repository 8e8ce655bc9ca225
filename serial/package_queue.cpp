/*
 * Holds received packages in a deque under one mutex. Push and PushOrJoin differ in what they do
 * when the queue is full; Pop consumes a package whole, TakeBytes piece by piece.
 */
#include "serial/package_queue.h"

#include <algorithm>
#include <cstring>

TPackageQueue::TPackageQueue(int slotCount) : slots_(std::max(2, slotCount)) {}

void TPackageQueue::SetSlots(int slotCount) {
    std::lock_guard lock(mutex_);
    // Shrinking drops the newest packages, so those kept are still the oldest ones in unbroken
    // order.
    slots_ = std::max(2, slotCount);
    while (static_cast<int>(packages_.size()) > slots_ - 1) packages_.pop_back();
}

int TPackageQueue::Slots() const {
    std::lock_guard lock(mutex_);
    return slots_;
}

bool TPackageQueue::Push(QByteArray package) {
    std::lock_guard lock(mutex_);
    if (static_cast<int>(packages_.size()) >= slots_ - 1) return false;
    packages_.push_back(std::move(package));
    return true;
}

bool TPackageQueue::PushOrJoin(QByteArray package, int limit) {
    std::lock_guard lock(mutex_);
    if (static_cast<int>(packages_.size()) < slots_ - 1) {
        packages_.push_back(std::move(package));
        return true;
    }
    // The newest package is read last, so appending to it keeps the byte order. With a limit of
    // 4096 and 4000 bytes in it, 96 more are joined and 97 are refused whole.
    if (packages_.empty() || packages_.back().size() + package.size() > limit) return false;
    packages_.back().append(package);
    return true;
}

int TPackageQueue::Pop(uint8_t* buffer, int n) {
    std::lock_guard lock(mutex_);
    if (packages_.empty() || n < 0) return 0;
    const QByteArray& front = packages_.front();
    if (n == 0) return static_cast<int>(front.size());
    if (buffer == nullptr) return 0;
    const int count = std::min(n, static_cast<int>(front.size()));
    std::memcpy(buffer, front.constData(), count);
    // The package goes even if buffer took just a part of it; a call with n == 0 beforehand tells
    // the size needed.
    packages_.pop_front();
    return count;
}

int TPackageQueue::TakeBytes(uint8_t* buffer, int n) {
    std::lock_guard lock(mutex_);
    if (packages_.empty() || n <= 0 || buffer == nullptr) return 0;
    QByteArray& front = packages_.front();
    const int count = std::min(n, static_cast<int>(front.size()));
    std::memcpy(buffer, front.constData(), count);
    front.remove(0, count);
    // Left in place, an emptied package would hold a slot and hide those behind it.
    if (front.isEmpty()) packages_.pop_front();
    return count;
}

void TPackageQueue::Clear() {
    std::lock_guard lock(mutex_);
    packages_.clear();
}

int TPackageQueue::Count() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(packages_.size());
}
