#pragma once
// VC0706 command frames and the camera operations built on them.

#include <cstdint>

namespace Vc0706 {

extern const uint8_t CommandHeader[4];

bool SendCommand(uint8_t code, uint8_t n, const uint8_t* data);
bool IsReplyTo(uint8_t code, const uint8_t* reply);

bool CheckCommunication();
bool ResetCamera();
bool SetMotionDetection(uint8_t on);
// Waits up to polls x 10 ms for a motion report.
bool WaitMotionDetected(uint16_t polls = 100);
bool WriteCameraData(uint8_t type, uint16_t address, uint8_t count, const uint8_t* data);
bool FrameBufferControl(uint8_t control);
uint32_t GetFrameLength();
bool ReadFrameBuffer(uint32_t address, uint32_t count);

// One register write of the image-size set-up: two bytes at a chip register.
struct TRegisterWrite {
    uint16_t Address;
    uint8_t Value[2];
};
// The five writes ChangeResolution makes, in order.
extern const TRegisterWrite ResolutionWrites[5];
// Writes all five; the result is that of the last one.
bool ChangeResolution();

// After a reset the camera restarts and prints its boot text for about this long.
constexpr uint32_t ResetSettleMs = 1000;

}  // namespace Vc0706
