#pragma once
// The module's I2C EEPROM (register type 04): 256 bytes holding what it
// comes up with after a restart, and the raw file that keeps them between runs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

constexpr size_t EepromSize = 256;
using TEepromImage = std::array<uint8_t, EepromSize>;

// Addresses that matter to the simulated module.
constexpr uint16_t EepromControlInterface = 0x0007;  // never written over the line
constexpr uint16_t EepromRateDivider = 0x0008;       // two bytes, high first
constexpr uint16_t EepromPictureSize = 0x0019;
constexpr uint16_t EepromCompression = 0x001A;

// A new module's image: the divider of factoryBaud (of 115200 when unpaced or
// not in the rate table), 640 x 480, compression 35.
TEepromImage DefaultEepromImage(int factoryBaud);

// The file's image; nothing when there is no such file. Throws
// std::runtime_error when it cannot be read or is not exactly EepromSize bytes.
std::optional<TEepromImage> ReadEepromFile(const std::string& path);
// Writes the image to a temporary file beside path, then renames it over
// path, so that the file is always whole. Throws std::runtime_error on failure.
void WriteEepromFile(const std::string& path, const TEepromImage& image);

}  // namespace sim
