// The receive poll's step for one package, fed directly: what fits in the
// space left is stored behind the bytes already counted, no other byte of the
// accumulator changes, and a shown monitor gets one line per stored package.
// A recording observer is the monitor.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "camera/receive_accumulator.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "tests/support/recording_observer.h"

namespace {

using testsupport::PrintTo;

using testsupport::Hex;

constexpr uint8_t Untouched = 0xEE;

struct AppendCase {
    const char* Name;
    int CountBefore;
    int Length;
    int Stored;  // what the accumulator takes of the package
};

class AppendPackageTest : public ::testing::TestWithParam<AppendCase> {
  protected:
    void SetUp() override {
        // Every byte Untouched, and CountBefore of them counted; the monitor
        // hidden meanwhile.
        const std::vector<uint8_t> filler(Vc0706::ReceiveBufferSize, Untouched);
        accumulator_.AppendPackage(filler.data(), Vc0706::ReceiveBufferSize);
        accumulator_.ClearReceived();
        accumulator_.AppendPackage(filler.data(), GetParam().CountBefore);
        ASSERT_EQ(accumulator_.ReceivedCount(), GetParam().CountBefore);
        // Bytes no accumulator holds as they are, none equal to Untouched.
        package_.resize(static_cast<size_t>(std::max(0, GetParam().Length)));
        for (size_t i = 0; i < package_.size(); ++i)
            package_[i] = static_cast<uint8_t>(i % 200 + 1);
    }

    int Append() { return accumulator_.AppendPackage(package_.data(), GetParam().Length); }

    testsupport::TRecordingObserver observer_;
    Vc0706::TReceiveAccumulator accumulator_{observer_};
    std::vector<uint8_t> package_;
};

TEST_P(AppendPackageTest, StoresWhatFitsBehindTheCountedBytesAndNothingElse) {
    const AppendCase c = GetParam();
    EXPECT_EQ(Append(), c.Stored);
    EXPECT_EQ(accumulator_.ReceivedCount(), c.CountBefore + c.Stored);

    const uint8_t* buffer = accumulator_.ReceiveBuffer();
    for (int i = 0; i < Vc0706::ReceiveBufferSize; ++i) {
        const bool stored = i >= c.CountBefore && i < c.CountBefore + c.Stored;
        const uint8_t expected =
            stored ? package_[static_cast<size_t>(i - c.CountBefore)] : Untouched;
        ASSERT_EQ(buffer[i], expected) << "at index " << i;
    }
    EXPECT_TRUE(observer_.Monitor.isEmpty()) << "the monitor is hidden";
}

TEST_P(AppendPackageTest, AShownMonitorGetsTheStoredBytesAsOneLine) {
    const AppendCase c = GetParam();
    observer_.MonitorShown = true;
    EXPECT_EQ(Append(), c.Stored);

    const QStringList lines = observer_.Monitor;
    if (c.Stored == 0) {
        EXPECT_TRUE(lines.isEmpty());
    } else {
        const std::vector<uint8_t> stored(package_.begin(), package_.begin() + c.Stored);
        EXPECT_EQ(lines, QStringList{Hex(stored)});
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, AppendPackageTest,
                         ::testing::Values(AppendCase{"reply into the empty accumulator", 0, 5, 5},
                                           AppendCase{"behind counted bytes", 100, 9, 9},
                                           AppendCase{"exactly the space left", 2000, 64, 64},
                                           AppendCase{"longer than the space left", 2000, 100, 64},
                                           AppendCase{"one byte of space", 2063, 10, 1},
                                           AppendCase{"whole package size", 0, 4096, 2064},
                                           AppendCase{"full accumulator", 2064, 3, 0},
                                           AppendCase{"empty package", 10, 0, 0},
                                           AppendCase{"negative length", 10, -1, 0}),
                         [](const ::testing::TestParamInfo<AppendCase>& info) {
                             std::string name = info.param.Name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
