#include "camera/snapshot.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "camera/chunk_reader.h"
#include "camera/link_observer.h"
#include "camera/picture_file.h"
#include "camera/protocol.h"
#include "camera/read_reply_scan.h"
#include "camera/whole_reply_reader.h"

namespace Vc0706 {

namespace {

using Protocol::LengthReplySize;

// The steps of one capture on one link, and what it has come to.
class TCapture {
  public:
    TCapture(TCameraLink& link, const QByteArray& fileName, uint8_t freeze,
             const TCapturePlan& plan)
        : link_(link),
          reader_(link),
          wholeReader_(link, link.ReadDelay()),
          fileName_(fileName),
          freeze_(freeze),
          plan_(plan),
          // The chunk reader's replies must fit in the accumulator.
          chunk_(std::clamp<uint32_t>(plan.Chunk, 1,
                                      plan.WholeReplies ? UINT32_MAX : Protocol::ChunkSize)) {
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
    // count: the bytes to read; it may be made smaller (and the chunk with
    // it) when the plan lets a refused first read shrink.
    std::optional<TCaptureResult> FetchChunk(uint32_t address, uint32_t& count);
    // One read into received; its reader's result in the chunk reader's terms.
    TChunkReader::TResult ReadInto(uint32_t address, uint32_t count, const char*& received);
    bool Checked() const { return static_cast<bool>(plan_.Check); }
    // A checked capture's steps after the download; nothing when the picture passed.
    std::optional<TCaptureResult> CheckPicture(uint32_t length);
    std::optional<TCaptureResult> ReadDamagedChunk(uint32_t length, std::set<uint32_t>& reread);

    TCameraLink& link_;
    TChunkReader reader_;
    TWholeReplyReader wholeReader_;
    const QByteArray fileName_;
    const uint8_t freeze_;
    const TCapturePlan& plan_;
    uint32_t chunk_;
    QByteArray picture_;  // a checked capture's picture, kept until it has passed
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

TChunkReader::TResult TCapture::ReadInto(uint32_t address, uint32_t count, const char*& received) {
    ++result_.Reads;
    if (!plan_.WholeReplies) {
        const TChunkReader::TResult read = reader_.Read(address, count);
        result_.Retries += std::max(0, reader_.Attempts() - 1);
        received = reinterpret_cast<const char*>(link_.ReceivedAt(reader_.DataOffset()));
        return read;
    }
    const TWholeReplyReader::TResult read = wholeReader_.Read(address, count);
    result_.Retries += std::max(0, wholeReader_.Attempts() - 1);
    received = wholeReader_.Data();
    switch (read) {
        case TWholeReplyReader::TResult::Read:
            return TChunkReader::TResult::Read;
        case TWholeReplyReader::TResult::Refused:
            result_.Status = wholeReader_.Status();
            return TChunkReader::TResult::GivenUp;
        case TWholeReplyReader::TResult::PortClosed:
            return TChunkReader::TResult::PortClosed;
        case TWholeReplyReader::TResult::Stopped:
            return TChunkReader::TResult::Stopped;
        case TWholeReplyReader::TResult::Restarted:
            return TChunkReader::TResult::Restarted;
        case TWholeReplyReader::TResult::GivenUp:
            break;
    }
    return TChunkReader::TResult::GivenUp;
}

// Reads the chunk at address into the file, or into the picture kept for
// its check; nothing when both went well, else how the capture ended (it has
// been abandoned).
std::optional<TCaptureResult> TCapture::FetchChunk(uint32_t address, uint32_t& count) {
    const char* received = nullptr;
    TChunkReader::TResult read = ReadInto(address, count, received);
    while (read == TChunkReader::TResult::GivenUp && result_.Status != 0 && address == 0 &&
           plan_.ShrinkOnRefusal && count > MinShrunkChunk) {
        chunk_ = std::max(MinShrunkChunk, chunk_ / 2 / 8 * 8);
        count = std::min(count, chunk_);
        result_.Status = 0;
        read = ReadInto(address, count, received);
    }
    result_.Chunk = chunk_;
    if (read == TChunkReader::TResult::Restarted) {
        result_.Offset = address;
        return Restarted(TCaptureStep::ReadChunk);
    }
    if (read != TChunkReader::TResult::Read) {
        result_.Offset = address;
        // A read given up in a checked capture: a frame that changed under
        // the download (a shorter one has no such address) is told as such.
        if (read == TChunkReader::TResult::GivenUp && Checked() && PortOpen()) {
            const uint32_t now = link_.GetFrameLength();
            if (now != 0 && now != result_.Length) {
                result_.LengthAfter = now;
                result_.Picture = picture_;
                ResumeCamera();
                file_.Cancel();
                return End(TCaptureEnd::NotFrozen, TCaptureStep::Check);
            }
        }
        ResumeCamera();
        file_.Cancel();
        const TCaptureEnd end = read == TChunkReader::TResult::Stopped ? TCaptureEnd::Stopped
                                : read == TChunkReader::TResult::PortClosed
                                    ? TCaptureEnd::PortClosed
                                    : TCaptureEnd::Abandoned;
        return End(end, TCaptureStep::ReadChunk);
    }
    if (Checked()) {
        std::memcpy(picture_.data() + address, received, count);
        return std::nullopt;
    }
    if (file_.Write(reinterpret_cast<const uint8_t*>(received), count)) return std::nullopt;
    return FileFailed(TCaptureEnd::Abandoned, TCaptureStep::WriteFile, address);
}

// Reads once more the chunk the damage was noticed in; when that one has been
// read again already, the chunk before it (a decoder may notice a damage a
// little after it). Nothing when a chunk was read, else the capture's end.
std::optional<TCaptureResult> TCapture::ReadDamagedChunk(uint32_t length,
                                                         std::set<uint32_t>& reread) {
    const uint32_t last = (length - 1) / chunk_;
    uint32_t k = std::min(result_.Damage.At / chunk_, last);
    if (reread.count(k) > 0) {
        if (k == 0 || reread.count(k - 1) > 0) {
            ResumeCamera();
            file_.Cancel();
            result_.Picture = picture_;
            return End(TCaptureEnd::Damaged, TCaptureStep::Check);
        }
        --k;
    }
    reread.insert(k);
    ++result_.Rereads;
    const uint32_t address = k * chunk_;
    uint32_t count = std::min(chunk_, length - address);
    return FetchChunk(address, count);
}

std::optional<TCaptureResult> TCapture::CheckPicture(uint32_t length) {
    result_.LengthAfter = link_.GetFrameLength();
    if (result_.LengthAfter != length) {
        ResumeCamera();
        file_.Cancel();
        result_.Picture = picture_;
        if (result_.LengthAfter != 0) return End(TCaptureEnd::NotFrozen, TCaptureStep::Check);
        if (!PortOpen()) return End(TCaptureEnd::PortClosed, TCaptureStep::Check);
        result_.Reply = link_.ReceivedCount() >= LengthReplySize ? TReplyFault::WrongReply
                                                                 : TReplyFault::NoReply;
        return End(TCaptureEnd::Abandoned, TCaptureStep::Check);
    }
    std::set<uint32_t> reread;
    for (;;) {
        result_.Damage = plan_.Check(picture_);
        if (!result_.Damage.Damaged) return std::nullopt;
        if (auto failed = ReadDamagedChunk(length, reread)) return failed;
    }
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

    if (Checked()) picture_.resize(length);
    result_.Chunk = chunk_;
    for (uint32_t done = 0; done < length;) {
        uint32_t count = std::min(chunk_, length - done);
        if (auto failed = FetchChunk(done, count)) return *failed;
        done += count;
        observer.ChunkStored(count, done, length);
    }
    if (Checked()) {
        if (auto failed = CheckPicture(length)) return *failed;
        if (!file_.Write(reinterpret_cast<const uint8_t*>(picture_.constData()),
                         static_cast<size_t>(picture_.size())))
            return FileFailed(TCaptureEnd::Abandoned, TCaptureStep::WriteFile, 0);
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
    return CaptureImageToFile(fileName, freeze, TCapturePlan{});
}

TCaptureResult TCameraLink::CaptureImageToFile(const QByteArray& fileName, uint8_t freeze,
                                               const TCapturePlan& plan) {
    stopRequested_ = false;
    return TCapture(*this, fileName, freeze, plan).Run();
}

}  // namespace Vc0706
