#pragma once
// VC0706 command frames. The camera operations built on them are members of
// the camera link (camera/camera_link.h); here are their fixed parts.

#include <cstdint>

namespace Vc0706 {

// One register write of the image-size set-up: two bytes at a chip register.
struct TRegisterWrite {
    uint16_t Address;
    uint8_t Value[2];
};
// The five writes ChangeResolution makes, in order.
extern const TRegisterWrite ResolutionWrites[5];

// After a reset the camera restarts and prints its boot text for about this long.
constexpr uint32_t ResetSettleMs = 1000;

}  // namespace Vc0706
