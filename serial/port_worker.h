#pragma once
// The component's port thread: owns the QSerialPort while the port is open,
// cuts the received bytes into packages and feeds the writer from the output
// ring. Every member except IsOpen() runs on the thread the worker lives in.
//
// Reading is paced by the package looks rather than by the bytes. While no
// package is open, QSerialPort's read buffer is limited to one byte: the first
// byte of a burst wakes the thread, opens a package and leaves QSerialPort not
// reading. Every look (and, for intervals over MaxReadGapMs, a drain timer in
// between) then takes everything the driver holds straight into the package
// buffer, and QSerialPort watches the port again until the next byte. A stream
// thus costs about two wake-ups per look instead of one per few bytes, and a
// look still sees every byte that arrived before it.

#include <QByteArray>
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
    // Longest time received bytes stay in the driver while a package is open.
    static constexpr int MaxReadGapMs = 20;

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
    void OnLookTimer();
    void StartPackage();
    // Takes everything the driver and QSerialPort hold into the package.
    void Drain();
    // Moves QSerialPort's buffered bytes into the package; returns their count.
    qint64 TakeBuffered();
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
    QTimer* look_ = nullptr;
    QTimer* drain_ = nullptr;  // runs between looks longer than MaxReadGapMs
    // The package being assembled: its first assembled_ bytes are valid. The
    // buffer keeps its size between packages.
    std::vector<char> assembling_;
    int assembled_ = 0;
    // QSerialPort's read buffer limit while draining.
    qint64 drainReadBuffer_ = DefaultBufSize;
    bool assemblingActive_ = false;
    bool newBytes_ = false;
    bool draining_ = false;
    bool configuring_ = false;
    bool lossPending_ = false;
    std::atomic<bool> open_{false};
    std::atomic<bool> writeRequested_{false};
    QString label_;  // the opening's name of the port, for the loss reason
    mutable std::mutex lossMutex_;
    QString lossReason_;
};
