#pragma once
// The serial port component: opens a port, reads and writes it on threads of
// its own, and cuts the received stream into packages at silences.
//
// All public members are called from the GUI thread. Whatever they share with
// the component's threads is locked inside.

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

enum TBaudRate {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br57600,
    br115200,
    br128000,
    br256000
};

// 110, 300, ... 256000 for br110 ... br256000.
int BaudRateValue(TBaudRate baud);
// The rate of this many bits per second; nothing when the table has none.
std::optional<TBaudRate> BaudRateForValue(int bitsPerSecond);

enum TParity { ptNoParity, ptOddParity, ptEvenParity, ptMarkParity, ptSpaceParity };
enum TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TFlowControl { fcNone, fcRtsCts, fcXonXoff, fcRtsCtsXonXoff };
enum TPackageType { cptFrameTimeout };

// Raised when the port cannot be opened; the message says which step failed.
// Exceptions carry the prefix E.
class EQzCommError : public std::runtime_error {  // NOLINT(readability-identifier-naming)
  public:
    using std::runtime_error::runtime_error;
};

// The output ring buffer as seen at one moment: bytes handed over and not yet
// taken by the writer lie between ReadPos and WritePos.
struct TOutQueue {
    int Size = 1;
    int ReadPos = 0;
    int WritePos = 0;
    bool IsEmpty() const { return (WritePos + Size - ReadPos) % Size == 0; }
};

class TQzCommDevice : public QObject {
    Q_OBJECT
  public:
    explicit TQzCommDevice(QObject* parent = nullptr);
    ~TQzCommDevice() override;  // closes the port

    // Line settings. Changing PortNo, Baud, ByteSize, Parity, StopBits,
    // HwInSize or HwOutSize (or the port's name) while the port is open closes
    // it first.
    int PortNo() const;
    void SetPortNo(int portNo);
    // Names the port as a user typed it: "COM<n>", a device path, a link to
    // one, a line of the port list (ReadPortName in serial/port_name.h). PortNo
    // becomes the number it names (0 when none); a link is resolved again at
    // each opening, which then sets PortNo to its device's number.
    void SetPortName(const QString& name);
    // The name as typed to SetPortName (trimmed), "COM<n>" after SetPortNo;
    // messages about the port start with it.
    QString PortName() const;
    TBaudRate Baud() const;
    void SetBaud(TBaudRate baud);
    int ByteSize() const;
    void SetByteSize(int bits);
    TParity Parity() const;
    void SetParity(TParity parity);
    TStopBits StopBits() const;
    void SetStopBits(TStopBits stopBits);
    TFlowControl FlowControl() const;
    void SetFlowControl(TFlowControl flow);
    int AutoAnswer() const;
    void SetAutoAnswer(int value);
    int InBufSize() const;
    void SetInBufSize(int bytes);
    int OutBufSize() const;
    void SetOutBufSize(int bytes);
    int HwInSize() const;
    void SetHwInSize(int bytes);
    int HwOutSize() const;
    void SetHwOutSize(int bytes);

    // Package mode.
    int QueueSize() const;
    void SetQueueSize(int slotCount);
    int PackageSize() const;
    void SetPackageSize(int bytes);
    TPackageType PackageType() const;
    void SetPackageType(TPackageType type);
    // The silence that closes a package, in milliseconds, counted from the
    // package's last byte. 0 is the stream mode: whatever a read from the
    // driver brings is queued at once (cut at PackageSize), with PackageQueued.
    int PackageInterval() const;
    void SetPackageInterval(int ms);
    bool UsePackage() const;
    void SetUsePackage(bool on);

    // Opening may throw EQzCommError; then the port is closed and Active false.
    bool Active() const;
    void SetActive(bool open);
    // Why the port went away while it was open, e.g. "COM1003 (/dev/pts/2):
    // the device went away (unplugged, or its far end closed)"; empty when it
    // has not since the last opening. Closing keeps it; it is known as soon as
    // the component no longer reads active.
    QString LossReason() const;
    // True while the port is open and package mode is on.
    // (The f prefix of the next two is the name callers know them by.)
    bool fGetActive() const;  // NOLINT(readability-identifier-naming)

    // Removes the oldest waiting package and copies at most n of its bytes;
    // returns the count copied (0 when none waits or inactive). n == 0 peeks
    // at the oldest package's length without removing it.
    int Read(uint8_t* buffer, int n);
    // Queues n bytes as one package (cut to PackageSize); returns the count
    // queued, 0 when inactive, n == 0 or the send queue is full.
    int WritePackage(const uint8_t* bytes, int n);
    int Write(const uint8_t* bytes, int n);
    TOutQueue fGetOutQueue() const;  // NOLINT(readability-identifier-naming)

    // Drop received packages and bytes waiting in the driver (the package
    // being assembled survives) / drop everything waiting to be sent.
    void PurgeRead(bool abort);
    void PurgeWrite(bool abort);

    // Modal dialog editing the line settings in place; true on OK. Provided by
    // the dialog library (qzcomm_dialog), which links Widgets.
    bool SettingsDialog(QWidget* owner, bool openOnOk);

    // The device path the port's name leads to now (links resolved), empty
    // when it leads to none.
    QString DevicePath() const;

  signals:
    // Emitted from the component's threads; connect queued. They let a waiting
    // GUI thread sleep instead of polling.
    void PackageQueued();
    void OutQueueEmptied();
    // The device went away while open (unplugged, far end closed).
    void DeviceLost();

  private:
    void KickWriter();

    class Impl;
    std::unique_ptr<Impl> d_;
};
