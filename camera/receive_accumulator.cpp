#include "camera/receive_accumulator.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "camera/hex_text.h"
#include "camera/link_host.h"

namespace Vc0706 {

int32_t ReceivedCount = 0;
uint8_t ReceiveBuffer[ReceiveBufferSize];

int AppendPackage(const uint8_t* bytes, int length) {
    // A count outside the accumulator leaves no space rather than a bad index.
    if (ReceivedCount < 0 || ReceivedCount > ReceiveBufferSize) return 0;
    const int stored = std::min(length, ReceiveBufferSize - ReceivedCount);
    if (bytes == nullptr || stored <= 0) return 0;

    uint8_t* const end = ReceiveBuffer + ReceivedCount;
    std::memcpy(end, bytes, static_cast<size_t>(stored));
    ILinkHost& host = LinkHost();
    if (host.MonitorVisible()) {
        const QString line = HexText(end, stored);
        if (!line.isEmpty()) host.MonitorAdd(line);
    }
    ReceivedCount += stored;
    return stored;
}

void LogReceived(int16_t count) {
    QString line =
        QStringLiteral("UART RECEIVE[") + QString::number(count) + QStringLiteral(" Bytes]: ");
    if (count > 0) {
        line += HexText(ReceiveBuffer, std::min<int>(count, 16));
        if (count >= 16) line += QStringLiteral(" ...");
    }
    LinkHost().CommandLogAdd(line);
}

void ClearReceived() { ReceivedCount = 0; }

uint8_t* ReceivedAt(uint16_t offset) { return ReceiveBuffer + offset; }

}  // namespace Vc0706
