/*
 * Keeps lists of fault rules and a few countdowns, and applies them to incoming frames and
 * outgoing replies. The Add and Set methods only store; a use is spent when a frame, a reply or a
 * read matches. Apply alters the segments of a reply in a fixed order, and the free functions cut
 * and split while keeping baud changes and hang-ups attached to the bytes that remain. In the rule
 * lists a positive count runs out, while a negative one lasts until the rule is removed or
 * cleared.
 */
#include "sim/fault_plan.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t WrongByte0 = 0x77;

// Moves the flags of a segment that is dropped onto the one that stays.
void InheritFlags(TOutSegment& keep, const TOutSegment& dropped) {
    // A negative value means no change, so it must not overwrite a baud change already inherited;
    // the last real one wins.
    if (dropped.NewBaudAfter >= 0) keep.NewBaudAfter = dropped.NewBaudAfter;
    keep.HangUpAfter = keep.HangUpAfter || dropped.HangUpAfter;
}

}  // namespace

TFaultPlan::TRule TFaultPlan::MakeRule(int code, int times, int a, int b,
                                       std::vector<uint8_t> bytes) {
    TRule r;
    r.Code = code;
    r.Times = times;
    r.A = a;
    r.B = b;
    r.Bytes = std::move(bytes);
    return r;
}

size_t TotalBytes(const TOutSegments& reply) {
    size_t n = 0;
    for (const TOutSegment& s : reply) n += s.Bytes.size();
    return n;
}

void CutAfter(TOutSegments& reply, size_t bytes) {
    size_t seen = 0;
    for (size_t i = 0; i < reply.size(); ++i) {
        TOutSegment& s = reply[i];
        // With segments of 5 and 20 bytes, a cut at 12 keeps 7 bytes of the second and a cut at 5
        // ends with the first. A cut beyond the total changes nothing.
        if (seen + s.Bytes.size() >= bytes) {
            s.Bytes.resize(bytes - seen);
            for (size_t j = i + 1; j < reply.size(); ++j) InheritFlags(s, reply[j]);
            reply.resize(i + 1);
            return;
        }
        seen += s.Bytes.size();
    }
}

void SplitAt(TOutSegments& reply, size_t atByte, std::chrono::nanoseconds silence) {
    size_t seen = 0;
    for (size_t i = 0; i < reply.size(); ++i) {
        TOutSegment& s = reply[i];
        // Segments of 10 and 20 bytes split at 15 become 10, 5 and 15 bytes.
        if (atByte > seen && atByte < seen + s.Bytes.size()) {
            TOutSegment tail = s;
            const auto cut = static_cast<std::ptrdiff_t>(atByte - seen);
            tail.Bytes.assign(s.Bytes.begin() + cut, s.Bytes.end());
            tail.GapBefore = silence;
            tail.NotBefore.reset();
            s.Bytes.resize(static_cast<size_t>(cut));
            // A baud change or hang-up belongs after the last byte, so only the tail keeps it.
            s.NewBaudAfter = -1;
            s.HangUpAfter = false;
            reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
        if (atByte == seen + s.Bytes.size() && i + 1 < reply.size()) {
            reply[i + 1].GapBefore += silence;  // between two segments already
            return;
        }
        seen += s.Bytes.size();
    }
}

// Rules are tried in the order added, so an earlier EveryCode rule is used before a later one for
// the exact code.
const TFaultPlan::TRule* TFaultPlan::Take(std::vector<TRule>& rules, int code, TRule& copy) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->Code != EveryCode && it->Code != code) continue;
        // Copied first, because the erase below destroys the rule.
        copy = *it;
        if (it->Times > 0 && --it->Times == 0) rules.erase(it);
        return &copy;
    }
    return nullptr;
}

void TFaultPlan::Remove(std::vector<TRule>& rules, int code) {
    std::erase_if(rules, [code](const TRule& r) { return r.Code == code; });
}

void TFaultPlan::AddNoReply(int code, int times) {
    // Take never counts down a stored 0, so such a rule would match without end; the other adders
    // refuse it too.
    if (times != 0) noReply_.push_back(MakeRule(code, times));
}
void TFaultPlan::AddCut(int code, int bytes, int times) {
    if (times != 0 && bytes >= 0) cut_.push_back(MakeRule(code, times, bytes));
}
void TFaultPlan::SetWrongByte0(int code, bool on, int times) {
    // Replaces instead of adding up. Only rules stored under this same code go: EveryCode does not
    // clear those for single codes.
    Remove(wrongByte0_, code);
    if (on && times != 0) wrongByte0_.push_back(MakeRule(code, times));
}
void TFaultPlan::SetWrongEcho(int code, bool on, int times) {
    Remove(wrongEcho_, code);
    if (on && times != 0) wrongEcho_.push_back(MakeRule(code, times));
}
void TFaultPlan::AddSplit(int code, int atByte, int silenceMs, int times) {
    if (times != 0 && atByte > 0 && silenceMs >= 0)
        split_.push_back(MakeRule(code, times, atByte, silenceMs));
}
void TFaultPlan::AddExtra(int code, std::vector<uint8_t> extra, int times) {
    if (times != 0 && !extra.empty())
        extra_.push_back(MakeRule(code, times, 0, 0, std::move(extra)));
}
void TFaultPlan::AddDelay(int code, int ms, int times) {
    if (times != 0 && ms > 0) delay_.push_back(MakeRule(code, times, ms));
}

TFaultPlan::TFrameVerdict TFaultPlan::OnFrame(int code) {
    TFrameVerdict v;
    // Counted before the checks below, so ignored frames count too and a verdict can carry both
    // flags.
    if (hangUpFrames_ > 0 && --hangUpFrames_ == 0) {
        v.HangUpAfterReply = true;
        hangUpFrames_ = -1;
    }
    // At 0 the camera stays silent for good and no-reply rules are no longer used up; a negative
    // budget means no limit.
    if (answerBudget_ == 0) {
        v.Ignore = true;
        return v;
    }
    if (answerBudget_ > 0) --answerBudget_;
    TRule r;
    if (Take(noReply_, code, r)) v.Ignore = true;
    return v;
}

bool TFaultPlan::TakeNoReply(int code) {
    TRule r;
    return Take(noReply_, code, r) != nullptr;
}

std::chrono::milliseconds TFaultPlan::Apply(int code, TOutSegments& reply) {
    TRule r;
    // Returns before any Take, so an empty reply uses up no rule.
    if (reply.empty()) return {};
    if (Take(wrongByte0_, code, r) && !reply.front().Bytes.empty())
        reply.front().Bytes[0] = WrongByte0;
    if (Take(wrongEcho_, code, r) && reply.front().Bytes.size() > 2) reply.front().Bytes[2] ^= 0xFF;
    LimitDownload(reply);
    if (Take(cut_, code, r)) CutAfter(reply, static_cast<size_t>(r.A));
    // Added after the cuts, so the extra bytes survive them; the split position below then counts
    // over the final bytes.
    if (Take(extra_, code, r))
        reply.back().Bytes.insert(reply.back().Bytes.end(), r.Bytes.begin(), r.Bytes.end());
    if (Take(split_, code, r))
        SplitAt(reply, static_cast<size_t>(r.A), std::chrono::milliseconds(r.B));
    if (Take(delay_, code, r)) return std::chrono::milliseconds(r.A);
    return {};
}

std::optional<uint64_t> TFaultPlan::TakeAt(TAddressRule& rule, uint64_t address, uint64_t count) {
    if (rule.Address < 0 || rule.Times <= 0) return std::nullopt;
    const auto at = static_cast<uint64_t>(rule.Address);
    // A rule at 1000 hit by a read of 64 bytes at 960 gives 40; a read ending just before 1000
    // misses.
    if (at < address || at >= address + count) return std::nullopt;
    if (--rule.Times == 0) rule.Address = -1;
    return at - address;
}

void TFaultPlan::LimitDownload(TOutSegments& reply) {
    if (downloadBudget_ < 0) return;
    size_t seen = 0;
    for (const TOutSegment& s : reply) {
        if (s.ImageData) {
            // The budget covers image bytes only and runs across replies. With 100 left and 5
            // bytes ahead of the image data, the reply is cut after 105.
            if (s.Bytes.size() >= static_cast<size_t>(downloadBudget_)) {
                CutAfter(reply, seen + static_cast<size_t>(downloadBudget_));
                reply.back().HangUpAfter = true;
                downloadBudget_ = -1;
                return;
            }
            downloadBudget_ -= static_cast<int>(s.Bytes.size());
        }
        seen += s.Bytes.size();
    }
}

}  // namespace sim
