#include "serial/port_worker.h"

#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cerrno>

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

// QSerialPort's read buffer limit: the first byte after an arming fills it,
// and QSerialPort stops reading until the next arming.
constexpr qint64 NoticeReadBuffer = 1;
// Smallest read from the driver, so that a tiny input buffer setting does not
// turn a look into one system call per byte.
constexpr qint64 MinReadSize = 4096;
// Bound on the reads of one look, so that a far end sending without pause
// cannot hold the thread; what is left is taken at the next look.
constexpr int MaxDrainReads = 16;
constexpr qint64 NsPerMs = 1000000;

}  // namespace

TPortWorker::TPortWorker(TPackageQueue& received, TOutRing& output, const TPackageLimits& limits,
                         TPortEvents events)
    : received_(received), output_(output), limits_(limits), events_(std::move(events)) {
    clock_.start();
}

TPortWorker::~TPortWorker() { DropPort(); }

int TPortWorker::ReadGapMs(int baudRate) {
    constexpr int ShortestMs = 2;
    constexpr int LongestMs = 8;
    const long long bitsPerSecond = std::max(1, baudRate);
    const long long ms = (ReadGapBytes * 10LL * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    return static_cast<int>(std::clamp<long long>(ms, ShortestMs, LongestMs));
}

void TPortWorker::EnsurePort() {
    if (port_) return;
    port_ = std::make_unique<QSerialPort>();
    connect(port_.get(), &QSerialPort::readyRead, this, &TPortWorker::OnReadyRead);
    connect(port_.get(), &QSerialPort::bytesWritten, this, &TPortWorker::OnBytesWritten);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &TPortWorker::OnError);
    gap_ = new QTimer(this);
    gap_->setTimerType(Qt::PreciseTimer);
    gap_->setSingleShot(true);
    connect(gap_, &QTimer::timeout, this, &TPortWorker::Look);
    close_ = new QTimer(this);
    close_->setTimerType(Qt::PreciseTimer);
    close_->setSingleShot(true);
    connect(close_, &QTimer::timeout, this, &TPortWorker::OnCloseTimer);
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
    readBuffer_.resize(static_cast<size_t>(std::max<qint64>(config.InBufSize, MinReadSize)));
    port_->setReadBufferSize(NoticeReadBuffer);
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
    readGapMs_ = ReadGapMs(config.BaudRate);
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
    takenFromPort_ = 0;
    noticeArmed_ = true;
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
    closing_ = true;
    if (port_ && port_->isOpen() && !lossPending_) {
        constexpr int LongestMs = 500;
        QElapsedTimer clock;
        clock.start();
        while (port_->bytesToWrite() > 0 && clock.elapsed() < LongestMs)
            port_->waitForBytesWritten(LongestMs - static_cast<int>(clock.elapsed()));
    }
    if (gap_ != nullptr) gap_->stop();
    if (close_ != nullptr) close_->stop();
    assembled_ = 0;
    assemblingActive_ = false;
    takenFromPort_ = 0;
    noticeArmed_ = true;
    if (port_ && port_->isOpen()) port_->close();
    open_ = false;
    closing_ = false;
}

void TPortWorker::Close() {
    DropPort();
    received_.Clear();
    output_.Clear();
}

void TPortWorker::PurgeInput() {
    if (port_ && port_->isOpen() && open_ && !lossPending_) {
        // The package being assembled survives a purge, including its bytes
        // that still wait in the driver.
        if (assemblingActive_ && Drain() > 0) {
            lastBytesNs_ = clock_.nsecsElapsed();
            if (assemblingActive_) ScheduleClose();
        }
        port_->clear(QSerialPort::Input);
        takenFromPort_ = 0;
        if (noticeArmed_) port_->setReadBufferSize(NoticeReadBuffer);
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
    // While the gap after a look runs, the byte stays in QSerialPort's buffer,
    // which then stops reading; the gap's look takes it.
    if (!open_ || lossPending_ || closing_ || looking_ || !noticeArmed_) return;
    Look();
}

void TPortWorker::Look() {
    if (!open_ || lossPending_ || closing_ || looking_ || !port_->isOpen()) return;
    if (Drain() > 0) {
        lastBytesNs_ = clock_.nsecsElapsed();
        if (assemblingActive_) ScheduleClose();
        noticeArmed_ = false;
        // A stream's reader waits for whole replies: it is handed its bytes
        // less often, and the thread wakes less.
        gap_->start(StreamMode() ? StreamGapMs : readGapMs_);
        return;
    }
    ArmNotice();
}

qint64 TPortWorker::Drain() {
    looking_ = true;
    qint64 found = 0;
    // The byte that woke the thread, and any QSerialPort read before the
    // notice was taken back, come first.
    const qint64 buffered = port_->bytesAvailable();
    if (buffered > takenFromPort_) {
        const QByteArray held = port_->peek(buffered);
        Keep(held.constData() + takenFromPort_, held.size() - takenFromPort_);
        found += held.size() - takenFromPort_;
        takenFromPort_ = held.size();
    }
    const auto size = static_cast<ssize_t>(readBuffer_.size());
    for (int reads = 0; reads < MaxDrainReads && open_ && !lossPending_; ++reads) {
        const ssize_t got = ::read(port_->handle(), readBuffer_.data(), readBuffer_.size());
        if (got > 0) {
            Keep(readBuffer_.data(), got);
            found += got;
            // A read short of the buffer took all there was.
            if (got < size) break;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        // Nothing waits (0 or EAGAIN: QSerialPort reads with no minimum), or
        // the line failed. A look that finds nothing arms the notice, and
        // QSerialPort's own read then reports a failure as the loss.
        break;
    }
    if (StreamMode() && assemblingActive_) ClosePackage();
    looking_ = false;
    return found;
}

void TPortWorker::Keep(const char* bytes, qint64 count) {
    while (count > 0) {
        if (!assemblingActive_) StartPackage();
        const int limit =
            std::min(std::max(1, limits_.PackageSize.load()), static_cast<int>(assembling_.size()));
        const qint64 kept = std::min<qint64>(std::max(0, limit - assembled_), count);
        std::copy(bytes, bytes + kept, assembling_.data() + assembled_);
        assembled_ += static_cast<int>(kept);
        bytes += kept;
        count -= kept;
        // A stream cuts its bytes into full packages; otherwise bytes beyond
        // the package size are dropped and the package ends only at a silence.
        if (!StreamMode()) return;
        if (assembled_ >= limit) ClosePackage();
    }
}

void TPortWorker::StartPackage() {
    const int size = std::max(1, limits_.PackageSize.load());
    if (static_cast<int>(assembling_.size()) < size) assembling_.resize(size);
    assembled_ = 0;
    assemblingActive_ = true;
}

void TPortWorker::ScheduleClose() {
    const qint64 intervalNs = static_cast<qint64>(limits_.PackageInterval.load()) * NsPerMs;
    const qint64 leftNs = lastBytesNs_ + intervalNs - clock_.nsecsElapsed();
    // Rounded up: the package never closes before its interval has passed.
    close_->start(static_cast<int>(std::max<qint64>(0, (leftNs + NsPerMs - 1) / NsPerMs)));
}

void TPortWorker::OnCloseTimer() {
    if (!assemblingActive_) return;
    // Bytes whose notice is still on its way, or that came during a gap, keep
    // the package open.
    Look();
    if (!assemblingActive_ || close_->isActive()) return;
    const qint64 intervalNs = static_cast<qint64>(limits_.PackageInterval.load()) * NsPerMs;
    if (clock_.nsecsElapsed() - lastBytesNs_ < intervalNs) {
        ScheduleClose();
        return;
    }
    ClosePackage();
}

void TPortWorker::ArmNotice() {
    noticeArmed_ = true;
    gap_->stop();
    if (!port_ || !port_->isOpen()) return;
    // Emptying QSerialPort's buffer of the bytes already taken and setting its
    // limit again make it read the line, and signal, at the next byte.
    if (takenFromPort_ > 0) port_->skip(takenFromPort_);
    takenFromPort_ = 0;
    port_->setReadBufferSize(NoticeReadBuffer);
}

void TPortWorker::ClosePackage() {
    close_->stop();
    assemblingActive_ = false;
    if (assembled_ > 0) {
        QByteArray package(assembling_.data(), assembled_);
        const bool queued =
            StreamMode()
                ? received_.PushOrJoin(std::move(package), std::max(1, limits_.PackageSize.load()))
                : received_.Push(std::move(package));
        if (queued && events_.PackageQueued) events_.PackageQueued();
    }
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
