#include "camera/camera_link.h"

#include <QObject>

#include "camera/link_settings.h"

namespace Vc0706 {

TCameraLink::TCameraLink(ILinkObserver& observer) : observer_(observer), accumulator_(observer) {
    SetLinkDefaults(comm_);
    // The loss is announced from the component's thread; the queued call
    // wakes a wait of this thread, which then ends (DeviceGone).
    QObject::connect(
        &comm_, &TQzCommDevice::DeviceLost, &comm_, [] {}, Qt::QueuedConnection);
}

bool TCameraLink::DeviceGone() const {
    return !comm_.fGetActive() && !comm_.LossReason().isEmpty();
}

void TCameraLink::PollOnPackageNotices() {
    // The component announces each package from its thread; this thread,
    // woken in its wait, moves whatever waits into the accumulator.
    QObject::connect(
        &comm_, &TQzCommDevice::PackageQueued, &comm_,
        [this] {
            uint8_t peek = 0;
            int length = 0;
            while ((length = comm_.Read(&peek, 0)) > 0) {
                if (sink_ == nullptr) {
                    Timer1Timer();
                    continue;
                }
                const qsizetype at = sink_->size();
                sink_->resize(at + length);
                comm_.Read(reinterpret_cast<uint8_t*>(sink_->data() + at), length);
            }
        },
        Qt::QueuedConnection);
}

}  // namespace Vc0706
