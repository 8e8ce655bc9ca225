#pragma once
// What the command line shows of the camera link's work: the command log on
// standard error (with --verbose) and a capture's progress line. Results are
// worded by the command runner from the values the link returns; no text of
// the window is ever printed.

#include <QString>

#include "camera/link_observer.h"

class TProgressLine;

class TCliLinkObserver : public Vc0706::ILinkObserver {
  public:
    TCliLinkObserver(bool verbose, TProgressLine& progress)
        : verbose_(verbose), progress_(progress) {}

    void CommandLogAdd(const QString& line) override;
    void ChunkStored(uint32_t count, uint64_t done, uint32_t length) override;

  private:
    bool verbose_;
    TProgressLine& progress_;
};
