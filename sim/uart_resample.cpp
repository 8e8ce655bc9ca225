#include "sim/uart_resample.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr int BitsPerFrame = 10;  // start bit, 8 data bits, stop bit
constexpr double Tolerance = 0.03;
constexpr double DividerClock = 1'687'500.0;

// The level of sender bit cell `cell` (idle high beyond the bytes).
bool LevelOfCell(const std::vector<uint8_t>& bytes, long long cell) {
    if (cell < 0 || cell >= static_cast<long long>(bytes.size()) * BitsPerFrame) return true;
    const auto bit = static_cast<int>(cell % BitsPerFrame);
    if (bit == 0) return false;
    if (bit == BitsPerFrame - 1) return true;
    return ((bytes[static_cast<size_t>(cell / BitsPerFrame)] >> (bit - 1)) & 1) != 0;
}

}  // namespace

std::vector<uint8_t> ResampleUart(const std::vector<uint8_t>& bytes, double senderBaud,
                                  double receiverBaud) {
    std::vector<uint8_t> out;
    if (bytes.empty() || senderBaud <= 0 || receiverBaud <= 0) return out;
    // Positions are measured in sender bit cells; a receiver bit spans `width` of them.
    const double width = senderBaud / receiverBaud;
    const long long cells = static_cast<long long>(bytes.size()) * BitsPerFrame;
    auto levelAt = [&bytes](double position) {
        return LevelOfCell(bytes, static_cast<long long>(std::floor(position)));
    };
    double position = 0;
    for (;;) {
        // Hunt for a low level from `position` on.
        long long cell = static_cast<long long>(std::floor(position));
        while (cell < cells && LevelOfCell(bytes, cell)) ++cell;
        if (cell >= cells) break;
        const double start = std::max(position, static_cast<double>(cell));
        if (levelAt(start + 0.5 * width)) {  // false start
            position = start + 0.5 * width;
            continue;
        }
        uint8_t value = 0;
        for (int bit = 0; bit < 8; ++bit)
            if (levelAt(start + (bit + 1.5) * width))
                value = static_cast<uint8_t>(value | 1 << bit);
        const double stopSample = start + (BitsPerFrame - 0.5) * width;
        out.push_back(levelAt(stopSample) ? value : uint8_t{0});
        position = stopSample;
    }
    return out;
}

bool RatesMatch(double senderBaud, double receiverBaud) {
    return std::abs(receiverBaud - senderBaud) <= Tolerance * senderBaud;
}

double RateOfDivider(uint8_t high, uint8_t low) {
    return DividerClock / ((high * 256 + low) / 256.0 + 1.0);
}

}  // namespace sim
