#include "serial/port_worker.h"

#include <termios.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

#include "serial/device_access.h"
#include "serial/out_ring.h"
#include "serial/package_queue.h"

namespace {

QSerialPort::DataBits ToDataBits(int bits) {
    switch (bits) {
        case 5:
            return QSerialPort::Data5;
        case 6:
            return QSerialPort::Data6;
        case 7:
            return QSerialPort::Data7;
        default:
            return QSerialPort::Data8;
    }
}

QSerialPort::Parity ToParity(TParity parity) {
    switch (parity) {
        case ptOddParity:
            return QSerialPort::OddParity;
        case ptEvenParity:
            return QSerialPort::EvenParity;
        case ptMarkParity:
            return QSerialPort::MarkParity;
        case ptSpaceParity:
            return QSerialPort::SpaceParity;
        default:
            return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits ToStopBits(TStopBits stopBits) {
    switch (stopBits) {
        case sbOne5StopBits:
            return QSerialPort::OneAndHalfStop;
        case sbTwoStopBits:
            return QSerialPort::TwoStop;
        default:
            return QSerialPort::OneStop;
    }
}

const char* StopBitsText(TStopBits stopBits) {
    switch (stopBits) {
        case sbOne5StopBits:
            return "1.5";
        case sbTwoStopBits:
            return "2";
        default:
            return "1";
    }
}

bool DrivesRts(TFlowControl flow) { return flow == fcRtsCts || flow == fcRtsCtsXonXoff; }

// QSerialPort's read buffer limit while no package is open: the first byte
// fills it, and QSerialPort stops reading until the next drain.
constexpr qint64 IdleReadBuffer = 1;
// Smallest read buffer limit while draining, so that a tiny input buffer
// setting does not turn a drain into one system call per byte.
constexpr qint64 MinDrainReadBuffer = 4096;
// Bound on the reads of one drain, so that a far end sending without pause
// cannot hold the thread; what is left is taken at the next drain.
constexpr int MaxDrainReads = 16;

}  // namespace

TPortWorker::TPortWorker(TPackageQueue& received, TOutRing& output, const TPackageLimits& limits,
                         TPortEvents events)
    : received_(received), output_(output), limits_(limits), events_(std::move(events)) {}

TPortWorker::~TPortWorker() { DropPort(); }

void TPortWorker::EnsurePort() {
    if (port_) return;
    port_ = std::make_unique<QSerialPort>();
    connect(port_.get(), &QSerialPort::readyRead, this, &TPortWorker::OnReadyRead);
    connect(port_.get(), &QSerialPort::bytesWritten, this, &TPortWorker::OnBytesWritten);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &TPortWorker::OnError);
    look_ = new QTimer(this);
    look_->setTimerType(Qt::PreciseTimer);
    connect(look_, &QTimer::timeout, this, &TPortWorker::OnLookTimer);
    drain_ = new QTimer(this);
    drain_->setTimerType(Qt::PreciseTimer);
    drain_->setInterval(MaxReadGapMs);
    connect(drain_, &QTimer::timeout, this, &TPortWorker::Drain);
}

std::optional<TOpenFailure> TPortWorker::Open(const TPortConfig& config) {
    Close();
    EnsurePort();
    configuring_ = true;
    lossPending_ = false;
    label_ = config.Label;
    {
        std::lock_guard lock(lossMutex_);
        lossReason_.clear();
    }
    port_->setPortName(config.DevicePath);
    drainReadBuffer_ = std::max<qint64>(config.InBufSize, MinDrainReadBuffer);
    port_->setReadBufferSize(IdleReadBuffer);
    TOpenFailure failure{TOpenFault::Unusable, config.Label, config.DevicePath, {}};
    if (!port_->open(QIODevice::ReadWrite)) {
        switch (port_->error()) {
            case QSerialPort::DeviceNotFoundError:
                failure.Fault = TOpenFault::NoSuchPort;
                break;
            case QSerialPort::PermissionError:
                // Qt reports a denied open, a busy device, a lock held by
                // another program and a lock directory it may not write alike.
                if (!MayReadAndWrite(config.DevicePath))
                    failure.Fault = TOpenFault::AccessDenied;
                else if (port_->errorString().contains(QLatin1String("creating lock file")))
                    failure.Detail = port_->errorString();
                else
                    failure.Fault = TOpenFault::InUse;
                break;
            default:
                failure.Detail = port_->errorString();
                break;
        }
        DropPort();
        configuring_ = false;
        return failure;
    }
    const QString refused = ApplyLineSettings(config);
    if (!refused.isEmpty()) {
        DropPort();
        configuring_ = false;
        failure.Fault = TOpenFault::SettingRefused;
        failure.Detail = refused;
        return failure;
    }
    // Modem lines: pseudo-terminals and some adapters have none, which is fine.
    port_->setDataTerminalReady(true);
    if (!DrivesRts(config.FlowControl)) port_->setRequestToSend(true);
    port_->clearError();
    // Bytes that reached the driver while the port was closed (a reply still
    // owed when it was closed) belong to no command of this opening.
    port_->clear(QSerialPort::Input);

    received_.Clear();
    output_.Clear();
    assembled_ = 0;
    assemblingActive_ = false;
    newBytes_ = false;
    configuring_ = false;
    open_ = true;
    return std::nullopt;
}

QString TPortWorker::ApplyLineSettings(const TPortConfig& config) {
    if (!port_->setBaudRate(config.BaudRate))
        return QStringLiteral("the baud rate %1").arg(config.BaudRate);
    if (!port_->setDataBits(ToDataBits(config.ByteSize)))
        return QStringLiteral("%1 data bits").arg(config.ByteSize);
    if (!port_->setParity(ToParity(config.Parity))) return QStringLiteral("the parity");
    if (!port_->setStopBits(ToStopBits(config.StopBits)))
        return QStringLiteral("%1 stop bits").arg(QLatin1String(StopBitsText(config.StopBits)));
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (DrivesRts(config.FlowControl))
        flow = QSerialPort::HardwareControl;
    else if (config.FlowControl == fcXonXoff)
        flow = QSerialPort::SoftwareControl;
    if (!port_->setFlowControl(flow)) return QStringLiteral("the flow control");
    if (config.FlowControl == fcRtsCtsXonXoff) {
        // QSerialPort offers one or the other; add Xon/Xoff to RTS/CTS here.
        termios tio{};
        if (::tcgetattr(port_->handle(), &tio) != 0) return QStringLiteral("the flow control");
        tio.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(port_->handle(), TCSANOW, &tio) != 0)
            return QStringLiteral("the flow control");
    }
    return {};
}

void TPortWorker::DropPort() {
    // Bytes the writer has taken from the output queue count as sent (the
    // queue reads empty): hand them to the driver before the port goes. Flow
    // control that holds the line bounds this wait.
    if (port_ && port_->isOpen() && !lossPending_) {
        constexpr int LongestMs = 500;
        QElapsedTimer clock;
        clock.start();
        while (port_->bytesToWrite() > 0 && clock.elapsed() < LongestMs)
            port_->waitForBytesWritten(LongestMs - static_cast<int>(clock.elapsed()));
    }
    if (look_ != nullptr) look_->stop();
    if (drain_ != nullptr) drain_->stop();
    assembled_ = 0;
    assemblingActive_ = false;
    newBytes_ = false;
    if (port_ && port_->isOpen()) port_->close();
    open_ = false;
}

void TPortWorker::Close() {
    DropPort();
    received_.Clear();
    output_.Clear();
}

void TPortWorker::PurgeInput() {
    if (port_ && port_->isOpen()) {
        // The package being assembled survives a purge, including its bytes
        // that still wait in the driver.
        if (assemblingActive_) Drain();
        port_->clear(QSerialPort::Input);
    }
    received_.Clear();
}

void TPortWorker::PurgeOutput() {
    output_.Clear();
    if (port_ && port_->isOpen()) port_->clear(QSerialPort::Output);
}

void TPortWorker::WriteMore() {
    writeRequested_ = false;
    if (!open_ || lossPending_ || port_->bytesToWrite() > 0) return;
    bool emptied = false;
    const QByteArray chunk = output_.Take(WriteChunk, &emptied);
    if (chunk.isEmpty()) return;
    port_->write(chunk);
    if (emptied && events_.OutQueueEmptied) events_.OutQueueEmptied();
}

void TPortWorker::OnBytesWritten() {
    if (port_->bytesToWrite() == 0) WriteMore();
}

void TPortWorker::OnReadyRead() {
    // Bytes that arrive while a package is open wait for its next drain, and
    // those read during a drain are taken by the drain itself.
    if (!open_ || lossPending_ || draining_ || assemblingActive_) return;
    StartPackage();
}

void TPortWorker::StartPackage() {
    const int size = std::max(1, limits_.PackageSize.load());
    if (static_cast<int>(assembling_.size()) < size) assembling_.resize(size);
    assembled_ = 0;
    assemblingActive_ = true;
    // The byte that woke the thread counts for the first look.
    newBytes_ = true;
    const int interval = std::max(1, limits_.PackageInterval.load());
    look_->start(interval);
    if (interval > MaxReadGapMs) drain_->start();
}

void TPortWorker::Drain() {
    if (!open_ || lossPending_ || draining_ || !port_->isOpen()) return;
    draining_ = true;
    port_->setReadBufferSize(drainReadBuffer_);
    TakeBuffered();
    // Each successful wait reads what the driver has ready into QSerialPort's
    // buffer, at most up to its limit. A read short of the limit took all of
    // it, so the drain ends without a further wait that would only fail.
    for (int reads = 0; reads < MaxDrainReads && open_ && !lossPending_; ++reads) {
        if (!port_->waitForReadyRead(0)) break;
        if (TakeBuffered() < drainReadBuffer_) break;
    }
    port_->setReadBufferSize(IdleReadBuffer);
    draining_ = false;
}

qint64 TPortWorker::TakeBuffered() {
    const qint64 available = port_->bytesAvailable();
    if (available <= 0) return 0;
    newBytes_ = true;
    const int limit =
        std::min(std::max(1, limits_.PackageSize.load()), static_cast<int>(assembling_.size()));
    const qint64 room = std::max(0, limit - assembled_);
    const qint64 kept = std::min(room, available);
    if (kept > 0) {
        const qint64 got = port_->read(assembling_.data() + assembled_, kept);
        if (got > 0) assembled_ += static_cast<int>(got);
    }
    // Bytes beyond the package size are dropped; the package still ends only
    // at a silence.
    if (available > kept) port_->skip(available - kept);
    return available;
}

void TPortWorker::OnLookTimer() {
    Drain();
    if (newBytes_) {
        newBytes_ = false;
        return;
    }
    ClosePackage();
}

void TPortWorker::ClosePackage() {
    look_->stop();
    drain_->stop();
    assemblingActive_ = false;
    if (assembled_ > 0 && received_.Push(QByteArray(assembling_.data(), assembled_)) &&
        events_.PackageQueued)
        events_.PackageQueued();
    assembled_ = 0;
}

void TPortWorker::OnError(QSerialPort::SerialPortError error) {
    if (configuring_ || !open_) return;
    switch (error) {
        case QSerialPort::ResourceError:
        case QSerialPort::ReadError:
        case QSerialPort::WriteError:
            break;
        default:
            return;
    }
    if (lossPending_) return;
    {
        // Kept before the port reads closed, so that whoever sees it closed
        // can tell why. (QSerialPort's error text names whatever call failed
        // last, often an unrelated ioctl.)
        std::lock_guard lock(lossMutex_);
        lossReason_ = QStringLiteral("%1: the device went away (unplugged, or its far end closed)")
                          .arg(label_);
    }
    // The port is gone. Closing it inside its own signal is unsafe, so the
    // close runs from the event loop right after; until then nothing reads.
    lossPending_ = true;
    open_ = false;
    QMetaObject::invokeMethod(this, &TPortWorker::HandleLoss, Qt::QueuedConnection);
}

QString TPortWorker::LossReason() const {
    std::lock_guard lock(lossMutex_);
    return lossReason_;
}

void TPortWorker::HandleLoss() {
    if (!lossPending_) return;
    lossPending_ = false;
    Close();
    if (events_.DeviceLost) events_.DeviceLost();
}
