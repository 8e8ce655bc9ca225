#pragma once
// The component's port thread: owns the QSerialPort while the port is open,
// cuts the received bytes into packages and feeds the writer from the output
// ring. Every member except IsOpen() runs on the thread the worker lives in.
//
// The thread wakes only when there is something to do: bytes arrived, a
// package's closing time, a write. A package closes PackageInterval after the
// look that last found bytes in it, measured from that look, not at a polling
// step. After a look that found bytes, the readiness notice is left unarmed
// for the read gap (ReadGapMs); a timer then looks again, and only a look that
// finds nothing arms the notice. So a byte is seen at most the gap after it
// came (the package closes at most that much late), and a stream wakes the
// thread about once per gap, however its bytes are spread.
//
// The notice is QSerialPort's own: its read buffer is limited to one byte, so
// the first byte after an arming fills it and QSerialPort stops reading. Looks
// read the driver directly; the byte in QSerialPort's buffer is copied into
// the package and left there until the next arming, so QSerialPort does not
// watch the line in between. A read that fails arms the notice, and
// QSerialPort's own read then reports the loss.
//
// PackageInterval 0 is the stream mode: what each look reads is handed over
// at once, as packages of at most PackageSize bytes.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "serial/comm_defaults.h"
#include "serial/open_failure.h"
#include "serial/qz_comm_device.h"

class QTimer;
class TPackageQueue;
class TOutRing;

// What one opening applies to the line.
struct TPortConfig {
    QString DevicePath;
    QString Label;  // how messages name the port, e.g. "COM3 (/dev/ttyS2)"
    int BaudRate = BaudRateValue(DefaultBaud);
    int ByteSize = DefaultByteSize;
    TParity Parity = ptNoParity;
    TStopBits StopBits = sbOneStopBit;
    TFlowControl FlowControl = fcNone;
    int InBufSize = DefaultBufSize;
};

// Package settings the GUI thread may change while the port is open.
struct TPackageLimits {
    std::atomic<int> PackageSize{DefaultPackageSize};
    std::atomic<int> PackageInterval{DefaultPackageIntervalMs};
};

// Called on the worker's thread.
struct TPortEvents {
    std::function<void()> PackageQueued;
    std::function<void()> OutQueueEmptied;
    std::function<void()> DeviceLost;
};

class TPortWorker : public QObject {
    Q_OBJECT
  public:
    // At most this many bytes are taken from the output ring per write.
    static constexpr int WriteChunk = 256;
    // How long after a look that found bytes the line is looked at again at
    // this rate (the readiness notice stays unarmed meanwhile): the line time
    // of ReadGapBytes, from 2 to 8 ms. A stream then wakes the thread about
    // once per 32 bytes, and at slow rates, where a package's few late
    // milliseconds weigh least, no more than 125 times a second.
    static constexpr int ReadGapBytes = 32;
    static int ReadGapMs(int baudRate);
    // The gap in the stream mode, at any rate.
    static constexpr int StreamGapMs = 8;

    TPortWorker(TPackageQueue& received, TOutRing& output, const TPackageLimits& limits,
                TPortEvents events);
    ~TPortWorker() override;

    // Nothing on success, else why the opening failed (the port is closed again).
    std::optional<TOpenFailure> Open(const TPortConfig& config);
    void Close();
    bool IsOpen() const { return open_.load(); }
    // Any thread: why the port went away while open, e.g. "COM1003
    // (/dev/pts/2): the device went away (unplugged, or its far end closed)";
    // empty when it has not since the opening. Set before IsOpen() turns false.
    QString LossReason() const;

    void PurgeInput();
    void PurgeOutput();
    // Takes bytes from the output ring when the port is ready for them.
    void WriteMore();
    // Any thread: true when a WriteMore should be queued for the worker's
    // thread, false when one is queued already and has not started.
    bool ArmWriteRequest() { return !writeRequested_.exchange(true); }

  private:
    void EnsurePort();
    QString ApplyLineSettings(const TPortConfig& config);
    void OnReadyRead();
    void OnCloseTimer();
    // Takes what the line holds; then either waits out the gap or arms the
    // notice.
    void Look();
    // Takes everything QSerialPort and the driver hold into the package;
    // returns the count of new bytes.
    qint64 Drain();
    // Adds received bytes to the package (starting one), dropping those beyond
    // the package size; in stream mode closing each full package instead.
    void Keep(const char* bytes, qint64 count);
    void StartPackage();
    // Starts the closing timer for what remains of the interval.
    void ScheduleClose();
    // Lets QSerialPort watch the line again for the next byte.
    void ArmNotice();
    bool StreamMode() const { return limits_.PackageInterval.load() <= 0; }
    void OnBytesWritten();
    void OnError(QSerialPort::SerialPortError error);
    void HandleLoss();
    void ClosePackage();
    void DropPort();

    TPackageQueue& received_;
    TOutRing& output_;
    const TPackageLimits& limits_;
    TPortEvents events_;

    std::unique_ptr<QSerialPort> port_;
    QTimer* gap_ = nullptr;    // the look a read gap after one that found bytes
    int readGapMs_ = 2;        // the read gap at the opening's rate
    QTimer* close_ = nullptr;  // the package's closing time
    QElapsedTimer clock_;
    qint64 lastBytesNs_ = 0;  // when a look last found bytes (clock_)
    // The package being assembled: its first assembled_ bytes are valid. The
    // buffer keeps its size between packages.
    std::vector<char> assembling_;
    int assembled_ = 0;
    // One read from the driver takes at most this many bytes.
    std::vector<char> readBuffer_;
    // Bytes at the front of QSerialPort's buffer that a look has already taken.
    qint64 takenFromPort_ = 0;
    bool assemblingActive_ = false;
    bool noticeArmed_ = true;
    bool looking_ = false;
    bool closing_ = false;
    bool configuring_ = false;
    bool lossPending_ = false;
    std::atomic<bool> open_{false};
    std::atomic<bool> writeRequested_{false};
    QString label_;  // the opening's name of the port, for the loss reason
    mutable std::mutex lossMutex_;
    QString lossReason_;
};
