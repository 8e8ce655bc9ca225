#include "camera/link_settings.h"

#include "serial/qz_comm_device.h"

namespace Vc0706 {

void SetLinkDefaults(TQzCommDevice& comm) {
    comm.SetPortNo(1);
    comm.SetBaud(br115200);
    comm.SetByteSize(8);
    comm.SetInBufSize(8192);
    comm.SetOutBufSize(8192);
    comm.SetHwInSize(1200);
    comm.SetHwOutSize(1200);
    comm.SetQueueSize(16);
    comm.SetPackageSize(4096);
    comm.SetPackageType(cptFrameTimeout);
    comm.SetPackageInterval(20);
}

void SetPackageMode(TQzCommDevice& comm) {
    comm.SetPackageSize(4096);
    comm.SetPackageType(cptFrameTimeout);
    comm.SetUsePackage(true);
    comm.SetHwOutSize(16);
    comm.SetHwInSize(16);
}

}  // namespace Vc0706
