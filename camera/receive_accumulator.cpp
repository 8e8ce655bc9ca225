/*
 * Copies received packages to the end of one fixed buffer and turns its bytes into hex text for
 * the observer.
 */
#include "camera/receive_accumulator.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "camera/hex_text.h"
#include "camera/link_observer.h"

namespace Vc0706 {

int TReceiveAccumulator::AppendPackage(const uint8_t* bytes, int length) {
    // With 2060 bytes counted, a package of 10 stores 4; a full buffer gives 0.
    const int stored = std::min(length, ReceiveBufferSize - count_);
    if (bytes == nullptr || stored <= 0) return 0;

    uint8_t* const end = buffer_ + count_;
    std::memcpy(end, bytes, static_cast<size_t>(stored));
    if (observer_.MonitorVisible()) {
        const QString line = HexText(end, stored);
        if (!line.isEmpty()) observer_.MonitorAdd(line);
    }
    count_ += stored;
    return stored;
}

QString ReceivedLogLine(const uint8_t* bytes, int count) {
    QString line =
        QStringLiteral("UART RECEIVE[") + QString::number(count) + QStringLiteral(" Bytes]: ");
    // A count of 0 leaves the prefix alone, and bytes is not read.
    if (count > 0) {
        line += HexText(bytes, std::min<int>(count, 16));
        if (count >= 16) line += QStringLiteral(" ...");
    }
    return line;
}

// WaitForReply passes the count its deciding poll saw, which may be below count_.
void TReceiveAccumulator::LogReceived(int16_t count) {
    observer_.CommandLogAdd(ReceivedLogLine(buffer_, count));
}

}  // namespace Vc0706
