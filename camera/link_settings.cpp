/*
 * Configures the port component in two stages: a full set of defaults, then the package settings
 * that replace some of them.
 */
#include "camera/link_settings.h"

#include "serial/comm_defaults.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

namespace {

// The driver buffer sizes package mode sets, in bytes.
constexpr int PackageModeHwBufSize = 16;

}  // namespace

void SetLinkDefaults(TQzCommDevice& comm) {
    comm.SetPortNo(DefaultPortNo);
    comm.SetBaud(DefaultBaud);
    comm.SetByteSize(DefaultByteSize);
    comm.SetInBufSize(DefaultBufSize);
    comm.SetOutBufSize(DefaultBufSize);
    comm.SetHwInSize(DefaultHwBufSize);
    comm.SetHwOutSize(DefaultHwBufSize);
    comm.SetQueueSize(DefaultQueueSize);
    comm.SetPackageSize(DefaultPackageSize);
    comm.SetPackageType(cptFrameTimeout);
    comm.SetPackageInterval(DefaultPackageIntervalMs);
}

// Must run after SetLinkDefaults: both set the driver buffer sizes, and in the other order the
// 16-byte ones would be lost. Package use is switched on only here.
void SetPackageMode(TQzCommDevice& comm) {
    comm.SetPackageSize(DefaultPackageSize);
    comm.SetPackageType(cptFrameTimeout);
    comm.SetUsePackage(true);
    comm.SetHwOutSize(PackageModeHwBufSize);
    comm.SetHwInSize(PackageModeHwBufSize);
}

}  // namespace Vc0706
