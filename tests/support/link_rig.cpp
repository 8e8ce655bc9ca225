/*
 * Runs a camera link against the simulator without any windows, with observer_ taking the link's
 * reports. Call OpenPort first, then Restart between steps to begin with empty records.
 */
#include "tests/support/link_rig.h"

#include <utility>

#include "camera/link_settings.h"
#include "tests/support/memo_lines.h"
#include "tests/support/wait.h"

namespace testsupport {

TLinkRig::TLinkRig(sim::TSimOptions options)
    : sim_(std::make_unique<sim::TSimCamera>(std::move(options))),
      link_(std::make_unique<Vc0706::TCameraLink>(observer_)) {
    sim_->Start();
    link_->PollOnPackageNotices();
}

TLinkRig::~TLinkRig() {
    // The link goes first, while the simulator still serves the line.
    link_.reset();
    sim_->Stop();
}

bool TLinkRig::OpenPort() {
    TQzCommDevice& comm = link_->Comm();
    comm.SetPortName(QString::fromStdString(sim_->SlavePath()));
    Vc0706::SetPackageMode(comm);
    comm.SetActive(true);
    // Success is read back from the port's own state after activation.
    return comm.fGetActive();
}

bool TLinkRig::WaitUntilQuiet() {
    TQzCommDevice& comm = link_->Comm();
    return WaitFor([this, &comm] {
        return sim_->Quiet() && comm.fGetOutQueue().IsEmpty() && comm.Read(nullptr, 0) == 0;
    });
}

bool TLinkRig::Restart() {
    // Both records are cleared only once traffic has settled; on a timeout they stay as they were.
    if (!WaitUntilQuiet()) return false;
    sim_->ClearFrames();
    observer_.Log.clear();
    return true;
}

QStringList TLinkRig::FramesHex() const {
    QStringList frames;
    for (const sim::TReceivedFrame& frame : sim_->Frames()) frames << Hex(frame.Bytes);
    return frames;
}

}  // namespace testsupport
