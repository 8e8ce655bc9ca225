#pragma once
// What the fuzzers share: the check of a property, which stops the run as a
// finding, and a reader of the input as a list of operations.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

inline void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Reads the input front to back; past its end every read gives zeros.
class TFuzzInput {
  public:
    TFuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return pos_ >= size_; }
    uint8_t Byte() { return AtEnd() ? 0 : data_[pos_++]; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    // Up to `length` of the next bytes (fewer at the end).
    std::vector<uint8_t> Bytes(size_t length) {
        const size_t own = std::min(length, size_ - pos_);
        std::vector<uint8_t> bytes(data_ + pos_, data_ + pos_ + own);
        pos_ += own;
        return bytes;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace fuzzsupport
