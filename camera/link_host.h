#pragma once
// What the camera link needs of the windows: the command log, the result box,
// the monitor's receive display, the image box and the serial component.
// The main window implements it, and so does the command line's host without
// windows; each registers itself at creation.

#include <QString>
#include <cstdint>

class TQzCommDevice;

class ILinkHost {
  public:
    virtual ~ILinkHost() = default;
    virtual TQzCommDevice& Comm() = 0;                    // QzComm1
    virtual void CommandLogAdd(const QString& line) = 0;  // Form1->Memo1
    virtual bool MonitorVisible() const = 0;              // Form2 shown
    virtual void MonitorAdd(const QString& line) = 0;     // Form2->Memo1
    virtual void ResultSet(const QString& text) = 0;      // Form1->Memo2 whole text
    virtual void ResultAdd(const QString& line) = 0;      // Form1->Memo2 new line
    virtual void LoadPicture(const QString& path) = 0;    // Form1->Image1; may throw
    // A capture has downloaded this many bytes of its length (the window has
    // the "read" lines in Memo2 and needs nothing more).
    virtual void CaptureProgress(uint64_t /*done*/, uint32_t /*length*/) {}
};

void SetLinkHost(ILinkHost* host);
ILinkHost& LinkHost();
