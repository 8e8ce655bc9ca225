/*
 * Builds the expected command frames as upper-case hex texts, to be compared with the simulator's
 * record, and repeatable pseudo-random picture data.
 */
#include "tests/support/frame_texts.h"

#include <QStringList>
#include <random>

namespace testsupport {

namespace {

QString HexByte(uint32_t value) {
    // The mask keeps the low byte, so callers just shift the byte they want into place.
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

QString ControlFrame(uint8_t control) { return QStringLiteral("56 00 36 01 ") + HexByte(control); }

QString LengthFrame() { return QStringLiteral("56 00 34 01 00"); }

QString ReadFrame(uint32_t address, uint32_t count) {
    QStringList bytes{QStringLiteral("56 00 32 0C 00 0A 00")};
    // High byte first: address 0x012345 gives "01 23 45" and count 0x0800 gives "08 00". Address
    // bits above 24 and count bits above 16 are dropped.
    bytes << HexByte(address >> 16) << HexByte(address >> 8) << HexByte(address);
    bytes << QStringLiteral("00 00") << HexByte(count >> 8) << HexByte(count);
    bytes << QStringLiteral("0B B8");
    return bytes.join(QLatin1Char(' '));
}

QString MotionSetupFrame() { return QStringLiteral("56 00 42 03 00 01 01"); }

QString MotionSwitchFrame(bool on) {
    return on ? QStringLiteral("56 00 37 01 01") : QStringLiteral("56 00 37 01 00");
}

std::vector<uint8_t> DistinctBytes(size_t length, uint32_t seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator() >> 24);
    return bytes;
}

}  // namespace testsupport
