// WaitForReply: its polls and its "UART RECEIVE[" line, with the accumulator
// of a link without a port filled directly and a recording observer as the
// log.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <ostream>
#include <vector>

#include "camera/camera_link.h"
#include "platform/app_services.h"
#include "platform/handler_guard.h"
#include "tests/support/named_case.h"
#include "tests/support/recording_observer.h"

namespace {

using testsupport::PrintTo;

class WaitForReplyTest : public ::testing::Test {
  protected:
    void TearDown() override { platform::SetTickSource(nullptr); }

    // Puts count bytes A0 A1 A2 ... (wrapping) into the accumulator, as the
    // receive poll would.
    void Fill(int count) {
        std::vector<uint8_t> bytes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
        link_.ClearReceived();
        link_.AppendPackage(bytes.data(), count);
    }

    QString LastLogLine() const { return observer_.Log.value(observer_.Log.size() - 1); }

    testsupport::TRecordingObserver observer_;
    Vc0706::TCameraLink link_{observer_};
};

struct LogCase {
    int Count;
    const char* Line;
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.Count << " bytes"; }

class WaitForReplyLogTest : public WaitForReplyTest,
                            public ::testing::WithParamInterface<LogCase> {};

TEST_P(WaitForReplyLogTest, LogsTheCountAndAtMostSixteenBytes) {
    const LogCase c = GetParam();
    Fill(c.Count);
    const int16_t got = link_.WaitForReply(static_cast<uint16_t>(c.Count), 1);
    EXPECT_EQ(got, c.Count);
    ASSERT_EQ(observer_.Log.size(), 1);
    EXPECT_EQ(LastLogLine(), QString::fromUtf8(c.Line));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, WaitForReplyLogTest,
    ::testing::Values(
        LogCase{0, "UART RECEIVE[0 Bytes]: "}, LogCase{1, "UART RECEIVE[1 Bytes]: A0"},
        LogCase{5, "UART RECEIVE[5 Bytes]: A0 A1 A2 A3 A4"},
        LogCase{15, "UART RECEIVE[15 Bytes]: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE"},
        LogCase{16, "UART RECEIVE[16 Bytes]: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ..."},
        LogCase{17, "UART RECEIVE[17 Bytes]: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ..."},
        LogCase{2058,
                "UART RECEIVE[2058 Bytes]: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ..."}));

TEST_F(WaitForReplyTest, NoReplyLogsZeroUntrimmedAfterAllPolls) {
    // Measured by the counter the pauses are counted by: another clock, read
    // to the millisecond, may show 99 ms for the same 100 ticks.
    const uint32_t start = platform::GetTickCount();
    EXPECT_EQ(link_.WaitForReply(5, 10), 0);
    EXPECT_GE(platform::GetTickCount() - start, 100u);  // ten pauses of 10 ms
    EXPECT_EQ(LastLogLine(), QStringLiteral("UART RECEIVE[0 Bytes]: "));
}

TEST_F(WaitForReplyTest, ACompleteReplyReturnsWithoutPausing) {
    Fill(20);
    int tickReads = 0;
    QElapsedTimer clock;
    clock.start();
    platform::SetTickSource([&tickReads, &clock] {
        ++tickReads;
        return static_cast<uint32_t>(clock.elapsed());
    });
    EXPECT_EQ(link_.WaitForReply(16, 10), 20);  // more than awaited is reported
    EXPECT_EQ(tickReads, 0);
}

struct LatePackageCase {
    uint16_t Tries;
    int Reported;
};

void PrintTo(const LatePackageCase& c, std::ostream* out) { *out << c.Tries << " tries"; }

class WaitForReplyLateTest : public WaitForReplyTest,
                             public ::testing::WithParamInterface<LatePackageCase> {};

TEST_P(WaitForReplyLateTest, BytesOfThePauseAfterTheLastPollStayUncounted) {
    const LatePackageCase c = GetParam();
    // Five bytes "arrive" during the first pause.
    QMetaObject::invokeMethod(
        qApp, [this] { Fill(5); }, Qt::QueuedConnection);
    EXPECT_EQ(link_.WaitForReply(5, c.Tries), c.Reported);
    EXPECT_EQ(link_.ReceivedCount(), 5);
    EXPECT_TRUE(
        LastLogLine().startsWith(QStringLiteral("UART RECEIVE[%1 Bytes]: ").arg(c.Reported)));
}

INSTANTIATE_TEST_SUITE_P(Tries, WaitForReplyLateTest,
                         ::testing::Values(LatePackageCase{1, 0}, LatePackageCase{2, 5}));

TEST_F(WaitForReplyTest, AReplyThatArrivesMidPauseEndsTheWaitAtOnce) {
    // The clock runs until the bytes come, then moves 1 ms each time it is
    // read: a wait that still finished the 10 ms pause running would read it
    // several times more before it returns.
    QElapsedTimer clock;
    clock.start();
    bool filled = false;
    uint32_t virtualMs = 0, readsAfterFill = 0;
    platform::SetTickSource([&]() -> uint32_t {
        if (!filled) return virtualMs = static_cast<uint32_t>(clock.elapsed());
        ++readsAfterFill;
        return ++virtualMs;
    });
    QTimer::singleShot(3, qApp, [&] {
        Fill(5);
        filled = true;
    });
    EXPECT_EQ(link_.WaitForReply(5, 10), 5);
    EXPECT_TRUE(filled);
    EXPECT_LE(readsAfterFill, 2u);
}

// A click handler run inside the wait that itself waits 300 ms: as with a
// plain 10 ms pause around it, its time uses up none of the wait's polls, and
// a reply it leaves in the accumulator is counted at the next poll.
struct NestedHandlerCase {
    const char* Name;
    int FilledByHandler;
    int Reported;
    int AtLeastMs;
};

class WaitForReplyNestedTest : public WaitForReplyTest,
                               public ::testing::WithParamInterface<NestedHandlerCase> {};

TEST_P(WaitForReplyNestedTest, AHandlerRunInsideTheWaitUsesUpNoPolls) {
    const NestedHandlerCase c = GetParam();
    QTimer::singleShot(20, qApp, [this, &c] {
        platform::RunHandler([this, &c] {
            Vc0706::TCameraLink::PumpDelay(300);
            if (c.FilledByHandler > 0) Fill(c.FilledByHandler);
        });
    });
    const uint32_t start = platform::GetTickCount();
    EXPECT_EQ(link_.WaitForReply(5, 10), c.Reported);
    const uint32_t waited = platform::GetTickCount() - start;
    EXPECT_GE(waited, static_cast<uint32_t>(c.AtLeastMs));
    EXPECT_LT(waited, 5000u);
}

INSTANTIATE_TEST_SUITE_P(Handlers, WaitForReplyNestedTest,
                         ::testing::Values(
                             // About 20 ms of pauses, the handler's 300 ms, then the other 80 ms.
                             NestedHandlerCase{"NoReply", 0, 0, 380},
                             NestedHandlerCase{"ReplyLeftByTheHandler", 5, 5, 300}),
                         [](const ::testing::TestParamInfo<NestedHandlerCase>& info) {
                             return info.param.Name;
                         });

TEST_F(WaitForReplyTest, ClearingKeepsTheBytesInPlace) {
    Fill(5);
    link_.ClearReceived();
    EXPECT_EQ(link_.ReceivedCount(), 0);
    EXPECT_EQ(*link_.ReceivedAt(0), 0xA0);
    EXPECT_EQ(*link_.ReceivedAt(4), 0xA4);
}

}  // namespace
