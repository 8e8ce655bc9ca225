#include "cli/cli_link_host.h"

#include <cstdio>

#include "camera/link_settings.h"
#include "camera/receive_link.h"
#include "cli/progress_line.h"

TCliLinkHost::TCliLinkHost(bool verbose, TProgressLine& progress)
    : verbose_(verbose), progress_(progress) {
    Vc0706::SetLinkDefaults(comm_);
    // The receive poll: the component announces each package from its
    // thread, and the GUI thread, woken in its wait, moves whatever waits
    // into the accumulator.
    QObject::connect(
        &comm_, &TQzCommDevice::PackageQueued, &comm_,
        [this] {
            uint8_t peek = 0;
            while (comm_.Read(&peek, 0) > 0) Vc0706::Timer1Timer();
        },
        Qt::QueuedConnection);
    SetLinkHost(this);
}

TCliLinkHost::~TCliLinkHost() { SetLinkHost(nullptr); }

void TCliLinkHost::CommandLogAdd(const QString& line) {
    if (!verbose_) return;
    progress_.Clear();
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void TCliLinkHost::CaptureProgress(uint64_t done, uint32_t length) { progress_.Show(done, length); }
