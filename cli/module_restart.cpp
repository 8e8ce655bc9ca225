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

// What the buffer holds of the boot text, merged into what was found before
// (a full buffer is started over); true once "Init end" came.
bool BootEnded(const TCameraLink& link, TBootText& found) {
    const std::optional<TBootText> boot = FindBootText(
        QByteArray(reinterpret_cast<const char*>(link.ReceiveBuffer()), link.ReceivedCount()));
    if (!boot) return false;
    if (!boot->Version.isEmpty()) found.Version = boot->Version;
    if (boot->VideoLines > 0) found.VideoLines = boot->VideoLines;
    found.Ended = found.Ended || boot->Ended;
    return found.Ended;
}

}  // namespace

TRestartEnd RestartModule(TCameraLink& link, int bootRate, uint32_t waitMs, TBootText* heard) {
    if (!Exchange(link, Protocol::CmdReset, {}).Ok()) return TRestartEnd::NotReset;
    // The boot text may have come with the acknowledgement: it stays to be
    // looked at, unless the port opens again at another rate.
    if (!StayOpenAtRate(link, bootRate).isEmpty()) return TRestartEnd::PortFailed;
    const uint32_t start = platform::GetTickCount();
    TBootText found;
    while (!BootEnded(link, found) && platform::GetTickCount() - start < waitMs &&
           link.Comm().fGetActive()) {
        // Whatever came last, a full buffer is not the boot text: start over.
        if (link.ReceivedCount() >= ReceiveBufferSize) link.ClearReceived();
        link.AwaitCount(static_cast<uint16_t>(link.ReceivedCount() + 1), QuietPolls);
    }
    link.LogReceived(static_cast<int16_t>(link.ReceivedCount()));
    link.ClearReceived();
    if (heard) *heard = found;
    return found.Ended ? TRestartEnd::Ready : TRestartEnd::Unended;
}
