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
bool WaitMotionDetected();
bool WriteCameraData(uint8_t type, uint16_t address, uint8_t count, const uint8_t* data);
bool FrameBufferControl(uint8_t control);
uint32_t GetFrameLength();
bool ReadFrameBuffer(uint32_t address, uint32_t count);
bool ChangeResolution();

}  // namespace Vc0706
