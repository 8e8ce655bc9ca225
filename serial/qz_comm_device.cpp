#include "serial/qz_comm_device.h"

#include <algorithm>

#include "serial/open_failure.h"
#include "serial/out_ring.h"
#include "serial/package_queue.h"
#include "serial/port_list.h"
#include "serial/port_resolution.h"
#include "serial/port_thread.h"
#include "serial/port_worker.h"

namespace {

[[noreturn]] void Refuse(const TOpenFailure& failure) {
    throw EQzCommError(OpenFailureText(failure).toStdString());
}

}  // namespace

class TQzCommDevice::Impl {
  public:
    // Line settings, used on the GUI thread only.
    int PortNo = 1;
    QString ExplicitPath;  // set by SetDevicePath, cleared by SetPortNo
    TBaudRate Baud = br115200;
    int ByteSize = 8;
    TParity Parity = ptNoParity;
    TStopBits StopBits = sbOneStopBit;
    TFlowControl FlowControl = fcNone;
    int AutoAnswer = 0;
    int InBufSize = 8192;
    int OutBufSize = 8192;
    int HwInSize = 1200;
    int HwOutSize = 1200;
    int QueueSize = 16;
    TPackageType PackageType = cptFrameTimeout;
    bool UsePackage = false;

    TPackageLimits Limits;
    TPackageQueue Received{16};
    TOutRing Output{8192, 16};
    // The port thread runs while the port is open (or was lost and not yet
    // closed); the worker is created and destroyed on it.
    TPortThread Thread;
    std::unique_ptr<TPortWorker> Worker;

    void StartWorker(TQzCommDevice* q) {
        Thread.Start();
        TPortEvents events;
        events.PackageQueued = [q] { emit q->PackageQueued(); };
        events.OutQueueEmptied = [q] { emit q->OutQueueEmptied(); };
        events.DeviceLost = [q] { emit q->DeviceLost(); };
        Thread.Call([this, &events] {
            Worker = std::make_unique<TPortWorker>(Received, Output, Limits, std::move(events));
        });
    }

    void StopWorker() {
        Thread.Call([this] { Worker.reset(); });
        Thread.Stop();
        Received.Clear();
        Output.Clear();
    }

    bool IsOpen() const { return Worker && Worker->IsOpen(); }
};

TQzCommDevice::TQzCommDevice(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

TQzCommDevice::~TQzCommDevice() { d->StopWorker(); }

// ---- line settings --------------------------------------------------------

int TQzCommDevice::PortNo() const { return d->PortNo; }
void TQzCommDevice::SetPortNo(int portNo) {
    SetActive(false);
    d->PortNo = portNo;
    d->ExplicitPath.clear();
}
void TQzCommDevice::SetDevicePath(const QString& path) {
    SetActive(false);
    d->ExplicitPath = path;
    d->PortNo = PortNoForDevice(path);
}
TBaudRate TQzCommDevice::Baud() const { return d->Baud; }
void TQzCommDevice::SetBaud(TBaudRate baud) {
    SetActive(false);
    d->Baud = baud;
}
int TQzCommDevice::ByteSize() const { return d->ByteSize; }
void TQzCommDevice::SetByteSize(int bits) {
    SetActive(false);
    d->ByteSize = bits;
}
TParity TQzCommDevice::Parity() const { return d->Parity; }
void TQzCommDevice::SetParity(TParity parity) {
    SetActive(false);
    d->Parity = parity;
}
TStopBits TQzCommDevice::StopBits() const { return d->StopBits; }
void TQzCommDevice::SetStopBits(TStopBits stopBits) {
    SetActive(false);
    d->StopBits = stopBits;
}
TFlowControl TQzCommDevice::FlowControl() const { return d->FlowControl; }
void TQzCommDevice::SetFlowControl(TFlowControl flow) { d->FlowControl = flow; }
int TQzCommDevice::AutoAnswer() const { return d->AutoAnswer; }
void TQzCommDevice::SetAutoAnswer(int value) { d->AutoAnswer = value; }
int TQzCommDevice::InBufSize() const { return d->InBufSize; }
void TQzCommDevice::SetInBufSize(int bytes) { d->InBufSize = bytes; }
int TQzCommDevice::OutBufSize() const { return d->OutBufSize; }
void TQzCommDevice::SetOutBufSize(int bytes) { d->OutBufSize = bytes; }
int TQzCommDevice::HwInSize() const { return d->HwInSize; }
void TQzCommDevice::SetHwInSize(int bytes) {
    SetActive(false);
    d->HwInSize = bytes;
}
int TQzCommDevice::HwOutSize() const { return d->HwOutSize; }
void TQzCommDevice::SetHwOutSize(int bytes) {
    SetActive(false);
    d->HwOutSize = bytes;
}

// ---- package mode ---------------------------------------------------------

int TQzCommDevice::QueueSize() const { return d->QueueSize; }
void TQzCommDevice::SetQueueSize(int slotCount) {
    d->QueueSize = std::max(2, slotCount);
    d->Received.SetSlots(d->QueueSize);
}
int TQzCommDevice::PackageSize() const { return d->Limits.PackageSize.load(); }
void TQzCommDevice::SetPackageSize(int bytes) { d->Limits.PackageSize = std::max(1, bytes); }
TPackageType TQzCommDevice::PackageType() const { return d->PackageType; }
void TQzCommDevice::SetPackageType(TPackageType type) { d->PackageType = type; }
int TQzCommDevice::PackageInterval() const { return d->Limits.PackageInterval.load(); }
void TQzCommDevice::SetPackageInterval(int ms) { d->Limits.PackageInterval = std::max(1, ms); }
bool TQzCommDevice::UsePackage() const { return d->UsePackage; }
void TQzCommDevice::SetUsePackage(bool on) { d->UsePackage = on; }

// ---- opening and closing --------------------------------------------------

bool TQzCommDevice::Active() const { return d->IsOpen(); }

bool TQzCommDevice::fGetActive() const { return Active() && d->UsePackage; }

QString TQzCommDevice::DevicePath() const {
    if (!d->ExplicitPath.isEmpty()) return d->ExplicitPath;
    return DeviceForPortNo(d->PortNo);
}

void TQzCommDevice::SetActive(bool open) {
    if (!open) {
        d->StopWorker();
        return;
    }
    if (Active()) return;
    // A device lost earlier leaves the port thread idle; end it first.
    d->StopWorker();

    const auto resolved = ResolvePort(d->PortNo, d->ExplicitPath);
    if (const auto* failure = std::get_if<TOpenFailure>(&resolved)) Refuse(*failure);
    const TPortDevice& device = std::get<TPortDevice>(resolved);

    TPortConfig config;
    config.DevicePath = device.Path;
    config.Label = device.Label;
    config.BaudRate = BaudRateValue(d->Baud);
    config.ByteSize = d->ByteSize;
    config.Parity = d->Parity;
    config.StopBits = d->StopBits;
    config.FlowControl = d->FlowControl;
    config.InBufSize = d->InBufSize;
    // The send queue and the ring are sized for this opening.
    d->Output.Reset(d->OutBufSize, d->QueueSize);
    d->Received.SetSlots(d->QueueSize);

    std::optional<TOpenFailure> failure;
    d->StartWorker(this);
    d->Thread.Call([this, &config, &failure] { failure = d->Worker->Open(config); });
    if (failure) {
        d->StopWorker();
        Refuse(*failure);
    }
}

// ---- reading and writing --------------------------------------------------

int TQzCommDevice::Read(uint8_t* buffer, int n) {
    if (!Active() || n < 0) return 0;
    if (d->UsePackage) return d->Received.Pop(buffer, n);
    return d->Received.TakeBytes(buffer, n);
}

int TQzCommDevice::WritePackage(const uint8_t* bytes, int n) {
    if (!Active() || bytes == nullptr || n <= 0) return 0;
    const int count = std::min(n, PackageSize());
    const int queued = d->Output.PutPackage(bytes, count);
    if (queued > 0) KickWriter();
    return queued;
}

int TQzCommDevice::Write(const uint8_t* bytes, int n) {
    if (d->UsePackage) return WritePackage(bytes, n);
    if (!Active() || bytes == nullptr || n <= 0) return 0;
    const int queued = d->Output.PutBytes(bytes, n);
    if (queued > 0) KickWriter();
    return queued;
}

void TQzCommDevice::KickWriter() {
    if (d->Worker && d->Worker->ArmWriteRequest()) {
        d->Thread.Post([this] {
            if (d->Worker) d->Worker->WriteMore();
        });
    }
}

TOutQueue TQzCommDevice::fGetOutQueue() const { return d->Output.Snapshot(); }

void TQzCommDevice::PurgeRead(bool /*abort*/) {
    if (d->Thread.Running())
        d->Thread.Call([this] { d->Worker->PurgeInput(); });
    else
        d->Received.Clear();
}

void TQzCommDevice::PurgeWrite(bool /*abort*/) {
    if (d->Thread.Running())
        d->Thread.Call([this] { d->Worker->PurgeOutput(); });
    else
        d->Output.Clear();
}
