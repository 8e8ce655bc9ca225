#pragma once
// One piece of what the simulator sends: a run of bytes that goes out without
// a break, and the silence that comes before it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

struct TOutSegment {
    std::vector<uint8_t> Bytes;
    // Silence between the previous segment's last byte on the line and this one's first.
    std::chrono::nanoseconds GapBefore{0};
    // Earliest start (replies: the arrival of the command plus any delay).
    std::optional<std::chrono::steady_clock::time_point> NotBefore;
    bool ImageData = false;  // data of a frame-buffer read
    int NewBaudAfter = -1;   // >= 0: pacing changes to this once the segment is out
    // With NewBaudAfter: the rate the bits then really go at (a divider's); 0: NewBaudAfter.
    double NewActualBaudAfter = 0;
    bool EndsBoot = false;  // the end of a boot text: frames are answered again once it is out
    bool HangUpAfter = false;
};

using TOutSegments = std::vector<TOutSegment>;

}  // namespace sim
