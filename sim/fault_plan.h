#pragma once
// The faults the simulated camera has been told to show, and how they bend a
// reply or the handling of a frame. Not thread-safe: the owner locks.

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/out_segment.h"

namespace sim {

class FaultPlan {
  public:
    static constexpr int kEveryCode = -1;
    static constexpr int kForever = -1;

    void AddNoReply(int code, int times);
    void AddCut(int code, int bytes, int times);
    void SetWrongByte0(int code, bool on, int times);
    void SetWrongEcho(int code, bool on, int times);
    void AddSplit(int code, int atByte, int silenceMs, int times);
    void AddExtra(int code, std::vector<uint8_t> extra, int times);
    void AddDelay(int code, int ms, int times);
    void SetStopAnsweringAfter(int frames) { answerBudget_ = frames; }
    void SetHangUpAfterFrames(int frames) { hangUpFrames_ = frames; }
    void SetHangUpAfterDownloadBytes(int bytes) { downloadBudget_ = bytes; }
    void Clear() { *this = FaultPlan{}; }

    struct FrameVerdict {
        bool ignore = false;  // give no reply and do not act on it
        bool hangUpAfterReply = false;
    };
    // Called once for every complete frame, in order.
    FrameVerdict OnFrame(int code);

    // For what the module sends by itself: whether a no-reply fault takes it.
    bool TakeNoReply(int code);

    // Bends the reply to code; returns the delay before it starts.
    std::chrono::milliseconds Apply(int code, OutSegments& reply);

  private:
    struct Rule {
        int code = 0;
        int times = 0;
        int a = 0;
        int b = 0;
        std::vector<uint8_t> bytes;
    };
    static Rule MakeRule(int code, int times, int a = 0, int b = 0,
                         std::vector<uint8_t> bytes = {});
    // The first rule that matches code, used up by one; nullptr when none.
    static const Rule* Take(std::vector<Rule>& rules, int code, Rule& copy);
    static void Remove(std::vector<Rule>& rules, int code);
    void LimitDownload(OutSegments& reply);

    std::vector<Rule> noReply_, cut_, wrongByte0_, wrongEcho_, split_, extra_, delay_;
    int answerBudget_ = -1;
    int hangUpFrames_ = -1;
    int downloadBudget_ = -1;
};

// Reply surgery, also used on its own.
void CutAfter(OutSegments& reply, size_t bytes);
void SplitAt(OutSegments& reply, size_t atByte, std::chrono::nanoseconds silence);
size_t TotalBytes(const OutSegments& reply);

}  // namespace sim
