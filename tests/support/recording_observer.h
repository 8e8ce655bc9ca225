#pragma once
// A camera link's observer for tests without windows: it keeps everything the
// link shows, in order, so that a test compares it with what it expects.

#include <QString>
#include <QStringList>
#include <vector>

#include "camera/link_observer.h"

namespace testsupport {

class TRecordingObserver : public Vc0706::ILinkObserver {
  public:
    void CommandLogAdd(const QString& line) override { Log << line; }
    bool MonitorVisible() const override { return MonitorShown; }
    void MonitorAdd(const QString& line) override { Monitor << line; }
    void PortNotOpen() override { ++PortNotOpenCount; }
    void CaptureLength(uint32_t length) override { Lengths.push_back(length); }
    void ChunkStored(uint32_t count, uint64_t done, uint32_t length) override;
    void CaptureEnded(const Vc0706::TCaptureResult& result) override { Ended.push_back(result); }

    QStringList Log;  // the "SEND CMD: " and "UART RECEIVE[" lines
    bool MonitorShown = false;
    QStringList Monitor;
    int PortNotOpenCount = 0;
    std::vector<uint32_t> Lengths;
    QStringList Chunks;  // "<count> <done>/<length>" per chunk stored
    std::vector<Vc0706::TCaptureResult> Ended;
};

}  // namespace testsupport
