#pragma once
// A module answers only frames with its own serial number and is silent to
// all others, so a camera whose number was changed looks dead. The sweep
// asks every other number for the version in one burst (a frame a number),
// so that a rate costs one line time of the burst instead of 255 waits.

#include <optional>

namespace Vc0706 {
class TCameraLink;
}

// Frames in a sweep: the 255 numbers other than the one already asked, 4 bytes each.
constexpr int SerialNumberSweepBytes = 255 * 4;
// How long a sweep waits for an answer once its burst is on the line.
constexpr int SerialNumberSweepWaitMs = 150;

// Sends the burst on the link's open port (at baud) and returns the serial
// number of the first version reply that comes back, if any.
std::optional<int> FindOtherSerialNumber(Vc0706::TCameraLink& link, int baud, int skip);
