#pragma once
// A camera link without any window against the simulated camera on a
// pseudo-terminal: the link, its recording observer and the simulator.

#include <QString>
#include <QStringList>
#include <memory>

#include "camera/camera_link.h"
#include "sim/sim_camera.h"
#include "tests/support/recording_observer.h"

namespace testsupport {

class TLinkRig {
  public:
    explicit TLinkRig(sim::TSimOptions options = {});
    ~TLinkRig();
    TLinkRig(const TLinkRig&) = delete;
    TLinkRig& operator=(const TLinkRig&) = delete;

    sim::TSimCamera& Sim() { return *sim_; }
    Vc0706::TCameraLink& Link() { return *link_; }
    TRecordingObserver& Observer() { return observer_; }

    // Names the simulator's port, puts it into package mode and opens it, as
    // the front ends do. True when it is open afterwards.
    bool OpenPort();
    // Waits until no byte is in flight either way; false when that did not
    // happen within the generous limit.
    bool WaitUntilQuiet();
    // Once quiet, empties the observer's log and the simulator's record.
    bool Restart();

    // The frames the simulator has received, as "56 00 11 00" texts.
    QStringList FramesHex() const;
    QStringList LogLines() const { return observer_.Log; }

  private:
    std::unique_ptr<sim::TSimCamera> sim_;
    TRecordingObserver observer_;
    std::unique_ptr<Vc0706::TCameraLink> link_;
};

}  // namespace testsupport
