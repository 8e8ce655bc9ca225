#pragma once
// A link observer that is only a monitor: it says whether the monitor is
// shown and keeps the lines added to it. For code that must use nothing else
// of the observer (the accumulator's step): any other use ends the program at
// once.

#include <QString>
#include <vector>

#include "camera/link_observer.h"

namespace testsupport {

class TMonitorHost : public Vc0706::ILinkObserver {
  public:
    void CommandLogAdd(const QString& line) override;
    bool MonitorVisible() const override { return Visible; }
    void MonitorAdd(const QString& line) override { Lines.push_back(line); }
    void PortNotOpen() override;
    void CaptureLength(uint32_t length) override;
    void ChunkStored(uint32_t count, uint64_t done, uint32_t length) override;
    void CaptureEnded(const Vc0706::TCaptureResult& result) override;

    bool Visible = false;
    std::vector<QString> Lines;
};

}  // namespace testsupport
