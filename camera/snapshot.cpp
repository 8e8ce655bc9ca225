#include "camera/snapshot.h"

#include <QDir>
#include <QSaveFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "camera/camera_commands.h"
#include "camera/link_host.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "platform/boxes.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

QString StartDirectory;
QString ImageFilePath;

namespace {

using Protocol::ChunkSize;
using Protocol::LengthReplySize;

bool PortOpen() { return LinkHost().Comm().fGetActive(); }

void ResumeCamera() {
    if (PortOpen()) FrameBufferControl(Protocol::ResumeFrame);
}

// The length request failed (GetFrameLength gave 0): tells an empty frame
// buffer, which is left as it is, from a missing or wrong reply.
TCaptureEnd LengthFailed() {
    if (!PortOpen()) return TCaptureEnd::PortClosed;
    if (ReceivedCount >= LengthReplySize && IsReplyTo(Protocol::CmdFrameLength, ReceivedAt(0)))
        return TCaptureEnd::NoPicture;
    const QString reason =
        ReceivedCount < LengthReplySize
            ? QStringLiteral("capture not started: no reply to the length request")
            : QStringLiteral("capture not started: wrong reply to the length request");
    ResumeCamera();
    LinkHost().ResultSet(reason);
    return TCaptureEnd::NotStarted;
}

// Ends a download that could not be completed: the camera is told to resume
// (when it can still be reached), the temporary file is dropped so that the
// previous picture stays, and the result box says why.
TCaptureEnd AbandonCapture(QSaveFile& file, const QString& reason, TCaptureEnd end) {
    ResumeCamera();
    file.cancelWriting();
    LinkHost().ResultAdd(reason + QStringLiteral(": capture abandoned"));
    return end;
}

// The system's reason when it gave one (Qt reports some short writes, such as
// one past a file size limit, only as "Unknown error").
QString WriteFailure(const QSaveFile& file, uint32_t address, int systemError) {
    const QString reason =
        systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : file.errorString();
    return QStringLiteral("write failed at ") + QString::number(address) + QStringLiteral(" (") +
           reason + QLatin1Char(')');
}

// Reads the chunk at address and writes it to the file; nothing when both
// went well, else how the capture ended (it has been abandoned).
std::optional<TCaptureEnd> FetchChunk(TChunkReader& reader, QSaveFile& file, uint32_t address,
                                      uint32_t count) {
    const TChunkReader::TResult result = reader.Read(address, count);
    const QString where = QString::number(address);
    switch (result) {
        case TChunkReader::TResult::Read:
            break;
        case TChunkReader::TResult::Stopped:
            return AbandonCapture(file, QStringLiteral("read stopped at ") + where,
                                  TCaptureEnd::Stopped);
        case TChunkReader::TResult::PortClosed:
            return AbandonCapture(file, QStringLiteral("read failed at ") + where,
                                  TCaptureEnd::PortClosed);
        case TChunkReader::TResult::GivenUp:
            return AbandonCapture(file, QStringLiteral("read failed at ") + where,
                                  TCaptureEnd::Abandoned);
    }
    const auto* data = reinterpret_cast<const char*>(ReceivedAt(reader.DataOffset()));
    errno = 0;
    if (file.write(data, count) == static_cast<qint64>(count) && file.flush()) return {};
    return AbandonCapture(file, WriteFailure(file, address, errno), TCaptureEnd::Abandoned);
}

}  // namespace

void InitImagePaths() {
    StartDirectory = QDir::currentPath();
    ImageFilePath = StartDirectory + QDir::separator() + QStringLiteral("rimage.jpg");
}

TCaptureEnd CaptureImage() {
    ClearCaptureStop();
    const bool openAtStart = PortOpen();
    FrameBufferControl(Protocol::FreezeFrame);
    // The line went away meanwhile: nothing more is tried on it.
    if (openAtStart && !PortOpen()) return TCaptureEnd::PortClosed;

    const uint32_t length = GetFrameLength();
    if (length == 0) return LengthFailed();

    ILinkHost& host = LinkHost();
    host.ResultSet(QStringLiteral("length: ") + QString::number(length));

    QSaveFile file(ImageFilePath);
    if (!file.open(QIODevice::WriteOnly)) {
        ResumeCamera();
        platform::MessageBox(QStringLiteral("建立临时文件失败!"), QStringLiteral("File Error"));
        return TCaptureEnd::FileError;
    }

    TChunkReader reader;
    const uint32_t whole = length / ChunkSize;
    uint64_t done = 0;
    for (uint32_t k = 0; k < whole; ++k) {
        if (const auto failed = FetchChunk(reader, file, k * ChunkSize, ChunkSize)) return *failed;
        done += ChunkSize;
        host.CaptureProgress(done, length);
        host.ResultAdd(QStringLiteral("read ") + QString::number(ChunkSize) +
                       QStringLiteral("  %") + QString::number(done * 100 / length));
    }

    const uint32_t rest = length % ChunkSize;
    if (rest > 0) {
        if (const auto failed = FetchChunk(reader, file, whole * ChunkSize, rest)) return *failed;
        host.CaptureProgress(length, length);
        host.ResultAdd(QStringLiteral("read ") + QString::number(rest) + QStringLiteral(" 100%"));
    }

    FrameBufferControl(Protocol::ResumeFrame);
    // The rename onto rimage.jpg: a reader sees the previous file or the new one, whole.
    errno = 0;
    if (!file.commit()) {
        host.ResultAdd(WriteFailure(file, length, errno) + QStringLiteral(": capture abandoned"));
        return TCaptureEnd::Abandoned;
    }

    try {
        host.LoadPicture(ImageFilePath);
    } catch (...) {
        // A picture the loader rejects is dropped; Image1 keeps the one it had.
    }
    return TCaptureEnd::Completed;
}

}  // namespace Vc0706
