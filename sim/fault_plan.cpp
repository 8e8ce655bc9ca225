#include "sim/fault_plan.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint8_t kWrongByte0 = 0x77;

// Moves the flags of a segment that is dropped onto the one that stays.
void InheritFlags(OutSegment& keep, const OutSegment& dropped) {
    if (dropped.newBaudAfter >= 0) keep.newBaudAfter = dropped.newBaudAfter;
    keep.hangUpAfter = keep.hangUpAfter || dropped.hangUpAfter;
}

}  // namespace

FaultPlan::Rule FaultPlan::MakeRule(int code, int times, int a, int b, std::vector<uint8_t> bytes) {
    Rule r;
    r.code = code;
    r.times = times;
    r.a = a;
    r.b = b;
    r.bytes = std::move(bytes);
    return r;
}

size_t TotalBytes(const OutSegments& reply) {
    size_t n = 0;
    for (const OutSegment& s : reply) n += s.bytes.size();
    return n;
}

void CutAfter(OutSegments& reply, size_t bytes) {
    size_t seen = 0;
    for (size_t i = 0; i < reply.size(); ++i) {
        OutSegment& s = reply[i];
        if (seen + s.bytes.size() >= bytes) {
            s.bytes.resize(bytes - seen);
            for (size_t j = i + 1; j < reply.size(); ++j) InheritFlags(s, reply[j]);
            reply.resize(i + 1);
            return;
        }
        seen += s.bytes.size();
    }
}

void SplitAt(OutSegments& reply, size_t atByte, std::chrono::nanoseconds silence) {
    size_t seen = 0;
    for (size_t i = 0; i < reply.size(); ++i) {
        OutSegment& s = reply[i];
        if (atByte > seen && atByte < seen + s.bytes.size()) {
            OutSegment tail = s;
            const auto cut = static_cast<std::ptrdiff_t>(atByte - seen);
            tail.bytes.assign(s.bytes.begin() + cut, s.bytes.end());
            tail.gapBefore = silence;
            tail.notBefore.reset();
            s.bytes.resize(static_cast<size_t>(cut));
            s.newBaudAfter = -1;
            s.hangUpAfter = false;
            reply.insert(reply.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return;
        }
        if (atByte == seen + s.bytes.size() && i + 1 < reply.size()) {
            reply[i + 1].gapBefore += silence;  // between two segments already
            return;
        }
        seen += s.bytes.size();
    }
}

const FaultPlan::Rule* FaultPlan::Take(std::vector<Rule>& rules, int code, Rule& copy) {
    for (auto it = rules.begin(); it != rules.end(); ++it) {
        if (it->code != kEveryCode && it->code != code) continue;
        copy = *it;
        if (it->times > 0 && --it->times == 0) rules.erase(it);
        return &copy;
    }
    return nullptr;
}

void FaultPlan::Remove(std::vector<Rule>& rules, int code) {
    std::erase_if(rules, [code](const Rule& r) { return r.code == code; });
}

void FaultPlan::AddNoReply(int code, int times) {
    if (times != 0) noReply_.push_back(MakeRule(code, times));
}
void FaultPlan::AddCut(int code, int bytes, int times) {
    if (times != 0 && bytes >= 0) cut_.push_back(MakeRule(code, times, bytes));
}
void FaultPlan::SetWrongByte0(int code, bool on, int times) {
    Remove(wrongByte0_, code);
    if (on && times != 0) wrongByte0_.push_back(MakeRule(code, times));
}
void FaultPlan::SetWrongEcho(int code, bool on, int times) {
    Remove(wrongEcho_, code);
    if (on && times != 0) wrongEcho_.push_back(MakeRule(code, times));
}
void FaultPlan::AddSplit(int code, int atByte, int silenceMs, int times) {
    if (times != 0 && atByte > 0 && silenceMs >= 0)
        split_.push_back(MakeRule(code, times, atByte, silenceMs));
}
void FaultPlan::AddExtra(int code, std::vector<uint8_t> extra, int times) {
    if (times != 0 && !extra.empty())
        extra_.push_back(MakeRule(code, times, 0, 0, std::move(extra)));
}
void FaultPlan::AddDelay(int code, int ms, int times) {
    if (times != 0 && ms > 0) delay_.push_back(MakeRule(code, times, ms));
}

FaultPlan::FrameVerdict FaultPlan::OnFrame(int code) {
    FrameVerdict v;
    if (hangUpFrames_ > 0 && --hangUpFrames_ == 0) {
        v.hangUpAfterReply = true;
        hangUpFrames_ = -1;
    }
    if (answerBudget_ == 0) {
        v.ignore = true;
        return v;
    }
    if (answerBudget_ > 0) --answerBudget_;
    Rule r;
    if (Take(noReply_, code, r)) v.ignore = true;
    return v;
}

bool FaultPlan::TakeNoReply(int code) {
    Rule r;
    return Take(noReply_, code, r) != nullptr;
}

std::chrono::milliseconds FaultPlan::Apply(int code, OutSegments& reply) {
    Rule r;
    if (reply.empty()) return {};
    if (Take(wrongByte0_, code, r) && !reply.front().bytes.empty())
        reply.front().bytes[0] = kWrongByte0;
    if (Take(wrongEcho_, code, r) && reply.front().bytes.size() > 2) reply.front().bytes[2] ^= 0xFF;
    LimitDownload(reply);
    if (Take(cut_, code, r)) CutAfter(reply, static_cast<size_t>(r.a));
    if (Take(extra_, code, r))
        reply.back().bytes.insert(reply.back().bytes.end(), r.bytes.begin(), r.bytes.end());
    if (Take(split_, code, r))
        SplitAt(reply, static_cast<size_t>(r.a), std::chrono::milliseconds(r.b));
    if (Take(delay_, code, r)) return std::chrono::milliseconds(r.a);
    return {};
}

void FaultPlan::LimitDownload(OutSegments& reply) {
    if (downloadBudget_ < 0) return;
    size_t seen = 0;
    for (const OutSegment& s : reply) {
        if (s.imageData) {
            if (s.bytes.size() >= static_cast<size_t>(downloadBudget_)) {
                CutAfter(reply, seen + static_cast<size_t>(downloadBudget_));
                reply.back().hangUpAfter = true;
                downloadBudget_ = -1;
                return;
            }
            downloadBudget_ -= static_cast<int>(s.bytes.size());
        }
        seen += s.bytes.size();
    }
}

}  // namespace sim
