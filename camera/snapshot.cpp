#include "camera/snapshot.h"

#include <QFile>
#include <optional>

#include "camera/chunk_reader.h"
#include "camera/link_observer.h"
#include "camera/picture_file.h"
#include "camera/protocol.h"
#include "camera/read_reply_scan.h"

namespace Vc0706 {

namespace {

using Protocol::ChunkSize;
using Protocol::LengthReplySize;

// The steps of one capture on one link, and what it has come to.
class TCapture {
  public:
    TCapture(TCameraLink& link, const QByteArray& fileName, uint8_t freeze)
        : link_(link), reader_(link), fileName_(fileName), freeze_(freeze) {
        result_.Path = QFile::decodeName(fileName);
    }

    TCaptureResult Run();

  private:
    bool PortOpen() const { return link_.Comm().fGetActive(); }
    void ResumeCamera() {
        if (PortOpen()) link_.FrameBufferControl(Protocol::ResumeFrame);
    }
    TCaptureResult End(TCaptureEnd end, TCaptureStep step);
    TCaptureResult LengthFailed(bool freezeAnswered);
    TCaptureResult Restarted(TCaptureStep step);
    bool RestartAmongReceived(int from) {
        const int count = link_.ReceivedCount() - from;
        return count > 0 && FindRestartSign(link_.ReceivedAt(static_cast<uint16_t>(from)), count,
                                            link_.SerialNumber()) >= 0;
    }
    TCaptureResult FileFailed(TCaptureEnd end, TCaptureStep step, uint32_t offset);
    void KeepFileError(uint32_t offset);
    std::optional<TCaptureResult> FetchChunk(uint32_t address, uint32_t count);

    TCameraLink& link_;
    TChunkReader reader_;
    const QByteArray fileName_;
    const uint8_t freeze_;
    TPictureFile file_;
    TCaptureResult result_;
};

TCaptureResult TCapture::End(TCaptureEnd end, TCaptureStep step) {
    result_.End = end;
    result_.Step = step;
    link_.Observer().CaptureEnded(result_);
    return result_;
}

// The length request failed (GetFrameLength gave 0): tells an empty frame
// buffer from a missing or wrong reply. A freeze that got no reply either is
// the step named. The camera is told to resume either way, so that the next
// capture freezes a new frame rather than the same empty one.
TCaptureResult TCapture::LengthFailed(bool freezeAnswered) {
    if (!PortOpen()) return End(TCaptureEnd::PortClosed, TCaptureStep::Length);
    if (RestartAmongReceived(0)) return Restarted(TCaptureStep::Length);
    const bool answered = link_.ReceivedCount() >= LengthReplySize;
    const bool empty =
        answered && TCameraLink::IsReplyTo(Protocol::CmdFrameLength, link_.ReceivedAt(0));
    ResumeCamera();
    if (empty) return End(TCaptureEnd::NoPicture, TCaptureStep::Length);
    result_.Reply = answered ? TReplyFault::WrongReply : TReplyFault::NoReply;
    const bool silent = !freezeAnswered && !answered;
    return End(TCaptureEnd::NotStarted, silent ? TCaptureStep::Freeze : TCaptureStep::Length);
}

// The camera restarted: its frame runs again, so nothing more of it is read.
// Control 03 does no harm to a running frame; the temporary file is dropped.
TCaptureResult TCapture::Restarted(TCaptureStep step) {
    ResumeCamera();
    file_.Cancel();
    return End(TCaptureEnd::CameraRestarted, step);
}

// Ends a capture whose file failed: the camera is told to resume (when it
// can still be reached) and the temporary file is dropped.
TCaptureResult TCapture::FileFailed(TCaptureEnd end, TCaptureStep step, uint32_t offset) {
    ResumeCamera();
    file_.Cancel();
    KeepFileError(offset);
    return End(end, step);
}

void TCapture::KeepFileError(uint32_t offset) {
    result_.Offset = offset;
    result_.SystemError = file_.Error();
    result_.SystemReason = file_.ErrorText();
}

// Reads the chunk at address and writes it to the file; nothing when both
// went well, else how the capture ended (it has been abandoned).
std::optional<TCaptureResult> TCapture::FetchChunk(uint32_t address, uint32_t count) {
    const TChunkReader::TResult read = reader_.Read(address, count);
    if (read == TChunkReader::TResult::Restarted) {
        result_.Offset = address;
        return Restarted(TCaptureStep::ReadChunk);
    }
    if (read != TChunkReader::TResult::Read) {
        ResumeCamera();
        file_.Cancel();
        result_.Offset = address;
        const TCaptureEnd end = read == TChunkReader::TResult::Stopped ? TCaptureEnd::Stopped
                                : read == TChunkReader::TResult::PortClosed
                                    ? TCaptureEnd::PortClosed
                                    : TCaptureEnd::Abandoned;
        return End(end, TCaptureStep::ReadChunk);
    }
    if (file_.Write(link_.ReceivedAt(reader_.DataOffset()), count)) return std::nullopt;
    return FileFailed(TCaptureEnd::Abandoned, TCaptureStep::WriteFile, address);
}

TCaptureResult TCapture::Run() {
    const bool openAtStart = PortOpen();
    // Its result is not looked at; whether anything came back names the
    // step should the length fail too.
    const bool freezeAnswered = link_.FrameBufferControl(freeze_) || link_.ReceivedCount() > 0;
    // The line went away meanwhile: nothing more is tried on it.
    if (openAtStart && !PortOpen()) return End(TCaptureEnd::PortClosed, TCaptureStep::Freeze);
    if (RestartAmongReceived(0)) return Restarted(TCaptureStep::Freeze);

    const uint32_t length = link_.GetFrameLength();
    if (length == 0) return LengthFailed(freezeAnswered);
    // A restart that follows the length reply: the length is of a frozen
    // frame that is no longer there.
    if (RestartAmongReceived(LengthReplySize)) return Restarted(TCaptureStep::Length);
    result_.Length = length;
    ILinkObserver& observer = link_.Observer();
    observer.CaptureLength(length);

    if (!file_.Open(fileName_))
        return FileFailed(TCaptureEnd::FileError, TCaptureStep::OpenFile, 0);

    const uint32_t whole = length / ChunkSize;
    uint64_t done = 0;
    for (uint32_t k = 0; k < whole; ++k) {
        if (auto failed = FetchChunk(k * ChunkSize, ChunkSize)) return *failed;
        done += ChunkSize;
        observer.ChunkStored(ChunkSize, done, length);
    }
    const uint32_t rest = length % ChunkSize;
    if (rest > 0) {
        if (auto failed = FetchChunk(whole * ChunkSize, rest)) return *failed;
        observer.ChunkStored(rest, length, length);
    }

    link_.FrameBufferControl(Protocol::ResumeFrame);
    // The rename onto the file: a reader sees the previous file or the new one, whole.
    // Control 03 is sent and a failed commit drops its temporary file itself.
    if (!file_.Commit()) {
        KeepFileError(length);
        return End(TCaptureEnd::Abandoned, TCaptureStep::SaveFile);
    }
    return End(TCaptureEnd::Completed, TCaptureStep::Done);
}

}  // namespace

TCaptureResult TCameraLink::CaptureImage(const QString& path) {
    return CaptureImageToFile(QFile::encodeName(path));
}

TCaptureResult TCameraLink::CaptureImageToFile(const QByteArray& fileName, uint8_t freeze) {
    stopRequested_ = false;
    return TCapture(*this, fileName, freeze).Run();
}

}  // namespace Vc0706
