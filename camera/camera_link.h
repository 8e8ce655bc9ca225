#pragma once
// One camera link: the serial component it talks through, its receive
// accumulator, the exchange primitives, the camera's commands and the
// snapshot. Each front end owns one link per port, and several links work
// side by side, each on the thread that made it (a link's waits dispatch
// that thread's events). What the link's work shows goes to its observer.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>

#include "camera/capture_plan.h"
#include "camera/capture_result.h"
#include "camera/protocol.h"
#include "camera/receive_accumulator.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

class ILinkObserver;

class TCameraLink {
  public:
    // The observer outlives the link. The component starts with the link's
    // defaults (camera/link_settings.h) and closes its port with the link.
    explicit TCameraLink(ILinkObserver& observer);
    TCameraLink(const TCameraLink&) = delete;
    TCameraLink& operator=(const TCameraLink&) = delete;

    TQzCommDevice& Comm() { return comm_; }

    // The module's serial number: every frame sent carries it, and replies
    // are recognized by it. The factory's 0 unless set.
    void SetSerialNumber(uint8_t serialNumber) { serialNumber_ = serialNumber; }
    uint8_t SerialNumber() const { return serialNumber_; }
    ILinkObserver& Observer() { return observer_; }

    // ---- the receive accumulator --------------------------------------------
    int32_t ReceivedCount() const { return accumulator_.ReceivedCount(); }
    const uint8_t* ReceiveBuffer() const { return accumulator_.ReceiveBuffer(); }
    int AppendPackage(const uint8_t* bytes, int length) {
        return accumulator_.AppendPackage(bytes, length);
    }
    void LogReceived(int16_t count) { accumulator_.LogReceived(count); }
    void ClearReceived() { accumulator_.ClearReceived(); }
    uint8_t* ReceivedAt(uint16_t offset) { return accumulator_.ReceivedAt(offset); }

    // ---- exchange primitives (camera/receive_link.cpp) ------------------------
    // Receive poll: moves one waiting package into the accumulator.
    void Timer1Timer(void* sender = nullptr);
    // Runs the receive poll whenever the component announces a package, for
    // a front end without a receive timer of its own.
    void PollOnPackageNotices();
    // While set, the packages PollOnPackageNotices moves are appended to sink
    // instead of the accumulator: for replies longer than the accumulator holds.
    void SetPackageSink(QByteArray* sink) { sink_ = sink; }
    // The device went away under the link and has not been opened again
    // (TQzCommDevice::LossReason): no byte can come any more, so the waits
    // for replies end at once.
    bool DeviceGone() const;
    // Waits ms milliseconds while dispatching messages.
    static void PumpDelay(uint32_t ms);
    // Hands the bytes to the port as one package and waits until it has taken
    // them; false (and the observer told) when the port is not open.
    bool SendBytes(uint16_t length, const uint8_t* bytes);
    // Polls the count every 10 ms, at most tries times (no more once the
    // device has gone); logs and returns it.
    int16_t WaitForReply(uint16_t expected, uint16_t tries);
    // The polls of WaitForReply without its log line.
    int16_t AwaitCount(uint16_t expected, uint16_t tries);

    // ---- commands (camera/camera_commands.cpp) ----------------------------------
    bool SendCommand(uint8_t code, uint8_t n, const uint8_t* data);
    static bool IsReplyTo(uint8_t code, const uint8_t* reply);
    bool CheckCommunication();
    bool ResetCamera();
    bool SetMotionDetection(uint8_t on);
    // Waits up to polls x 10 ms for a motion report.
    bool WaitMotionDetected(uint16_t polls = 100);
    bool WriteCameraData(uint8_t type, uint16_t address, uint8_t count, const uint8_t* data);
    bool FrameBufferControl(uint8_t control);
    uint32_t GetFrameLength();
    bool ReadFrameBuffer(uint32_t address, uint32_t count);
    // The delay word ReadFrameBuffer sends, in units of 0.01 ms; 0x0BB8 unless set.
    void SetReadDelay(uint16_t word) { readDelay_ = word; }
    uint16_t ReadDelay() const { return readDelay_; }
    // Writes all five image-size registers; the result is that of the last.
    bool ChangeResolution();

    // ---- the snapshot (camera/snapshot.cpp) ------------------------------------
    // One snapshot into the file at path: control 00, the length, the chunks,
    // control 03. See camera/snapshot.h.
    TCaptureResult CaptureImage(const QString& path);
    // The same into the file of that name as the system has it, byte for byte
    // (a name that is not valid UTF-8 stays what it is); freeze: the control
    // that freezes the picture, the current frame's or the next one's.
    TCaptureResult CaptureImageToFile(const QByteArray& fileName,
                                      uint8_t freeze = Protocol::FreezeFrame);
    // The same with the reads and the checks of the plan (camera/capture_plan.h).
    TCaptureResult CaptureImageToFile(const QByteArray& fileName, uint8_t freeze,
                                      const TCapturePlan& plan);
    // Asks the capture under way, if any, to stop at its next step; the next
    // capture clears the request. Safe from any thread.
    void RequestCaptureStop() { stopRequested_ = true; }
    bool CaptureStopRequested() const { return stopRequested_; }

  private:
    ILinkObserver& observer_;
    TQzCommDevice comm_;
    TReceiveAccumulator accumulator_;
    std::atomic<bool> stopRequested_{false};
    uint8_t serialNumber_ = Protocol::FactorySerialNumber;
    uint16_t readDelay_ = Protocol::ReadDelayHigh << 8 | Protocol::ReadDelayLow;
    QByteArray* sink_ = nullptr;
};

}  // namespace Vc0706
