#pragma once
// Pads a JPEG to a multiple of 4 bytes the way camera modules do: 0xFF fill
// bytes placed just before the closing FF D9 marker, where a decoder skips them.

#include <cstdint>
#include <vector>

namespace sim {

// Does nothing when the bytes do not end with FF D9.
void PadJpegToMultipleOf4(std::vector<uint8_t>& jpeg);

}  // namespace sim
