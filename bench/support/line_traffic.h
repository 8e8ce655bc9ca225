#pragma once
// What a capture put on the line, read back from its command log ("SEND CMD:
// ..." and "UART RECEIVE[n Bytes]: ..." lines, as the window's log and the
// command line's --verbose write them), and the times it needs at least: the
// line time of every byte and the protocol floor, which adds the simulated
// camera's pauses and the package closes.

#include <QString>

namespace bench {

struct TLineTraffic {
    long SentBytes = 0;
    long ReceivedBytes = 0;
    int Replies = 0;
    int ReadReplies = 0;  // replies to frame-buffer reads
    int Frames = 0;
};

TLineTraffic TrafficFromLog(const QString& log);

// The line time of every byte sent and received at baud, 8N1.
double LineMs(const TLineTraffic& traffic, int baud);
// The line time plus the simulated camera's two pauses inside every read
// reply and the silence that closes every received package.
double FloorMs(const TLineTraffic& traffic, int baud);

}  // namespace bench
