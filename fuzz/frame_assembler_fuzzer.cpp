// Received bytes in any split, with silences and expiry calls between them,
// through the simulator's frame assembler. The input is a frame timeout and a
// list of operations (see the loop below). Checks, besides crashes: the frames
// and discarded runs, with their times, are those of a plain reading of the
// whole byte stream cut where an expiry took effect; the same bytes fed one at
// a time give the same; the expiry deadline is there exactly while something
// is pending, a timeout after the last byte.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sim/frame_assembler.h"

namespace {

using fuzzsupport::Check;
using TInput = fuzzsupport::TFuzzInput;

using sim::TFrameAssembler;
using sim::TReceivedFrame;
using TClock = TFrameAssembler::TClock;

constexpr uint8_t FrameStart = 0x56;
constexpr size_t HeaderSize = 4;

// One received byte and the time of the piece it came in.
struct TTimedByte {
    uint8_t Value;
    TClock::time_point At;
};

// What a plain reading of a run of bytes between two expiries gives: the
// frames, and in order the garbage runs and the incomplete frame at its end.
// `closed`: the run ended with an expiry, so what is left over is discarded.
// Returns whether something is left over.
bool ReadRun(const std::vector<TTimedByte>& run, bool closed, TFrameAssembler::TOutput& out) {
    auto piece = [&](size_t from, size_t to) {
        TReceivedFrame frame;
        frame.At = run[from].At;
        for (size_t i = from; i < to; ++i) frame.Bytes.push_back(run[i].Value);
        return frame;
    };
    size_t p = 0;
    while (p < run.size()) {
        if (run[p].Value != FrameStart) {
            size_t q = p;
            while (q < run.size() && run[q].Value != FrameStart) ++q;
            if (q == run.size() && !closed) return true;
            out.Discarded.push_back(piece(p, q));
            p = q;
            continue;
        }
        if (run.size() - p >= HeaderSize && run.size() - p >= HeaderSize + run[p + 3].Value) {
            const size_t end = p + HeaderSize + run[p + 3].Value;
            out.Frames.push_back(piece(p, end));
            p = end;
            continue;
        }
        if (!closed) return true;
        out.Discarded.push_back(piece(p, run.size()));
        p = run.size();
    }
    return false;
}

bool SameFrames(const std::vector<TReceivedFrame>& a, const std::vector<TReceivedFrame>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TReceivedFrame& x, const TReceivedFrame& y) {
                          return x.At == y.At && x.Bytes == y.Bytes;
                      });
}

bool SameOutput(const TFrameAssembler::TOutput& a, const TFrameAssembler::TOutput& b) {
    return SameFrames(a.Frames, b.Frames) && SameFrames(a.Discarded, b.Discarded);
}

// The assembler under test, a second one fed byte by byte, and the reading
// of the stream so far.
class TRun {
  public:
    explicit TRun(std::chrono::milliseconds timeout)
        : timeout_(timeout), whole_(timeout), single_(timeout) {}

    void Feed(const std::vector<uint8_t>& bytes, TClock::time_point at) {
        whole_.Feed(bytes.data(), bytes.size(), at, wholeOut_);
        for (uint8_t b : bytes) single_.Feed(&b, 1, at, singleOut_);
        if (bytes.empty()) return;
        lastByteAt_ = at;
        for (uint8_t b : bytes) run_.push_back({b, at});
    }

    void Expire(TClock::time_point now) {
        whole_.Expire(now, wholeOut_);
        single_.Expire(now, singleOut_);
        // Cutting a run with nothing left over changes nothing, so the cut
        // needs only the silence.
        if (lastByteAt_ && now - *lastByteAt_ >= timeout_) {
            ReadRun(run_, true, expected_);
            run_.clear();
        }
    }

    void CheckDeadline() const {
        TFrameAssembler::TOutput ignored;
        const bool pending = ReadRun(run_, false, ignored);
        const std::optional<TClock::time_point> deadline = whole_.ExpiryDeadline();
        Check(deadline.has_value() == pending);
        if (pending) Check(*deadline == *lastByteAt_ + timeout_);
        Check(single_.ExpiryDeadline() == deadline);
    }

    // Ends the stream with an expiry and compares everything.
    void Finish(TClock::time_point now) {
        const TClock::time_point end =
            std::max(now, lastByteAt_.value_or(now) + std::chrono::milliseconds(timeout_));
        Expire(end);
        Check(!whole_.ExpiryDeadline() && !single_.ExpiryDeadline());
        Check(SameOutput(wholeOut_, expected_));
        Check(SameOutput(singleOut_, expected_));
    }

  private:
    std::chrono::milliseconds timeout_;
    TFrameAssembler whole_;
    TFrameAssembler single_;
    TFrameAssembler::TOutput wholeOut_;
    TFrameAssembler::TOutput singleOut_;
    TFrameAssembler::TOutput expected_;
    std::vector<TTimedByte> run_;  // since the last expiry that took effect
    std::optional<TClock::time_point> lastByteAt_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    TInput input(data, size);
    const std::chrono::milliseconds timeout(1 + input.Byte() % 64);
    TRun run(timeout);
    TClock::time_point now = TClock::time_point() + std::chrono::hours(1);
    while (!input.AtEnd()) {
        switch (input.Byte() % 4) {
            case 0:
            case 1: {
                // A piece of up to 31 bytes, after a silence of up to 255 ms.
                now += std::chrono::milliseconds(input.Byte());
                const size_t length = input.Byte() % 32;
                run.Feed(input.Bytes(length), now);
                break;
            }
            case 2:
                now += std::chrono::milliseconds(input.Byte());
                run.Expire(now);
                break;
            case 3:
                run.CheckDeadline();
                break;
        }
    }
    run.Finish(now);
    return 0;
}
