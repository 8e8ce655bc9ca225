// The main window's receive poll, Timer1, against the simulated camera:
// packages appended to its link in order, one line per package in the monitor
// window while it is shown, and the accumulator's end never passed.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "camera/camera_link.h"
#include "serial/qz_comm_device.h"
#include "tests/support/camera_rig.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"
#include "ui/receive_timer.h"

namespace {

using testsupport::Lines;
using testsupport::WaitFor;

class ReceivePollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_ = std::make_unique<testsupport::TCameraRig>();
        ASSERT_TRUE(rig_->OpenPort());
    }

    // Waits until the count reaches at least n and no package is left.
    bool SettleAt(int n) {
        return WaitFor([&] {
            uint8_t peek = 0;
            return Link().ReceivedCount() >= n && rig_->Form1().QzComm1->Read(&peek, 0) == 0 &&
                   !rig_->Form1().Timer1->Ticking();
        });
    }

    QStringList MonitorLines() { return Lines(rig_->Form2().Memo1); }
    Vc0706::TCameraLink& Link() { return rig_->Form1().Link(); }

    std::unique_ptr<testsupport::TCameraRig> rig_;
};

TEST_F(ReceivePollTest, EachPackageGivesOneMonitorLineAndIsAppended) {
    rig_->Form2().show();
    rig_->Sim().SendBurst(3);
    ASSERT_TRUE(SettleAt(3));
    rig_->Sim().SendBurst(4);
    ASSERT_TRUE(SettleAt(7));

    EXPECT_EQ(MonitorLines(),
              (QStringList{QStringLiteral("00 01 02"), QStringLiteral("00 01 02 03")}));
    EXPECT_EQ(Link().ReceivedCount(), 7);
    const uint8_t expected[] = {0, 1, 2, 0, 1, 2, 3};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), Link().ReceivedAt(0)));
}

TEST_F(ReceivePollTest, WithTheMonitorHiddenPackagesAreOnlyAccumulated) {
    rig_->Sim().SendBurst(3);
    ASSERT_TRUE(SettleAt(3));
    rig_->Sim().SendBurst(2);
    ASSERT_TRUE(SettleAt(5));
    EXPECT_TRUE(MonitorLines().isEmpty());
    EXPECT_EQ(Link().ReceivedCount(), 5);
}

TEST_F(ReceivePollTest, APackageLongerThanTheSpaceLeftKeepsWhatFits) {
    const std::vector<uint8_t> filler(Vc0706::ReceiveBufferSize - 4, 0xEE);
    Link().AppendPackage(filler.data(), static_cast<int>(filler.size()));
    rig_->Form2().show();
    rig_->Sim().SendBurst(10);
    ASSERT_TRUE(SettleAt(Vc0706::ReceiveBufferSize));
    EXPECT_EQ(Link().ReceivedCount(), Vc0706::ReceiveBufferSize);
    const uint8_t* tail = Link().ReceivedAt(Vc0706::ReceiveBufferSize - 4);
    EXPECT_EQ(std::vector<uint8_t>(tail, tail + 4), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(MonitorLines(), QStringList{QStringLiteral("00 01 02 03")});

    // Full: the next package is taken and dropped, not left waiting.
    int queued = 0;
    QObject counter;
    QObject::connect(
        rig_->Form1().QzComm1, &TQzCommDevice::PackageQueued, &counter, [&queued] { ++queued; },
        Qt::QueuedConnection);
    rig_->Sim().SendBurst(3);
    ASSERT_TRUE(WaitFor([&] { return queued == 1; }));
    ASSERT_TRUE(SettleAt(Vc0706::ReceiveBufferSize));
    EXPECT_EQ(Link().ReceivedCount(), Vc0706::ReceiveBufferSize);
    EXPECT_EQ(MonitorLines().size(), 1);
}

TEST_F(ReceivePollTest, ABurstBeyondThePackageSizeIsOnePackage) {
    rig_->Form2().show();
    // Unpaced, so that no pause of the simulator's thread can cut the burst.
    rig_->Sim().SetBaud(0);
    rig_->Sim().SendBurst(5000);
    ASSERT_TRUE(SettleAt(Vc0706::ReceiveBufferSize));
    testsupport::Pump(300);
    // One package of 4096 bytes, of which the accumulator holds its first 2064.
    EXPECT_EQ(Link().ReceivedCount(), Vc0706::ReceiveBufferSize);
    const QStringList lines = MonitorLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].split(QLatin1Char(' ')).size(), Vc0706::ReceiveBufferSize);
    for (int i = 0; i < Vc0706::ReceiveBufferSize; ++i) {
        ASSERT_EQ(*Link().ReceivedAt(static_cast<uint16_t>(i)), static_cast<uint8_t>(i)) << i;
    }
}

TEST_F(ReceivePollTest, TheTicksStopWhenNothingWaitsAndRestartForAPackage) {
    ASSERT_TRUE(WaitFor([&] { return !rig_->Form1().Timer1->Ticking(); }));
    rig_->Sim().SendBurst(2);
    ASSERT_TRUE(SettleAt(2));
    EXPECT_EQ(Link().ReceivedCount(), 2);
    EXPECT_FALSE(rig_->Form1().Timer1->Ticking());
}

}  // namespace
