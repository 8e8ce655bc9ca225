// PumpDelay and the waiting service under it, with the tick source replaced
// where the counter's wrap matters.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

#include "camera/receive_link.h"
#include "platform/app_services.h"

namespace {

// A call queued on the GUI thread; ran tells whether it has been dispatched.
// A call still queued when the flag goes away is dropped with its context.
struct PostedFlag {
    bool Ran = false;
    QObject Context;
    PostedFlag() {
        QMetaObject::invokeMethod(
            &Context, [this] { Ran = true; }, Qt::QueuedConnection);
    }
};

// Ticks that start at base and advance with real time.
std::function<uint32_t()> TicksFrom(uint32_t base) {
    QElapsedTimer clock;
    clock.start();
    return [base, clock] { return base + static_cast<uint32_t>(clock.elapsed()); };
}

class PumpDelayTest : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::SetTickSource(nullptr);
        QCoreApplication::processEvents();
    }
};

TEST_F(PumpDelayTest, ZeroMillisecondsReturnsWithoutDispatching) {
    PostedFlag posted;
    const bool& ran = posted.Ran;
    Vc0706::TCameraLink::PumpDelay(0);
    EXPECT_FALSE(ran);
    Vc0706::TCameraLink::PumpDelay(1);
    EXPECT_TRUE(ran);
}

struct WrapCase {
    uint32_t Start;
    uint32_t Ms;
    bool Waits;
};

void PrintTo(const WrapCase& c, std::ostream* out) { *out << c.Ms << " ms from " << c.Start; }

class PumpDelayWrapTest : public PumpDelayTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(PumpDelayWrapTest, ReturnsAtOnceWhenTheEndPassesTheWrap) {
    const WrapCase c = GetParam();
    platform::SetTickSource(TicksFrom(c.Start));
    PostedFlag posted;
    const bool& ran = posted.Ran;
    const uint32_t before = platform::GetTickCount();
    Vc0706::TCameraLink::PumpDelay(c.Ms);
    const uint32_t after = platform::GetTickCount();

    EXPECT_EQ(ran, c.Waits);
    if (c.Waits) {
        EXPECT_GE(after - before, c.Ms);
    } else {
        EXPECT_LT(after - before, c.Ms);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, PumpDelayWrapTest,
                         ::testing::Values(WrapCase{0xFFFFFFFFu - 4, 10, false},
                                           WrapCase{0xFFFFFFFFu - 4, 5, false},
                                           WrapCase{0xFFFFFFFFu - 40, 30, true},
                                           WrapCase{0, 30, true}, WrapCase{12345, 1, true}));

TEST_F(PumpDelayTest, EndsWhenTheCounterJumpsOverTheEndAndWraps) {
    // After a long sleep the counter may come back past its wrap, below the
    // end; the wait must not then last until the counter comes round again.
    int reads = 0;
    platform::SetTickSource([&reads] { return reads++ == 0 ? 0xFFFFFFF0u : 0x00000005u; });
    Vc0706::TCameraLink::PumpDelay(10);
    EXPECT_GE(reads, 2);
}

TEST_F(PumpDelayTest, DispatchesAtLeastOnceAndWaitsTheWholeTime) {
    PostedFlag posted;
    const bool& ran = posted.Ran;
    QElapsedTimer clock;
    clock.start();
    Vc0706::TCameraLink::PumpDelay(60);
    EXPECT_TRUE(ran);
    // The tick counter counts whole milliseconds, so 60 ticks can be a little
    // under 60 ms of the finer clock.
    EXPECT_GE(clock.elapsed(), 59);
}

TEST(WaitForMessagesTest, WakesForAnEventPostedFromAnotherThread) {
    std::atomic<bool> ran{false};
    std::thread poster([&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QMetaObject::invokeMethod(
            qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    });
    QElapsedTimer clock;
    clock.start();
    while (!ran && clock.elapsed() < 20000) platform::WaitForMessages(20000);
    poster.join();
    EXPECT_TRUE(ran);
    // Woken by the event, long before the 20 s deadline.
    EXPECT_LT(clock.elapsed(), 20000);
}

}  // namespace
