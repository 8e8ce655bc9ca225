#pragma once
// The faults the simulated camera has been told to show, and how they bend a
// reply or the handling of a frame. Not thread-safe: the owner locks.

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/out_segment.h"

namespace sim {

class TFaultPlan {
  public:
    static constexpr int EveryCode = -1;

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
    void SetRestartAt(int address, bool acknowledged) {
        restart_ = {address, 1};
        restartAcknowledged_ = acknowledged;
    }
    void SetUnfreezeAt(int address, int times) { unfreeze_ = {address, times}; }
    void SetDamageRead(int address, int times) { damage_ = {address, times}; }
    void Clear() { *this = TFaultPlan{}; }

    struct TFrameVerdict {
        bool Ignore = false;  // give no reply and do not act on it
        bool HangUpAfterReply = false;
    };
    // Called once for every complete frame, in order.
    TFrameVerdict OnFrame(int code);

    // For what the module sends by itself: whether a no-reply fault takes it.
    bool TakeNoReply(int code);

    // For a frame-buffer read of count bytes at address: the count of its
    // data bytes sent before the camera restarts, once, when the read reaches
    // the restart address; nothing otherwise.
    std::optional<uint64_t> TakeRestart(uint64_t address, uint64_t count) {
        return TakeAt(restart_, address, count);
    }
    bool RestartAcknowledged() const { return restartAcknowledged_; }
    // Likewise where the frozen frame is overwritten by a new one, and where
    // the data of the reply is damaged; each for as many reads as it was set for.
    std::optional<uint64_t> TakeUnfreeze(uint64_t address, uint64_t count) {
        return TakeAt(unfreeze_, address, count);
    }
    std::optional<uint64_t> TakeDamage(uint64_t address, uint64_t count) {
        return TakeAt(damage_, address, count);
    }

    // Bends the reply to code; returns the delay before it starts.
    std::chrono::milliseconds Apply(int code, TOutSegments& reply);

  private:
    struct TRule {
        int Code = 0;
        int Times = 0;
        int A = 0;
        int B = 0;
        std::vector<uint8_t> Bytes;
    };
    static TRule MakeRule(int code, int times, int a = 0, int b = 0,
                          std::vector<uint8_t> bytes = {});
    // The first rule that matches code, used up by one; nullptr when none.
    static const TRule* Take(std::vector<TRule>& rules, int code, TRule& copy);
    static void Remove(std::vector<TRule>& rules, int code);
    // An address in the frame buffer that reads hit, for a count of reads.
    struct TAddressRule {
        int Address = -1;  // -1: off
        int Times = 0;
    };
    static std::optional<uint64_t> TakeAt(TAddressRule& rule, uint64_t address, uint64_t count);
    void LimitDownload(TOutSegments& reply);

    std::vector<TRule> noReply_, cut_, wrongByte0_, wrongEcho_, split_, extra_, delay_;
    int answerBudget_ = -1;
    int hangUpFrames_ = -1;
    int downloadBudget_ = -1;
    TAddressRule restart_, unfreeze_, damage_;
    bool restartAcknowledged_ = false;
};

// Reply surgery, also used on its own.
void CutAfter(TOutSegments& reply, size_t bytes);
void SplitAt(TOutSegments& reply, size_t atByte, std::chrono::nanoseconds silence);
size_t TotalBytes(const TOutSegments& reply);

}  // namespace sim
