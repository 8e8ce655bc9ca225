#include "camera/camera_link.h"

#include <QObject>

#include "camera/link_settings.h"

namespace Vc0706 {

TCameraLink::TCameraLink(ILinkObserver& observer) : observer_(observer), accumulator_(observer) {
    SetLinkDefaults(comm_);
}

void TCameraLink::PollOnPackageNotices() {
    // The component announces each package from its thread; this thread,
    // woken in its wait, moves whatever waits into the accumulator.
    QObject::connect(
        &comm_, &TQzCommDevice::PackageQueued, &comm_,
        [this] {
            uint8_t peek = 0;
            while (comm_.Read(&peek, 0) > 0) Timer1Timer();
        },
        Qt::QueuedConnection);
}

}  // namespace Vc0706
