#pragma once
// A small 5 x 7 pixel font for the captions drawn into the test picture:
// digits, a few capitals, 'x' and the blank.

#include <array>
#include <cstdint>

namespace sim {

// Row bits of one glyph, bit 4 the leftmost column; a blank for unknown characters.
std::array<uint8_t, 7> GlyphRows(char c);

}  // namespace sim
