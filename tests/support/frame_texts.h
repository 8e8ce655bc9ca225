#pragma once
// Camera command frames as the simulator records them ("56 00 36 01 00"),
// and test frame buffers whose chunks cannot be mistaken for one another.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

QString ControlFrame(uint8_t control);
QString LengthFrame();
QString ReadFrame(uint32_t address, uint32_t count);
QString MotionSetupFrame();
QString MotionSwitchFrame(bool on);

// Bytes in an order that repeats nowhere nearby, so that a shifted, doubled
// or foreign chunk shows in the file.
std::vector<uint8_t> DistinctBytes(size_t length, uint32_t seed);

}  // namespace testsupport
