#pragma once
// The module's line rates and their dividers, as command 0x24 takes them and
// EEPROM address 0x0008 stores them.

#include <cmath>
#include <cstdint>

#include "sim/uart_resample.h"

namespace sim {

// Bits a byte takes on the line at 8N1: start bit, 8 data bits, stop bit.
inline constexpr int BitsPerByte = 10;

struct TPortRate {
    uint8_t High;
    uint8_t Low;
    int Baud;
};

// 57600 has two dividers: 1C 4C, and 1C 1C as most documents give it.
inline constexpr TPortRate PortRates[] = {
    {0xAE, 0xC8, 9600},  {0x56, 0xE4, 19200}, {0x2A, 0xF2, 38400},
    {0x1C, 0x4C, 57600}, {0x1C, 0x1C, 57600}, {0x0D, 0xA6, 115200},
};

// The nominal rate of a divider in the table; 0 for another.
inline int TableBaudOfDivider(uint8_t high, uint8_t low) {
    for (const TPortRate& rate : PortRates)
        if (rate.High == high && rate.Low == low) return rate.Baud;
    return 0;
}

// The rate a divider paces at: the table's, else the divider's rounded.
inline int BaudOfDivider(uint8_t high, uint8_t low) {
    const int table = TableBaudOfDivider(high, low);
    return table > 0 ? table : static_cast<int>(std::lround(RateOfDivider(high, low)));
}

}  // namespace sim
