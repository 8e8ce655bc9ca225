// Timer1: ticks while the handler reports more work, stops after the first
// tick that finds none, restarts when woken, and is silent while disabled.

#include "ui/receive_timer.h"

#include <gtest/gtest.h>

#include "tests/support/wait.h"

namespace {

// Runs the timer with a handler that counts its ticks, uses up one unit of work per tick and
// returns whether any is left. That return value decides whether the round goes on. The tests set
// the work, start a round by enabling or waking the timer, and pump events afterwards to show that
// no further tick follows.
class ReceiveTimerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        timer_.SetOnTimer([this] {
            ++ticks_;
            if (work_ > 0) --work_;
            return work_ > 0;
        });
    }

    TReceiveTimer timer_;
    int ticks_ = 0;
    int work_ = 0;
};

TEST_F(ReceiveTimerTest, TicksUntilNoWorkIsLeftThenStops) {
    timer_.SetEnabled(false);
    work_ = 3;
    timer_.SetEnabled(true);
    ASSERT_TRUE(testsupport::WaitFor([this] { return !timer_.Ticking(); }));
    // The work goes 3, 2, 1, 0, and the third tick returns false, so it is the last.
    EXPECT_EQ(ticks_, 3);
    EXPECT_EQ(work_, 0);
    testsupport::Pump(50);
    EXPECT_EQ(ticks_, 3);
}

TEST_F(ReceiveTimerTest, WakeStartsAnotherRound) {
    ASSERT_TRUE(testsupport::WaitFor([this] { return !timer_.Ticking(); }));
    // Ticks made before the wake are subtracted, so only the new round is counted.
    const int before = ticks_;
    work_ = 2;
    timer_.Wake();
    EXPECT_TRUE(timer_.Ticking());
    ASSERT_TRUE(testsupport::WaitFor([this] { return !timer_.Ticking(); }));
    EXPECT_EQ(ticks_ - before, 2);
}

TEST_F(ReceiveTimerTest, DisabledItNeitherTicksNorWakes) {
    timer_.SetEnabled(false);
    work_ = 5;
    timer_.Wake();
    EXPECT_FALSE(timer_.Ticking());
    testsupport::Pump(50);
    EXPECT_EQ(ticks_, 0);
    EXPECT_FALSE(timer_.Enabled());
}

TEST_F(ReceiveTimerTest, DisablingInsideATickStopsTheRound) {
    timer_.SetOnTimer([this] {
        ++ticks_;
        timer_.SetEnabled(false);
        // Returning true asks for another tick, but the disabling inside the handler wins.
        return true;
    });
    timer_.Wake();
    ASSERT_TRUE(testsupport::WaitFor([this] { return ticks_ > 0; }));
    testsupport::Pump(50);
    EXPECT_EQ(ticks_, 1);
    EXPECT_FALSE(timer_.Ticking());
}

}  // namespace
