// The receive poll's step for one package, fed directly: what fits in the
// space left is stored behind the bytes already counted, no other byte of the
// accumulator changes, and a shown monitor gets one line per stored package.
// The real main window and monitor window are the host.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "camera/receive_link.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace {

using testsupport::PrintTo;

using testsupport::Hex;
using testsupport::Lines;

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
        form1_ = std::make_unique<TForm1>();
        form2_ = std::make_unique<TForm2>(*form1_->QzComm1);
        form1_->SetMonitorWindow(form2_.get());
        std::fill(std::begin(Vc0706::ReceiveBuffer), std::end(Vc0706::ReceiveBuffer), Untouched);
        Vc0706::ReceivedCount = GetParam().CountBefore;
        // Bytes no accumulator holds as they are, none equal to Untouched.
        package_.resize(static_cast<size_t>(std::max(0, GetParam().Length)));
        for (size_t i = 0; i < package_.size(); ++i)
            package_[i] = static_cast<uint8_t>(i % 200 + 1);
    }
    void TearDown() override {
        form1_->SetMonitorWindow(nullptr);
        form2_.reset();
        form1_.reset();
        Vc0706::ClearReceived();
    }

    int Append() { return Vc0706::AppendPackage(package_.data(), GetParam().Length); }

    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::vector<uint8_t> package_;
};

TEST_P(AppendPackageTest, StoresWhatFitsBehindTheCountedBytesAndNothingElse) {
    const AppendCase c = GetParam();
    EXPECT_EQ(Append(), c.Stored);
    EXPECT_EQ(Vc0706::ReceivedCount, c.CountBefore + c.Stored);

    const uint8_t* buffer = Vc0706::ReceiveBuffer;
    for (int i = 0; i < Vc0706::ReceiveBufferSize; ++i) {
        const bool stored = i >= c.CountBefore && i < c.CountBefore + c.Stored;
        const uint8_t expected =
            stored ? package_[static_cast<size_t>(i - c.CountBefore)] : Untouched;
        ASSERT_EQ(buffer[i], expected) << "at index " << i;
    }
    EXPECT_TRUE(Lines(form2_->Memo1).isEmpty()) << "the monitor is hidden";
}

TEST_P(AppendPackageTest, AShownMonitorGetsTheStoredBytesAsOneLine) {
    const AppendCase c = GetParam();
    form2_->show();
    EXPECT_EQ(Append(), c.Stored);

    const QStringList lines = Lines(form2_->Memo1);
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
