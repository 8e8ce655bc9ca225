// Replies that come after their wait has given up, from vc0706-sim run as a
// program: a frame-buffer read's reply carries no address, so a late one must
// never be written as the chunk of a later request. Every capture either
// holds the served picture byte for byte or is abandoned and leaves no file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <string>

#include "tests/faults/capture_checker.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/frame_texts.h"
#include "tests/support/named_case.h"
#include "tests/support/start_directory.h"
#include "tests/support/tool_windows.h"
#include "ui/main_window.h"

namespace faulttest {
namespace {

using testsupport::PrintTo;

struct TLateCase {
    std::string Name;
    QStringList Faults;  // vc0706-sim options
    // Delays the tool waits out (up to 5 s from the request) must complete;
    // with noise or extra bytes on top, a capture may also be abandoned.
    bool MustComplete;
};

// Three whole chunks and a partial one.
constexpr size_t PictureLength = 3 * 2048 + 356;
constexpr int Captures = 2;

class LateReplyTest : public ::testing::TestWithParam<TLateCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startDir_.Enter());
        picture_ = testsupport::DistinctBytes(PictureLength, 21);
        ASSERT_TRUE(served_.isValid());
        QFile ref(served_.filePath(QStringLiteral("ref.jpg")));
        ASSERT_TRUE(ref.open(QIODevice::WriteOnly));
        ref.write(reinterpret_cast<const char*>(picture_.data()),
                  static_cast<qint64>(picture_.size()));
        ref.close();
        QStringList arguments{QStringLiteral("--image"), ref.fileName()};
        arguments += GetParam().Faults;
        ASSERT_TRUE(sim_.Start(arguments)) << sim_.Output().toStdString();
        ASSERT_TRUE(windows_.OpenPort(sim_.Device()));
    }

    testsupport::TStartDirectory startDir_;
    QTemporaryDir served_;
    std::vector<uint8_t> picture_;
    testsupport::TSimProgram sim_;
    testsupport::TToolWindows windows_;
};

TEST_P(LateReplyTest, EveryCaptureIsWholeOrAbandoned) {
    const TLateCase& c = GetParam();
    TCaptureChecker checker(
        windows_.Form1().Memo2, [this] { return picture_; }, startDir_.ImagePath());
    for (int i = 0; i < Captures; ++i) {
        windows_.Form1().BitBtn9->click();
        checker.Finish();
    }

    std::printf("[ captures ] started %d, completed %d, abandoned %d\n", checker.Started(),
                checker.Completed(), checker.Abandoned());
    EXPECT_TRUE(checker.Mismatches().isEmpty())
        << checker.Mismatches().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(checker.Completed() + checker.Abandoned(), checker.Started());
    if (c.MustComplete) {
        EXPECT_EQ(checker.Completed(), Captures);
    }
    if (checker.Completed() == 0) {
        EXPECT_FALSE(startDir_.ImageFileExists());
    }
    const QStringList left = QDir().entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty() || left == QStringList{"rimage.jpg"})
        << "left in the start directory: " << left.join(QLatin1Char(' ')).toStdString();
}

QStringList Delay(int ms, bool oneRead) {
    return {QStringLiteral("--reply-delay"),
            QStringLiteral("32:%1%2").arg(ms).arg(oneRead ? QStringLiteral("@1") : QString())};
}

INSTANTIATE_TEST_SUITE_P(
    Delays, LateReplyTest,
    ::testing::Values(
        TLateCase{"Every300", Delay(300, false), true},
        TLateCase{"Every1100", Delay(1100, false), true},
        TLateCase{"Every1500", Delay(1500, false), true},
        TLateCase{"Every2500", Delay(2500, false), true},
        TLateCase{"One300", Delay(300, true), true}, TLateCase{"One1100", Delay(1100, true), true},
        TLateCase{"One1500", Delay(1500, true), true},
        TLateCase{"One2500", Delay(2500, true), true},
        // A reply that has begun when the wait ends, and one at the bound.
        TLateCase{"Every950", Delay(950, false), true},
        TLateCase{"One3000", Delay(3000, true), true},
        TLateCase{"Every1500WithNoise",
                  Delay(1500, false) + QStringList{"--noise", "150", "--seed", "7"}, false},
        // Extra bytes that look like the start of another reply.
        TLateCase{"Every1100WithExtraBytes",
                  Delay(1100, false) + QStringList{"--extra-bytes", "32:76003200"}, false},
        // The first reply split by a long silence: its rest comes late.
        TLateCase{"OneSplitReply", {"--split-reply", "32:1000:2500@1"}, false}),
    [](const ::testing::TestParamInfo<TLateCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace faulttest
