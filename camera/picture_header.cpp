/*
 * Freezes the frame buffer, asks for the length and gathers chunks from address 0 until
 * ScanFrameHeader settles the matter. A failure on the way ends the reading but not the function,
 * so the buffer is set running again while the port is active. The result's End tells which step
 * stopped it.
 */
#include "camera/picture_header.h"

#include <QByteArray>
#include <algorithm>

#include "camera/camera_link.h"
#include "camera/chunk_reader.h"
#include "camera/jpeg_frame_size.h"

namespace Vc0706 {

TPictureHeader ReadPictureHeader(TCameraLink& link, uint8_t freeze) {
    TPictureHeader header;
    link.FrameBufferControl(freeze);
    header.Length = link.GetFrameLength();
    if (header.Length == 0) {
        header.End =
            link.Comm().fGetActive() ? THeaderReadEnd::NoLength : THeaderReadEnd::PortClosed;
        if (link.Comm().fGetActive()) link.FrameBufferControl(Protocol::ResumeFrame);
        return header;
    }
    TChunkReader reader(link);
    QByteArray start;
    // Stands unless a read fails or the header is found, so running out of bytes also ends here.
    header.End = THeaderReadEnd::NotJpeg;
    for (uint32_t address = 0; address < header.Length;) {
        // The last chunk may be shorter: 5000 bytes go as 2048, 2048 and 904.
        const uint32_t count = std::min<uint32_t>(Protocol::ChunkSize, header.Length - address);
        const TChunkReader::TResult read = reader.Read(address, count);
        if (read != TChunkReader::TResult::Read) {
            header.End = read == TChunkReader::TResult::PortClosed ? THeaderReadEnd::PortClosed
                                                                   : THeaderReadEnd::ReadFailed;
            break;
        }
        start.append(reinterpret_cast<const char*>(link.ReceivedAt(reader.DataOffset())),
                     static_cast<qsizetype>(count));
        address += count;
        // All bytes so far are scanned again, since a header may straddle two chunks.
        const TFrameHeaderScan scan =
            ScanFrameHeader(reinterpret_cast<const uint8_t*>(start.constData()),
                            static_cast<int>(start.size()), header.Size);
        if (scan == TFrameHeaderScan::Found) header.End = THeaderReadEnd::Read;
        if (scan != TFrameHeaderScan::NeedMore) break;
    }
    if (link.Comm().fGetActive()) link.FrameBufferControl(Protocol::ResumeFrame);
    return header;
}

}  // namespace Vc0706
