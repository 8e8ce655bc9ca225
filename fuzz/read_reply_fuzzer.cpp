// The chunk reader's view of the reply stream: the bytes that reach the
// receive accumulator while one chunk is read, in packages of any split, with
// noise, late and repeated replies to the read, replies cut short, the reset
// acknowledgement and the boot text. The reader here makes the decisions of
// camera/chunk_reader.cpp on the same pure scan (camera/read_reply_scan.h):
// after each package it scans the bytes; a clear is its settling of the line,
// which lasts until the line is quiet: it drops the bytes received and then
// all that is still on the line, in packages, each scanned before it goes.
//
// The property checked: a chunk is taken only with the true data of the
// address asked for. Once the camera restarts, its replies carry another
// frame's data, so a chunk taken after a restart sign has come is wrong too.
// A read's reply carries no address and no check sum, so some bytes would be a
// reply to any reader: noise here never holds the reply mark 76 and never
// follows a reply cut short (it could pad the cut reply to its length), and a
// reply is cut short only behind its header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "camera/protocol.h"
#include "camera/read_reply_scan.h"
#include "camera/receive_accumulator.h"
#include "fuzz/fuzz_input.h"

namespace {

using fuzzsupport::Check;
using TInput = fuzzsupport::TFuzzInput;

using Vc0706::ReceiveBufferSize;
namespace Protocol = Vc0706::Protocol;

constexpr std::string_view BootText =
    "VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n525\r\nInit end\r\n";
constexpr uint8_t ResetAck[] = {0x76, 0x00, 0x26, 0x00, 0x00};
// The serial number of the module the reader talks to (the factory's).
constexpr uint8_t Serial = Protocol::FactorySerialNumber;

// The line as it reaches the reader: bytes waiting to be delivered in packages.
struct TLine {
    std::vector<uint8_t> Pending;
    void Add(const uint8_t* bytes, size_t n) { Pending.insert(Pending.end(), bytes, bytes + n); }
    void Add(std::string_view text) {
        Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
};

class TReader {
  public:
    TReader(uint32_t count, std::vector<uint8_t> truth) : count_(count), truth_(std::move(truth)) {}

    bool Done() const { return done_; }

    // The next n bytes of the line as one package into the accumulator, then
    // the reader's look at them. A package that does not fit ends the
    // listening: the reader settles the line (its bytes are never lost unseen).
    void Deliver(TLine& line, size_t n) {
        n = std::min(n, line.Pending.size());
        if (done_ || n == 0) return;
        if (received_ + static_cast<int>(n) > ReceiveBufferSize) {
            Settle(line, n);
            return;
        }
        Take(line, n);
        Look();
    }

    // The settling: the bytes received are dropped, then what is still on the
    // line, in packages of step bytes, each scanned before it goes.
    void Settle(TLine& line, size_t step) {
        Drop();
        while (!done_ && !line.Pending.empty()) {
            Take(line, std::min(step, line.Pending.size()));
            Drop();
        }
    }

    // Scans the received bytes and drops them.
    void Drop() {
        const Vc0706::TReadReplyScan scan =
            Vc0706::ScanReadReply(buffer_, received_, count_, Serial);
        if (scan.RestartAt >= 0 || carry_.SignAcross(buffer_, received_, Serial)) {
            done_ = true;  // abandoned: the camera restarted
            return;
        }
        carry_.Cleared(buffer_, received_, scan.DataEnd);
        received_ = 0;
    }

  private:
    void Take(TLine& line, size_t n) {
        std::memcpy(buffer_ + received_, line.Pending.data(), n);
        received_ += static_cast<int>(n);
        line.Pending.erase(line.Pending.begin(), line.Pending.begin() + static_cast<long>(n));
    }

    void Look() {
        const Vc0706::TReadReplyScan scan =
            Vc0706::ScanReadReply(buffer_, received_, count_, Serial);
        if (scan.RestartAt >= 0 || carry_.SignAcross(buffer_, received_, Serial)) {
            done_ = true;
            return;
        }
        if (scan.WholeAt < 0) return;
        // Taken: the data must be the chunk's own.
        const int at = scan.WholeAt + Protocol::ReplyHeaderSize;
        Check(at + static_cast<int>(count_) <= received_);
        Check(std::memcmp(buffer_ + at, truth_.data(), count_) == 0);
        done_ = true;
    }

    uint32_t count_;
    std::vector<uint8_t> truth_;
    uint8_t buffer_[ReceiveBufferSize]{};
    int received_ = 0;
    Vc0706::TRestartCarry carry_;
    bool done_ = false;
};

std::vector<uint8_t> Reply(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> reply = {0x76, 0x00, Protocol::CmdReadFrame, 0x00, 0x00};
    reply.insert(reply.end(), data.begin(), data.end());
    reply.insert(reply.end(), {0x76, 0x00, Protocol::CmdReadFrame, 0x00, 0x00});
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16 * 1024) return 0;
    TInput input(data, size);
    // The chunk: 1 to 2048 bytes, its data from a pattern in the input, so
    // that the data may hold marks of its own.
    const uint32_t count = 1 + input.Word() % Protocol::ChunkSize;
    const size_t patternLength = 1 + input.Byte() % 32;
    std::vector<uint8_t> pattern(patternLength);
    for (uint8_t& b : pattern) b = input.Byte();
    std::vector<uint8_t> truth(count);
    for (uint32_t i = 0; i < count; ++i)
        truth[i] = static_cast<uint8_t>(pattern[i % patternLength] + i / patternLength);
    // After a restart the frame is another one: every byte differs.
    std::vector<uint8_t> restarted = truth;
    for (uint8_t& b : restarted) b ^= 0x5A;

    TReader reader(count, truth);
    TLine line;
    bool restart = false;
    bool afterCut = false;
    while (!input.AtEnd() && !reader.Done()) {
        const uint8_t operation = input.Byte() % 8;
        const bool cut = operation == 1;
        switch (operation) {
            case 0:  // a whole reply, to the request or a late or repeated one
                line.Add(Reply(restart ? restarted : truth).data(), count + 10);
                break;
            case 1: {  // a reply cut short behind its header
                const std::vector<uint8_t> reply = Reply(restart ? restarted : truth);
                line.Add(reply.data(), 5 + input.Word() % (reply.size() - 5));
                break;
            }
            case 2: {  // noise
                if (afterCut) break;
                const int n = 1 + input.Byte() % 8;
                for (int i = 0; i < n; ++i) {
                    uint8_t b = input.Byte();
                    if (b == Protocol::ReplyMark) b ^= 1;
                    line.Add(&b, 1);
                }
                break;
            }
            case 3:  // a reset: its acknowledgement, then the boot text
                line.Add(ResetAck, sizeof ResetAck);
                [[fallthrough]];
            case 4:  // a power glitch: the boot text alone
                line.Add(BootText);
                restart = true;
                break;
            case 5:
            case 6:  // a package of what is on the line
                reader.Deliver(line, 1 + input.Word() % ReceiveBufferSize);
                break;
            case 7:  // the reader settles the line
                reader.Settle(line, 1 + input.Byte() % 64);
                break;
        }
        // Packages and clears leave the line as it was, and so does noise
        // left out behind a cut reply.
        if (operation <= 4 && operation != 2) afterCut = cut;
    }
    // The rest of the line, in packages as large as fit.
    while (!line.Pending.empty() && !reader.Done()) reader.Deliver(line, ReceiveBufferSize);
    return 0;
}
