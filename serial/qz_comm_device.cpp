/*
 * Runs a serial port on a thread of its own behind setters, Read and Write called from the GUI
 * thread. SetActive(true) resolves the port's name, sizes the buffers, then creates a worker on
 * the port thread and opens the device there. Received data reaches Read through one shared queue;
 * Write fills an output ring and then posts a request to the worker to empty it. StopWorker undoes
 * all this and must precede any new start, so both closing and reopening go through it.
 */
#include "serial/qz_comm_device.h"

#include <QFileInfo>
#include <algorithm>

#include "serial/comm_defaults.h"
#include "serial/open_failure.h"
#include "serial/out_ring.h"
#include "serial/package_queue.h"
#include "serial/port_list.h"
#include "serial/port_name.h"
#include "serial/port_resolution.h"
#include "serial/port_thread.h"
#include "serial/port_worker.h"

namespace {

// Turns a failure into the exception callers see. Since it never returns, the code after a call
// may rely on there having been no failure.
[[noreturn]] void Refuse(const TOpenFailure& failure) {
    throw EQzCommError(OpenFailureText(failure).toStdString());
}

}  // namespace

class TQzCommDevice::Impl {
  public:
    // Line settings, used on the GUI thread only.
    // The port as named: by SetPortNo ("COM<n>", no path) or SetPortName.
    TPortName Name = PortNameForNumber(DefaultPortNo);
    TBaudRate Baud = DefaultBaud;
    int ByteSize = DefaultByteSize;
    TParity Parity = ptNoParity;
    TStopBits StopBits = sbOneStopBit;
    TFlowControl FlowControl = fcNone;
    int AutoAnswer = 0;
    int InBufSize = DefaultBufSize;
    int OutBufSize = DefaultBufSize;
    int HwInSize = DefaultHwBufSize;
    int HwOutSize = DefaultHwBufSize;
    int QueueSize = DefaultQueueSize;
    TPackageType PackageType = cptFrameTimeout;
    bool UsePackage = false;

    // Handed to the worker together with the two buffers below. Its values are read with load()
    // and may be changed while the port is open.
    TPackageLimits Limits;
    TPackageQueue Received{DefaultQueueSize};
    TOutRing Output{DefaultBufSize, DefaultQueueSize};
    // The port thread runs while the port is open (or was lost and not yet
    // closed); the worker is created and destroyed on it.
    TPortThread Thread;
    std::unique_ptr<TPortWorker> Worker;
    // The loss reason of the worker last stopped; written on the port thread
    // while the GUI thread waits for it.
    QString LastLoss;

    void StartWorker(TQzCommDevice* q) {
        Thread.Start();
        TPortEvents events;
        events.PackageQueued = [q] { emit q->PackageQueued(); };
        events.OutQueueEmptied = [q] { emit q->OutQueueEmptied(); };
        events.DeviceLost = [q] { emit q->DeviceLost(); };
        // The lambda borrows the local events, so Call has to finish before this function returns.
        Thread.Call([this, &events] {
            Worker = std::make_unique<TPortWorker>(Received, Output, Limits, std::move(events));
        });
    }

    // Also serves when nothing is open. The order matters: the loss reason is saved before the
    // worker holding it goes, and the buffers are emptied once the thread that shares them has
    // stopped. Packages not yet read are dropped here.
    void StopWorker() {
        Thread.Call([this] {
            if (Worker) {
                const QString loss = Worker->LossReason();
                // An empty reason doesn't overwrite an earlier one, so closing again keeps what is
                // known.
                if (!loss.isEmpty()) LastLoss = loss;
            }
            Worker.reset();
        });
        Thread.Stop();
        Received.Clear();
        Output.Clear();
    }

    bool IsOpen() const { return Worker && Worker->IsOpen(); }
};

TQzCommDevice::TQzCommDevice(QObject* parent) : QObject(parent), d_(std::make_unique<Impl>()) {}

// The worker's callbacks hold a pointer to this object, so it has to be gone before the members
// are.
TQzCommDevice::~TQzCommDevice() { d_->StopWorker(); }

// ---- line settings --------------------------------------------------------

int TQzCommDevice::PortNo() const { return d_->Name.PortNo; }
// Closes the port even when the number stays the same, as do the other setters that call
// SetActive(false); the caller has to open it again.
void TQzCommDevice::SetPortNo(int portNo) {
    SetActive(false);
    d_->Name = PortNameForNumber(portNo);
}
void TQzCommDevice::SetPortName(const QString& name) {
    SetActive(false);
    d_->Name = ReadPortName(name);
}
QString TQzCommDevice::PortName() const { return d_->Name.Text; }
TBaudRate TQzCommDevice::Baud() const { return d_->Baud; }
void TQzCommDevice::SetBaud(TBaudRate baud) {
    SetActive(false);
    d_->Baud = baud;
}
int TQzCommDevice::ByteSize() const { return d_->ByteSize; }
void TQzCommDevice::SetByteSize(int bits) {
    SetActive(false);
    d_->ByteSize = bits;
}
TParity TQzCommDevice::Parity() const { return d_->Parity; }
void TQzCommDevice::SetParity(TParity parity) {
    SetActive(false);
    d_->Parity = parity;
}
TStopBits TQzCommDevice::StopBits() const { return d_->StopBits; }
void TQzCommDevice::SetStopBits(TStopBits stopBits) {
    SetActive(false);
    d_->StopBits = stopBits;
}
TFlowControl TQzCommDevice::FlowControl() const { return d_->FlowControl; }
// Leaves an open port running with its old flow control; the new value is picked up at the next
// opening. The same holds for the two buffer sizes below.
void TQzCommDevice::SetFlowControl(TFlowControl flow) { d_->FlowControl = flow; }
int TQzCommDevice::AutoAnswer() const { return d_->AutoAnswer; }
void TQzCommDevice::SetAutoAnswer(int value) { d_->AutoAnswer = value; }
int TQzCommDevice::InBufSize() const { return d_->InBufSize; }
void TQzCommDevice::SetInBufSize(int bytes) { d_->InBufSize = bytes; }
int TQzCommDevice::OutBufSize() const { return d_->OutBufSize; }
void TQzCommDevice::SetOutBufSize(int bytes) { d_->OutBufSize = bytes; }
int TQzCommDevice::HwInSize() const { return d_->HwInSize; }
void TQzCommDevice::SetHwInSize(int bytes) {
    SetActive(false);
    d_->HwInSize = bytes;
}
int TQzCommDevice::HwOutSize() const { return d_->HwOutSize; }
void TQzCommDevice::SetHwOutSize(int bytes) {
    SetActive(false);
    d_->HwOutSize = bytes;
}

// ---- package mode ---------------------------------------------------------

int TQzCommDevice::QueueSize() const { return d_->QueueSize; }
void TQzCommDevice::SetQueueSize(int slotCount) {
    // At least two slots: 1 becomes 2. The receive queue is resized at once, the send side at the
    // next opening.
    d_->QueueSize = std::max(2, slotCount);
    d_->Received.SetSlots(d_->QueueSize);
}
int TQzCommDevice::PackageSize() const { return d_->Limits.PackageSize.load(); }
void TQzCommDevice::SetPackageSize(int bytes) { d_->Limits.PackageSize = std::max(1, bytes); }
TPackageType TQzCommDevice::PackageType() const { return d_->PackageType; }
void TQzCommDevice::SetPackageType(TPackageType type) { d_->PackageType = type; }
int TQzCommDevice::PackageInterval() const { return d_->Limits.PackageInterval.load(); }
// A negative interval becomes 0 and so selects the stream mode.
void TQzCommDevice::SetPackageInterval(int ms) { d_->Limits.PackageInterval = std::max(0, ms); }
bool TQzCommDevice::UsePackage() const { return d_->UsePackage; }
void TQzCommDevice::SetUsePackage(bool on) { d_->UsePackage = on; }

// ---- opening and closing --------------------------------------------------

bool TQzCommDevice::Active() const { return d_->IsOpen(); }

bool TQzCommDevice::fGetActive() const { return Active() && d_->UsePackage; }

QString TQzCommDevice::LossReason() const {
    // The worker changes only on the port thread while this thread waits.
    if (d_->Worker) {
        // Between a loss and the next close only the worker knows the reason; LastLoss gets it in
        // StopWorker.
        const QString loss = d_->Worker->LossReason();
        if (!loss.isEmpty()) return loss;
    }
    return d_->LastLoss;
}

QString TQzCommDevice::DevicePath() const {
    // Without a path the name is a plain number and is looked up as such. A path counts only if it
    // leads to a device with a port number.
    if (d_->Name.Path.isEmpty()) return DeviceForPortNo(d_->Name.PortNo);
    return PortNoForDevice(d_->Name.Path) > 0 ? QFileInfo(d_->Name.Path).canonicalFilePath()
                                              : QString();
}

void TQzCommDevice::SetActive(bool open) {
    if (!open) {
        d_->StopWorker();
        return;
    }
    // An open port is left as it is, so settings that don't close it stay pending.
    if (Active()) return;
    // A device lost earlier leaves the port thread idle; end it first.
    d_->StopWorker();
    // Must follow StopWorker, which may just have stored the reason of the earlier loss.
    d_->LastLoss.clear();

    // Resolved at each opening: a link may lead to another device by now.
    const auto resolved = ResolvePort(d_->Name);
    if (const auto* failure = std::get_if<TOpenFailure>(&resolved)) Refuse(*failure);
    const TPortDevice& device = std::get<TPortDevice>(resolved);
    // Stored before the device is opened, so the number stays updated even if opening fails.
    d_->Name.PortNo = device.PortNo;

    TPortConfig config;
    config.DevicePath = device.Path;
    config.Label = device.Label;
    config.BaudRate = BaudRateValue(d_->Baud);
    config.ByteSize = d_->ByteSize;
    config.Parity = d_->Parity;
    config.StopBits = d_->StopBits;
    config.FlowControl = d_->FlowControl;
    config.InBufSize = d_->InBufSize;
    // The send queue and the ring are sized for this opening.
    d_->Output.Reset(d_->OutBufSize, d_->QueueSize);
    d_->Received.SetSlots(d_->QueueSize);

    std::optional<TOpenFailure> failure;
    d_->StartWorker(this);
    // The failure travels back as a value, so that the exception is thrown on the calling thread
    // and not on the port thread.
    d_->Thread.Call([this, &config, &failure] { failure = d_->Worker->Open(config); });
    if (failure) {
        // The thread is ended before throwing, which leaves the port closed for the caller.
        d_->StopWorker();
        Refuse(*failure);
    }
}

// ---- reading and writing --------------------------------------------------

int TQzCommDevice::Read(uint8_t* buffer, int n) {
    // After a loss this returns 0 even if packages are still waiting.
    if (!Active() || n < 0) return 0;
    if (d_->UsePackage) return d_->Received.Pop(buffer, n);
    return d_->Received.TakeBytes(buffer, n);
}

int TQzCommDevice::WritePackage(const uint8_t* bytes, int n) {
    if (!Active() || bytes == nullptr || n <= 0) return 0;
    // The rest is not queued: with a package size of 256, a call with 300 bytes sends at most 256,
    // and the caller must pass the other 44 again.
    const int count = std::min(n, PackageSize());
    const int queued = d_->Output.PutPackage(bytes, count);
    if (queued > 0) KickWriter();
    return queued;
}

int TQzCommDevice::Write(const uint8_t* bytes, int n) {
    if (d_->UsePackage) return WritePackage(bytes, n);
    if (!Active() || bytes == nullptr || n <= 0) return 0;
    const int queued = d_->Output.PutBytes(bytes, n);
    if (queued > 0) KickWriter();
    return queued;
}

void TQzCommDevice::KickWriter() {
    // Called after the bytes are in the ring, so that WriteMore finds them. A request is posted
    // only if ArmWriteRequest agrees.
    if (d_->Worker && d_->Worker->ArmWriteRequest()) {
        d_->Thread.Post([this] {
            // Checked again because this runs later, when the worker may already be gone.
            if (d_->Worker) d_->Worker->WriteMore();
        });
    }
}

TOutQueue TQzCommDevice::fGetOutQueue() const { return d_->Output.Snapshot(); }

void TQzCommDevice::PurgeRead(bool /*abort*/) {
    // Asks for the thread, not for Active: after a loss the worker still exists and shares the
    // queue. Once the thread has stopped, the queue can be cleared directly.
    if (d_->Thread.Running())
        d_->Thread.Call([this] { d_->Worker->PurgeInput(); });
    else
        d_->Received.Clear();
}

void TQzCommDevice::PurgeWrite(bool /*abort*/) {
    // The same choice as in PurgeRead, for the output ring.
    if (d_->Thread.Running())
        d_->Thread.Call([this] { d_->Worker->PurgeOutput(); });
    else
        d_->Output.Clear();
}
