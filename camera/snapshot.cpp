#include "camera/snapshot.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdio>

#include "camera/camera_commands.h"
#include "camera/link_host.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "serial/qz_comm_device.h"

namespace Vc0706 {

QString StartDirectory;
QString ImageFilePath;

namespace {

constexpr uint32_t ChunkSize = 2048;

bool PortOpen() { return LinkHost().Comm().fGetActive(); }

// The chunk's data lies between a reply header and a reply trailer of
// command 0x32. Anything else in front of it (noise, a stray package, the late
// answer to an earlier request) would shift wrong bytes into the file.
bool ChunkReplyFramed(uint32_t count) {
    return IsReplyTo(0x32, ReceivedAt(0)) && IsReplyTo(0x32, ReceivedAt(5 + count));
}

// Before a chunk is asked for again, lets whatever is still arriving from the
// failed attempt pass, so that it cannot be taken for the new reply.
void SettleLine() {
    constexpr uint32_t QuietStepMs = 100;
    constexpr uint32_t LongestMs = 3000;
    const uint32_t start = platform::GetTickCount();
    do {
        ClearReceived();
        PumpDelay(QuietStepMs);
    } while (ReceivedCount > 0 && platform::GetTickCount() - start < LongestMs);
    ClearReceived();
}

// Requests one chunk until its whole, properly framed reply is in
// ReceiveBuffer; false when the chunk is given up.
bool ReadChunk(uint32_t address, uint32_t count) {
    for (int attempt = 0; attempt < MaxChunkAttempts; ++attempt) {
        if (!PortOpen()) return false;
        if (attempt > 0) SettleLine();
        if (ReadFrameBuffer(address, count) && ChunkReplyFramed(count)) return true;
    }
    return false;
}

// Ends a download that could not be completed: the camera is told to resume
// (when it can still be reached), the partial file is removed so that no half
// picture is left or shown, and the result box says why.
void AbandonCapture(std::FILE* file, uint32_t address) {
    if (PortOpen()) FrameBufferControl(0x03);
    std::fclose(file);
    QFile::remove(ImageFilePath);
    LinkHost().ResultAdd(QStringLiteral("read failed at ") + QString::number(address) +
                         QStringLiteral(": capture abandoned"));
}

}  // namespace

void InitImagePaths() {
    StartDirectory = QDir::currentPath();
    ImageFilePath = StartDirectory + QDir::separator() + QStringLiteral("rimage.jpg");
}

void CaptureImage() {
    FrameBufferControl(0x00);

    const uint32_t length = GetFrameLength();
    if (length == 0) return;

    ILinkHost& host = LinkHost();
    host.ResultSet(QStringLiteral("length: ") + QString::number(length));

    std::FILE* file = std::fopen(QFile::encodeName(ImageFilePath).constData(), "w+b");
    if (file == nullptr) {
        platform::MessageBox(QStringLiteral("建立临时文件失败!"), QStringLiteral("File Error"));
        return;
    }

    const uint32_t whole = length / ChunkSize;
    uint64_t done = 0;
    for (uint32_t k = 0; k < whole; ++k) {
        const uint32_t address = k * ChunkSize;
        if (!ReadChunk(address, ChunkSize)) {
            AbandonCapture(file, address);
            return;
        }
        done += ChunkSize;
        std::fwrite(ReceivedAt(5), 1, ChunkSize, file);
        host.ResultAdd(QStringLiteral("read ") + QString::number(ChunkSize) +
                       QStringLiteral("  %") + QString::number(done * 100 / length));
    }

    const uint32_t rest = length % ChunkSize;
    if (rest > 0) {
        const uint32_t address = whole * ChunkSize;
        if (!ReadChunk(address, rest)) {
            AbandonCapture(file, address);
            return;
        }
        std::fwrite(ReceivedAt(5), 1, rest, file);
        host.ResultAdd(QStringLiteral("read ") + QString::number(rest) + QStringLiteral(" 100%"));
    }

    FrameBufferControl(0x03);
    std::fclose(file);

    try {
        host.LoadPicture(ImageFilePath);
    } catch (...) {
        // A picture the loader rejects is dropped; Image1 keeps the one it had.
    }
}

}  // namespace Vc0706
