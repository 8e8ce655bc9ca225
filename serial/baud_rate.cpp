/*
 * Converts between TBaudRate and bits per second; the one table in BaudRateValue serves both
 * directions, as BaudRateForValue searches through it.
 */
#include "serial/qz_comm_device.h"

int BaudRateValue(TBaudRate baud) {
    // Indexed by the enumerator's value, so the order must follow TBaudRate.
    static constexpr int Rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                    19200, 38400, 56000, 57600, 115200, 128000, 256000};
    const int index = static_cast<int>(baud);
    if (index < 0 || index >= static_cast<int>(std::size(Rates))) return 0;
    return Rates[index];
}

std::optional<TBaudRate> BaudRateForValue(int bitsPerSecond) {
    for (int index = br110; index <= br256000; ++index) {
        const auto baud = static_cast<TBaudRate>(index);
        if (BaudRateValue(baud) == bitsPerSecond) return baud;
    }
    return std::nullopt;
}
