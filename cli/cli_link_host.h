#pragma once
// The camera link without windows: the serial component and its receive
// poll, the command log on standard error (with --verbose), and the result
// lines kept for the command that asked for them.

#include <QString>

#include "camera/link_host.h"
#include "serial/qz_comm_device.h"

class TProgressLine;

class TCliLinkHost : public ILinkHost {
  public:
    // Registers itself as the link host until destroyed; the component closes
    // the port as it goes.
    TCliLinkHost(bool verbose, TProgressLine& progress);
    ~TCliLinkHost() override;
    TCliLinkHost(const TCliLinkHost&) = delete;
    TCliLinkHost& operator=(const TCliLinkHost&) = delete;

    TQzCommDevice& Comm() override { return comm_; }
    void CommandLogAdd(const QString& line) override;
    bool MonitorVisible() const override { return false; }
    void MonitorAdd(const QString& /*line*/) override {}
    void ResultSet(const QString& text) override { lastResult_ = text; }
    void ResultAdd(const QString& line) override { lastResult_ = line; }
    void LoadPicture(const QString& /*path*/) override {}
    void CaptureProgress(uint64_t done, uint32_t length) override;

    // The last line the camera code gave as its result (a capture's reason
    // for giving up, say); empty after ClearLastResult.
    QString LastResult() const { return lastResult_; }
    void ClearLastResult() { lastResult_.clear(); }

  private:
    bool verbose_;
    TProgressLine& progress_;
    TQzCommDevice comm_;
    QString lastResult_;
};
