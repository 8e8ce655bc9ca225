#pragma once
// A link host that is only a monitor: it says whether the monitor is shown
// and keeps the lines added to it. For code that must use nothing else of the
// host (the accumulator's step): any other use ends the program at once.

#include <QString>
#include <vector>

#include "camera/link_host.h"

namespace testsupport {

class TMonitorHost : public ILinkHost {
  public:
    TQzCommDevice& Comm() override;
    void CommandLogAdd(const QString& line) override;
    bool MonitorVisible() const override { return Visible; }
    void MonitorAdd(const QString& line) override { Lines.push_back(line); }
    void ResultSet(const QString& text) override;
    void ResultAdd(const QString& line) override;
    void LoadPicture(const QString& path) override;

    bool Visible = false;
    std::vector<QString> Lines;
};

}  // namespace testsupport
