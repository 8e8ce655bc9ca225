#include "cli/module_restart.h"

#include <QByteArray>

#include "camera/camera_link.h"
#include "camera/module_exchange.h"
#include "camera/protocol.h"
#include "cli/boot_text.h"
#include "cli/camera_probe.h"
#include "platform/app_services.h"

namespace {

using namespace Vc0706;

constexpr uint16_t QuietPolls = 10;

bool BootEnded(const TCameraLink& link) {
    const std::optional<TBootText> boot = FindBootText(
        QByteArray(reinterpret_cast<const char*>(link.ReceiveBuffer()), link.ReceivedCount()));
    return boot && boot->Ended;
}

}  // namespace

TRestartEnd RestartModule(TCameraLink& link, int bootRate, uint32_t waitMs) {
    if (!Exchange(link, Protocol::CmdReset, {}).Ok()) return TRestartEnd::NotReset;
    // The boot text may have come with the acknowledgement: it stays to be
    // looked at, unless the port opens again at another rate.
    if (!StayOpenAtRate(link, bootRate).isEmpty()) return TRestartEnd::PortFailed;
    const uint32_t start = platform::GetTickCount();
    bool ended = false;
    while (!(ended = BootEnded(link)) && platform::GetTickCount() - start < waitMs &&
           link.Comm().fGetActive()) {
        // Whatever came last, a full buffer is not the boot text: start over.
        if (link.ReceivedCount() >= ReceiveBufferSize) link.ClearReceived();
        link.AwaitCount(static_cast<uint16_t>(link.ReceivedCount() + 1), QuietPolls);
    }
    link.LogReceived(static_cast<int16_t>(link.ReceivedCount()));
    link.ClearReceived();
    return ended ? TRestartEnd::Ready : TRestartEnd::Unended;
}
