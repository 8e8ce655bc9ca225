// Packages of any size and content through the receive poll's accumulator
// step, with ClearReceived calls and the monitor shown and hidden in between.
// The input is a list of operations (see RunOperation). Checks, besides the
// address sanitizer's watch on the accumulator's end: the count stays in
// 0..2064, a package stores exactly what fits in the space left, the stored
// bytes are the package's, no other byte of the accumulator changes, and a
// shown monitor gets one line per stored package, the stored bytes in hex.

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/hex_text.h"
#include "camera/receive_accumulator.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/common/monitor_host.h"

namespace {

using fuzzsupport::Check;
using TInput = fuzzsupport::TFuzzInput;

using testsupport::TMonitorHost;

// The next bytes of the input as a package's content; a package longer than
// what is left repeats those bytes (or counts up when none are left).
std::vector<uint8_t> Content(TInput& input, int length) {
    std::vector<uint8_t> bytes = input.Bytes(static_cast<size_t>(length));
    const size_t own = bytes.size();
    bytes.resize(static_cast<size_t>(length));
    for (size_t i = own; i < bytes.size(); ++i)
        bytes[i] = own > 0 ? bytes[i % own] : static_cast<uint8_t>(i);
    return bytes;
}

// Lengths reach past the accumulator (2064) and past the component's package
// size (4096).
constexpr int LongestPackage = 4400;

// What the accumulator must hold: the bytes and the count.
struct TModel {
    std::array<uint8_t, Vc0706::ReceiveBufferSize> Bytes{};
    int Count = 0;
};

using Vc0706::TReceiveAccumulator;

void CheckAccumulator(const TReceiveAccumulator& accumulator, const TModel& model) {
    const int32_t count = accumulator.ReceivedCount();
    Check(count >= 0 && count <= Vc0706::ReceiveBufferSize);
    Check(count == model.Count);
    Check(std::memcmp(accumulator.ReceiveBuffer(), model.Bytes.data(), model.Bytes.size()) == 0);
}

void Append(TReceiveAccumulator& accumulator, const uint8_t* bytes, int length, TModel& model,
            TMonitorHost& host) {
    const size_t linesBefore = host.Lines.size();
    const int stored = accumulator.AppendPackage(bytes, length);

    const int expected =
        length <= 0 ? 0 : std::min(length, Vc0706::ReceiveBufferSize - model.Count);
    Check(stored == expected);
    if (expected > 0) std::copy_n(bytes, expected, model.Bytes.begin() + model.Count);
    model.Count += expected;
    CheckAccumulator(accumulator, model);

    if (host.Visible && expected > 0) {
        Check(host.Lines.size() == linesBefore + 1);
        Check(host.Lines.back() == Vc0706::HexText(bytes, expected));
    } else {
        Check(host.Lines.size() == linesBefore);
    }
}

void RunOperation(TInput& input, TReceiveAccumulator& accumulator, TModel& model,
                  TMonitorHost& host) {
    switch (input.Byte() % 8) {
        case 0:
        case 1:
        case 2:
        case 3: {
            // A package in a buffer of exactly its length, so that reading
            // past it is caught as well.
            const int length = input.Word() % (LongestPackage + 1);
            const std::vector<uint8_t> package = Content(input, length);
            Append(accumulator, package.data(), length, model, host);
            break;
        }
        case 4: {
            // A short package, the common case near the accumulator's end.
            const int length = input.Byte() % 16;
            const std::vector<uint8_t> package = Content(input, length);
            Append(accumulator, package.data(), length, model, host);
            break;
        }
        case 5:
            accumulator.ClearReceived();
            model.Count = 0;  // the bytes stay where they are
            CheckAccumulator(accumulator, model);
            break;
        case 6:
            host.Visible = !host.Visible;
            break;
        case 7: {
            // A length that no package has: nothing may be stored.
            const uint8_t bytes[4] = {0x76, 0x00, 0x32, 0x00};
            Append(accumulator, bytes, -1 - input.Word(), model, host);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    static TMonitorHost host;
    // The accumulator lives on between inputs, as it does between commands.
    static TReceiveAccumulator accumulator(host);
    host.Visible = false;
    host.Lines.clear();

    accumulator.ClearReceived();
    TModel model;
    std::copy_n(accumulator.ReceiveBuffer(), model.Bytes.size(), model.Bytes.begin());

    TInput input(data, size);
    while (!input.AtEnd()) RunOperation(input, accumulator, model, host);
    return 0;
}
