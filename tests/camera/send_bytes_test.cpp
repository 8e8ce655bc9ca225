// SendBytes of a link without windows: the refusal with the port closed, the
// commands' behaviour then, and the drain limit, on a pseudo-terminal whose
// output is held by XOFF.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "camera/receive_link.h"
#include "serial/qz_comm_device.h"
#include "tests/support/named_case.h"
#include "tests/support/recording_observer.h"
#include "tests/support/wait.h"

namespace {

using testsupport::PrintTo;

using Vc0706::TCameraLink;

// The port is never opened here, so a send has no device to go to. The observer is declared before
// the link that is built on it, and so is destroyed after it.
class ClosedPortTest : public ::testing::Test {
  protected:
    testsupport::TRecordingObserver observer_;
    TCameraLink link_{observer_};
};

TEST_F(ClosedPortTest, SendBytesTellsTheObserverOnceAndFails) {
    const uint8_t bytes[] = {0x56, 0x00, 0x11, 0x00};
    EXPECT_FALSE(link_.SendBytes(sizeof bytes, bytes));
    EXPECT_EQ(observer_.PortNotOpenCount, 1);
    // Refused bytes are not kept for later: opening the port afterwards would find nothing left
    // over to send.
    EXPECT_TRUE(link_.Comm().fGetOutQueue().IsEmpty());
}

struct ClosedCommandCase {
    const char* Name;
    // Reduces each command to success or failure; a command that returns a number is compared with
    // 0 first.
    std::function<bool(TCameraLink&)> Run;
    int Messages;  // one per SendBytes: the header, and the data when there is any
    // The whole exchange in order. A frame is logged as one line even when its header and data go
    // out in separate sends.
    QStringList Log;
};

class ClosedCommandTest : public ClosedPortTest,
                          public ::testing::WithParamInterface<ClosedCommandCase> {};

TEST_P(ClosedCommandTest, EverySendTellsTheObserverAndTheCommandFails) {
    const ClosedCommandCase& c = GetParam();
    EXPECT_FALSE(c.Run(link_));
    EXPECT_EQ(observer_.PortNotOpenCount, c.Messages);
    EXPECT_EQ(observer_.Log, c.Log);
}

const uint8_t ResolutionToWrite[] = {0x60, 0x01};
// With nothing received the byte list after the colon is empty, but the trailing space stays and
// is part of the comparison.
const QString NoReply = QStringLiteral("UART RECEIVE[0 Bytes]: ");

// The fourth byte of a logged frame counts the data bytes behind it and so decides the messages:
// 00 in Check means one send, 0C in Read means a header and then 12 data bytes, two sends. In
// Read, 2048 appears twice as 00 00 08 00. MotionOn expects four messages because its second frame
// goes out even though the first one failed.
INSTANTIATE_TEST_SUITE_P(
    Commands, ClosedCommandTest,
    ::testing::Values(
        ClosedCommandCase{"Check",
                          [](TCameraLink& link) { return link.CheckCommunication(); },
                          1,
                          {QStringLiteral("SEND CMD: 56 00 11 00"), NoReply}},
        ClosedCommandCase{"Reset",
                          [](TCameraLink& link) { return link.ResetCamera(); },
                          1,
                          {QStringLiteral("SEND CMD: 56 00 26 00"), NoReply}},
        ClosedCommandCase{"Length",
                          [](TCameraLink& link) { return link.GetFrameLength() != 0; },
                          2,
                          {QStringLiteral("SEND CMD: 56 00 34 01 00"), NoReply}},
        ClosedCommandCase{"Control",
                          [](TCameraLink& link) { return link.FrameBufferControl(3); },
                          2,
                          {QStringLiteral("SEND CMD: 56 00 36 01 03"), NoReply}},
        ClosedCommandCase{
            "Read",
            [](TCameraLink& link) { return link.ReadFrameBuffer(2048, 2048); },
            2,
            {QStringLiteral("SEND CMD: 56 00 32 0C 00 0A 00 00 08 00 00 00 08 00 0B B8"), NoReply}},
        ClosedCommandCase{
            "Write",
            [](TCameraLink& link) { return link.WriteCameraData(1, 0x1A06, 2, ResolutionToWrite); },
            2,
            {QStringLiteral("SEND CMD: 56 00 31 06 01 02 1A 06 60 01"), NoReply}},
        ClosedCommandCase{"MotionOn",
                          [](TCameraLink& link) { return link.SetMotionDetection(1); },
                          4,
                          {QStringLiteral("SEND CMD: 56 00 42 03 00 01 01"), NoReply,
                           QStringLiteral("SEND CMD: 56 00 37 01 01"), NoReply}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct LimitCase {
    int Bytes;
    int Baud;
    uint32_t LimitMs;
};

// Lives in the namespace of LimitCase so that GoogleTest finds it and names the case in a failure
// instead of dumping its raw bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.Bytes << " bytes at " << c.Baud; }

class DrainLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(DrainLimitTest, GrowsWithTheBytesQueuedAndSlowerLines) {
    const LimitCase c = GetParam();
    // The quotient is rounded up before it is doubled: 4 bytes at 115200 baud give 0.42 ms,
    // rounded to 1, so 502. 4096 bytes give 426.67 ms, rounded to 427, so 1354.
    EXPECT_EQ(Vc0706::SendDrainLimitMs(c.Bytes, c.Baud), c.LimitMs);
}

// 500 ms, plus twice ceil(bytes * 12 * 1000 / baud) ms.
INSTANTIATE_TEST_SUITE_P(Lines, DrainLimitTest,
                         ::testing::Values(LimitCase{0, 115200, 500}, LimitCase{4, 115200, 502},
                                           LimitCase{4096, 115200, 500 + 2 * 427},
                                           LimitCase{16, 9600, 500 + 2 * 20},
                                           LimitCase{12, 110, 500 + 2 * 1310},
                                           LimitCase{4096, 110, 500 + 2 * 446837}));

// A pseudo-terminal whose far end this test holds, so it can stop the tool's
// output with XOFF as a device with software flow control would.
class HeldLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // O_NONBLOCK lets a read with nothing waiting return at once, so ReadAtDevice can keep to
        // its time limit. O_NOCTTY keeps the terminal from becoming the controlling one of the
        // test process.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(master_, 0);
        // The slave side can be opened only after the grant and the unlock, so both come before
        // the link gets its name.
        ASSERT_EQ(::grantpt(master_), 0);
        ASSERT_EQ(::unlockpt(master_), 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(master_));

        link_ = std::make_unique<TCameraLink>(observer_);
        TQzCommDevice& comm = link_->Comm();
        comm.SetPortName(slave);
        comm.SetFlowControl(fcXonXoff);
        Vc0706::SetPackageMode(comm);
        ASSERT_NO_THROW(comm.SetActive(true));
        ASSERT_TRUE(comm.fGetActive());
    }
    void TearDown() override {
        // The link goes first, while the far end is still open. TearDown also runs after a failed
        // SetUp, when master_ may still be -1.
        link_.reset();
        if (master_ >= 0) ::close(master_);
    }

    void SendFromDevice(uint8_t byte) { ASSERT_EQ(::write(master_, &byte, 1), 1); }

    // Collects until atLeast bytes are there or the limit passes, so the result may be shorter or
    // longer than asked; callers compare the whole content.
    QByteArray ReadAtDevice(int atLeast, int limitMs) {
        QByteArray got;
        testsupport::WaitFor(
            [&] {
                char buffer[256];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                // A read that finds nothing returns -1 and must not reach append as a length.
                if (n > 0) got.append(buffer, static_cast<int>(n));
                return got.size() >= atLeast;
            },
            limitMs);
        return got;
    }

    testsupport::TRecordingObserver observer_;
    std::unique_ptr<TCameraLink> link_;
    int master_ = -1;
};

TEST_F(HeldLineTest, AHeldQueueFailsAfterTheLimitAndIsDropped) {
    constexpr uint8_t Xoff = 0x13;
    constexpr uint8_t Xon = 0x11;
    SendFromDevice(Xoff);
    // Gives the stop byte time to take effect before the first package is sent.
    testsupport::Pump(200);

    // The writer takes the first package and is then held; the second stays
    // in the queue.
    const uint8_t first[] = {0x56, 0x00, 0x26, 0x00};
    const uint8_t second[] = {0x56, 0x00, 0x11, 0x00};
    EXPECT_TRUE(link_->SendBytes(sizeof first, first));
    QElapsedTimer clock;
    // Started after the first send, so only the wait of the second is measured, 502 ms for 4 bytes
    // at 115200 baud.
    clock.start();
    EXPECT_FALSE(link_->SendBytes(sizeof second, second));
    // The limit counts whole milliseconds of the tick counter.
    EXPECT_GE(clock.elapsed() + 2, Vc0706::SendDrainLimitMs(sizeof second, 115200));
    EXPECT_TRUE(link_->Comm().fGetOutQueue().IsEmpty());

    // Released, the line carries only what is sent from now on.
    SendFromDevice(Xon);
    testsupport::Pump(200);
    const uint8_t third[] = {0x56, 0x00, 0x34, 0x01, 0x00};
    EXPECT_TRUE(link_->SendBytes(sizeof third, third));
    const QByteArray got = ReadAtDevice(sizeof third, testsupport::GenerousMs);
    testsupport::Pump(100);
    // One stray byte arriving after the third package would land here and break the comparison
    // below, which also shows that the held first package never arrives.
    const QByteArray later = ReadAtDevice(1, 100);
    EXPECT_EQ(got + later, QByteArray(reinterpret_cast<const char*>(third), sizeof third));
    // Running into the drain limit is told by the return value alone; the observer hears only of a
    // closed port.
    EXPECT_EQ(observer_.PortNotOpenCount, 0);
}

// The counterpart of the held line: with the same flow control but no XOFF sent, the queue drains
// and the bytes arrive unchanged.
TEST_F(HeldLineTest, AFreeLineTakesThePackageAtOnce) {
    const uint8_t bytes[] = {0x56, 0x00, 0x11, 0x00};
    EXPECT_TRUE(link_->SendBytes(sizeof bytes, bytes));
    EXPECT_EQ(ReadAtDevice(sizeof bytes, testsupport::GenerousMs),
              QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace
