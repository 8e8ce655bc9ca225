// TQzCommDevice against a real pseudo-terminal whose master side plays the camera.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <time.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "serial/qz_comm_device.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/wait.h"

namespace {

QByteArray Pattern(int n, int seed = 0) {
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xff);
    return bytes;
}

// The device as the main window sets it up, opened on a fresh pty.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        device_ = std::make_unique<TQzCommDevice>();
        QObject::connect(
            device_.get(), &TQzCommDevice::PackageQueued, device_.get(), [this] { ++queued_; },
            Qt::DirectConnection);
        QObject::connect(
            device_.get(), &TQzCommDevice::OutQueueEmptied, device_.get(), [this] { ++emptied_; },
            Qt::DirectConnection);
        QObject::connect(
            device_.get(), &TQzCommDevice::DeviceLost, device_.get(), [this] { ++lost_; },
            Qt::DirectConnection);
        device_->SetBaud(br115200);
        device_->SetPackageSize(4096);
        device_->SetPackageType(cptFrameTimeout);
        device_->SetUsePackage(true);
        device_->SetQueueSize(16);
        device_->SetPackageInterval(20);
        device_->SetHwInSize(16);
        device_->SetHwOutSize(16);
    }

    void Open() {
        device_->SetPortName(pty_.SlavePath());
        device_->SetActive(true);
        ASSERT_TRUE(device_->Active());
        ASSERT_TRUE(device_->fGetActive());
    }

    // Waits until the count of queued packages reaches `count`.
    bool WaitQueued(int count, int timeoutMs = testsupport::GenerousMs) {
        return testsupport::WaitFor([&] { return queued_.load() >= count; }, timeoutMs);
    }

    QByteArray ReadPackage(int n = 8192) {
        QByteArray buffer(n, 0);
        const int got = device_->Read(reinterpret_cast<uint8_t*>(buffer.data()), n);
        buffer.truncate(got);
        return buffer;
    }

    int WritePackage(const QByteArray& bytes) {
        return device_->WritePackage(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     static_cast<int>(bytes.size()));
    }

    // After the far end went away: no thread keeps a core busy (over one
    // second the process uses far less than a second of CPU, bound generous
    // for a loaded machine), and with the device back (a new pseudo-terminal,
    // kept in fresh_) opening works again and a package arrives.
    void ExpectIdleThenReopen(int seed) {
        const double cpuBefore = ProcessCpuSeconds();
        QThread::msleep(1000);
        EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.5);

        fresh_ = std::make_unique<TPtyPair>();
        device_->SetPortName(fresh_->SlavePath());
        device_->SetActive(true);
        ASSERT_TRUE(device_->Active());
        const QByteArray hello = Pattern(6, seed);
        fresh_->Send(hello);
        ASSERT_TRUE(testsupport::WaitFor([&] { return device_->Read(nullptr, 0) > 0; }));
        EXPECT_EQ(ReadPackage(), hello);
    }

    TPtyPair pty_;
    std::unique_ptr<TPtyPair> fresh_;
    std::unique_ptr<TQzCommDevice> device_;
    std::atomic<int> queued_{0};
    std::atomic<int> emptied_{0};
    std::atomic<int> lost_{0};
};

}  // namespace

TEST(BaudRateValueTest, EveryRateInOrder) {
    const std::vector<std::pair<TBaudRate, int>> table = {
        {br110, 110},       {br300, 300},       {br600, 600},       {br1200, 1200},
        {br2400, 2400},     {br4800, 4800},     {br9600, 9600},     {br14400, 14400},
        {br19200, 19200},   {br38400, 38400},   {br56000, 56000},   {br57600, 57600},
        {br115200, 115200}, {br128000, 128000}, {br256000, 256000},
    };
    for (const auto& [baud, value] : table) EXPECT_EQ(BaudRateValue(baud), value) << baud;
}

TEST_F(DeviceTest, SilenceSplitsPackagesAndABurstStaysWhole) {
    Open();
    // A continuous reply arrives as one package.
    const QByteArray whole = Pattern(3000, 1);
    pty_.Send(whole);
    ASSERT_TRUE(WaitQueued(1));
    // A reply with a long silence in the middle arrives as two.
    const QByteArray first = Pattern(10, 2), second = Pattern(20, 3);
    pty_.Send(first);
    ASSERT_TRUE(WaitQueued(2));
    testsupport::Pump(150);
    pty_.Send(second);
    ASSERT_TRUE(WaitQueued(3));

    EXPECT_EQ(ReadPackage(), whole);
    EXPECT_EQ(ReadPackage(), first);
    EXPECT_EQ(ReadPackage(), second);
    EXPECT_EQ(ReadPackage(), QByteArray());
}

TEST_F(DeviceTest, SixtyMillisecondSilenceSplitsTheReply) {
    Open();
    const QByteArray first = Pattern(5, 4), second = Pattern(7, 5);
    pty_.Send(first);
    QThread::msleep(60);
    pty_.Send(second);
    // However the test thread is scheduled, the silence was at least 60 ms,
    // longer than the 40 ms a package can stay open after its last byte.
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(ReadPackage(), first);
    EXPECT_EQ(ReadPackage(), second);
}

TEST_F(DeviceTest, GapsShorterThanTheIntervalKeepThePackageOpen) {
    // With a 500 ms interval, bytes every 40 ms for 1.6 s are one package: it
    // ends only at a look that finds nothing new, never at a fixed time after
    // its first byte. Only a silence of a whole interval may split it, so the
    // sender may be held up for over 400 ms (a loaded machine) without that.
    constexpr int IntervalMs = 500;
    device_->SetPackageInterval(IntervalMs);
    Open();
    QByteArray sent;
    QElapsedTimer clock;
    clock.start();
    qint64 lastSend = 0, longestGap = 0;
    for (int i = 0; i < 40; ++i) {
        const QByteArray chunk = Pattern(3, i);
        pty_.Send(chunk);
        if (i > 0) longestGap = std::max(longestGap, clock.elapsed() - lastSend);
        lastSend = clock.elapsed();
        sent += chunk;
        QThread::msleep(40);
    }
    ASSERT_TRUE(WaitQueued(1));
    testsupport::Pump(300);
    EXPECT_EQ(queued_.load(), 1) << "longest gap between sends: " << longestGap << " ms";
    EXPECT_EQ(ReadPackage(), sent);
}

// A package closes once the interval has passed since its last byte: never
// earlier, and not a further interval later, wherever its bytes fall. With
// looks at fixed steps from the first byte, bytes 0, 240 and 440 ms after it
// kept the package until the look at 1200 ms, 760 ms after its last byte.
struct CloseTimeCase {
    const char* Name;
    std::vector<int> SendAtMs;  // from the first byte
};

void PrintTo(const CloseTimeCase& c, std::ostream* out) { *out << c.Name; }

class PackageCloseTest : public DeviceTest, public ::testing::WithParamInterface<CloseTimeCase> {};

TEST_P(PackageCloseTest, ClosesTheIntervalAfterItsLastByte) {
    // Long enough that a loaded machine's delays neither split the bytes nor
    // come near half an interval.
    constexpr int IntervalMs = 400;
    const CloseTimeCase c = GetParam();
    device_->SetPackageInterval(IntervalMs);
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> closedAtNs{0};
    QObject::connect(
        device_.get(), &TQzCommDevice::PackageQueued, device_.get(),
        [&] { closedAtNs = clock.nsecsElapsed(); }, Qt::DirectConnection);
    Open();
    QByteArray sent;
    qint64 lastSendNs = 0, sentUntilNs = 0;
    for (size_t i = 0; i < c.SendAtMs.size(); ++i) {
        if (i > 0) QThread::msleep(static_cast<unsigned long>(c.SendAtMs[i] - c.SendAtMs[i - 1]));
        const QByteArray chunk = Pattern(3, static_cast<int>(i));
        lastSendNs = clock.nsecsElapsed();
        pty_.Send(chunk);
        sentUntilNs = clock.nsecsElapsed();
        sent += chunk;
    }
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(ReadPackage(), sent);
    const double heldMs = static_cast<double>(closedAtNs.load() - lastSendNs) / 1e6;
    EXPECT_GE(heldMs, IntervalMs);
    EXPECT_LT(static_cast<double>(closedAtNs.load() - sentUntilNs) / 1e6, 1.5 * IntervalMs);
}

INSTANTIATE_TEST_SUITE_P(
    LastBytes, PackageCloseTest,
    ::testing::Values(CloseTimeCase{"OneByteBurst", {0}},
                      CloseTimeCase{"BytesOverMoreThanAnInterval", {0, 240, 440}}),
    [](const ::testing::TestParamInfo<CloseTimeCase>& info) { return info.param.Name; });

TEST_F(DeviceTest, StreamModeHandsOverEveryReadAtOnce) {
    // Interval 0: bytes are queued as they are read, cut at the package size
    // and none dropped, while the far end is still sending.
    constexpr int PackageBytes = 64;
    device_->SetPackageInterval(0);
    device_->SetPackageSize(PackageBytes);
    EXPECT_EQ(device_->PackageInterval(), 0);
    Open();
    // Ten packages: the queue holds fifteen.
    const QByteArray burst = Pattern(10 * PackageBytes - 5, 30);
    pty_.Send(burst);
    QByteArray received;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        const QByteArray package = ReadPackage();
        EXPECT_LE(package.size(), PackageBytes);
        received += package;
        return received.size() >= burst.size();
    }));
    EXPECT_TRUE(received == burst);

    // A stream with no silence in it reaches the reader before it ends.
    std::atomic<bool> sending{true};
    QByteArray streamed;
    std::thread sender([&] {
        for (int i = 0; i < 400 && sending; ++i) {
            const QByteArray chunk = Pattern(4, i);
            pty_.Send(chunk);
            streamed += chunk;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        sending = false;
    });
    const int before = queued_.load();
    const bool heardDuringTheStream =
        testsupport::WaitFor([&] { return queued_.load() > before + 2; });
    const bool stillSending = sending.exchange(false);
    sender.join();
    EXPECT_TRUE(heardDuringTheStream);
    EXPECT_TRUE(stillSending) << "the stream ended before its bytes were handed over";
    received.clear();
    ASSERT_TRUE(testsupport::WaitFor([&] {
        received += ReadPackage();
        return received.size() >= streamed.size();
    }));
    EXPECT_TRUE(received == streamed);
}

TEST_F(DeviceTest, AStreamReadInPeriodsArrivesWholeAndInOrder) {
    // A paced stream keeps a package open for many of the line's timed reads;
    // whatever the packages it ends up in (a loaded machine may pause the
    // sender), together they hold every byte once, in order.
    Open();
    QByteArray sent;
    std::thread sender([&] {
        for (int i = 0; i < 250; ++i) {
            const QByteArray chunk = Pattern(8, i);
            pty_.Send(chunk);
            sent += chunk;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    sender.join();
    QByteArray received;
    ASSERT_TRUE(testsupport::WaitFor([&] {
        received += ReadPackage();
        return received.size() >= sent.size();
    }));
    testsupport::Pump(100);
    received += ReadPackage();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TEST_F(DeviceTest, WritesGoOutWhileAPackageIsBeingAssembled) {
    // A long interval keeps the package open throughout.
    device_->SetPackageInterval(1000);
    Open();
    const QByteArray incoming = Pattern(50, 20);
    pty_.Send(incoming);
    testsupport::Pump(50);
    const QByteArray outgoing = Pattern(4096, 21);
    ASSERT_EQ(WritePackage(outgoing), 4096);
    EXPECT_EQ(pty_.Receive(4096), outgoing);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(ReadPackage(), incoming);
}

TEST_F(DeviceTest, PackageIsCutAt4096AndTheRestOfTheBurstDropped) {
    Open();
    const QByteArray burst = Pattern(6000, 6);
    pty_.Send(burst);
    ASSERT_TRUE(WaitQueued(1));
    testsupport::Pump(150);
    const QByteArray next = Pattern(3, 7);
    pty_.Send(next);
    ASSERT_TRUE(WaitQueued(2));

    EXPECT_EQ(ReadPackage(), burst.left(4096));
    EXPECT_EQ(ReadPackage(), next);
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
}

TEST_F(DeviceTest, BurstsLargerThanTheDriverHoldsArriveWholeUpToThePackageSize) {
    // The package size changes between bursts, up and down, so the package
    // buffer must follow it; bursts beyond 4096 bytes need several reads.
    struct Case {
        int PackageSize;
        int Burst;
        int Expected;  // length of the package that arrives
    };
    const std::vector<Case> table = {
        {100, 300, 100}, {16384, 12000, 12000}, {4096, 6000, 4096}, {5000, 5000, 5000}};
    Open();
    int seed = 20;
    std::vector<QByteArray> sent;
    for (const Case& c : table) {
        device_->SetPackageSize(c.PackageSize);
        const QByteArray burst = Pattern(c.Burst, ++seed);
        sent.push_back(burst.left(c.Expected));
        pty_.Send(burst);
        ASSERT_TRUE(WaitQueued(static_cast<int>(sent.size()))) << c.Burst;
    }
    testsupport::Pump(100);
    EXPECT_EQ(queued_.load(), static_cast<int>(table.size()));
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(ReadPackage(20000), sent[i]) << table[i].Burst;
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
}

TEST_F(DeviceTest, PackagesBeyondFifteenWaitingAreLost) {
    Open();
    for (int i = 0; i < 15; ++i) {
        pty_.Send(QByteArray(4, static_cast<char>(i)));
        ASSERT_TRUE(WaitQueued(i + 1)) << i;
    }
    // Two more closed packages find every usable slot taken.
    pty_.Send(QByteArray(4, 'x'));
    testsupport::Pump(300);
    pty_.Send(QByteArray(4, 'y'));
    testsupport::Pump(300);
    EXPECT_EQ(queued_.load(), 15);

    for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadPackage(), QByteArray(4, static_cast<char>(i)));
    EXPECT_EQ(ReadPackage(), QByteArray());
    // With room again, the next package is queued.
    pty_.Send(QByteArray(4, 'z'));
    ASSERT_TRUE(WaitQueued(16));
    EXPECT_EQ(ReadPackage(), QByteArray(4, 'z'));
}

TEST_F(DeviceTest, ReadPeeksWithZeroAndCutsWithSmallN) {
    struct Case {
        int N;
        int Expected;         // Read's result
        bool PackageRemains;  // the package still waits afterwards
    };
    const std::vector<Case> table = {{0, 9, true}, {4, 4, false}, {9, 9, false}, {100, 9, false}};
    Open();
    const QByteArray reply = Pattern(9, 8);
    int sent = 0;
    for (const Case& c : table) {
        pty_.Send(reply);
        ASSERT_TRUE(WaitQueued(++sent)) << c.N;
        QByteArray buffer(std::max(c.N, 1), '\0');
        const int got = device_->Read(reinterpret_cast<uint8_t*>(buffer.data()), c.N);
        EXPECT_EQ(got, c.Expected) << c.N;
        if (c.N > 0) {
            EXPECT_EQ(buffer.left(got), reply.left(got)) << c.N;
        }
        EXPECT_EQ(device_->Read(nullptr, 0), c.PackageRemains ? 9 : 0) << c.N;
        if (c.PackageRemains) {
            EXPECT_EQ(ReadPackage(), reply);
        }
    }
}

TEST_F(DeviceTest, ReadAndWriteReturnZeroWhenInactive) {
    const QByteArray bytes = Pattern(5);
    EXPECT_FALSE(device_->Active());
    EXPECT_EQ(WritePackage(bytes), 0);
    EXPECT_EQ(device_->Write(reinterpret_cast<const uint8_t*>(bytes.constData()), 5), 0);
    uint8_t buffer[8];
    EXPECT_EQ(device_->Read(buffer, 8), 0);
    EXPECT_TRUE(device_->fGetOutQueue().IsEmpty());
    EXPECT_EQ(pty_.Receive(1, 300), QByteArray());
}

TEST_F(DeviceTest, WritePackageSendsExactlyWhatItQueued) {
    struct Case {
        int Length;
        int Expected;  // result, and the bytes that reach the wire
    };
    const std::vector<Case> table = {{0, 0}, {5, 5}, {4096, 4096}, {5000, 4096}};
    Open();
    for (const Case& c : table) {
        const QByteArray bytes = Pattern(c.Length, c.Length);
        EXPECT_EQ(WritePackage(bytes), c.Expected) << c.Length;
        const QByteArray wire = pty_.Receive(c.Expected, 5000, 200);
        EXPECT_EQ(wire, bytes.left(c.Expected)) << c.Length;
    }
    const QByteArray viaWrite = Pattern(12, 9);
    EXPECT_EQ(device_->Write(reinterpret_cast<const uint8_t*>(viaWrite.constData()), 12), 12);
    EXPECT_EQ(pty_.Receive(12, 5000, 200), viaWrite);
}

TEST_F(DeviceTest, OutputQueueReadsEmptyOnceTheWriterTookTheBytes) {
    device_->SetOutBufSize(8192);
    Open();
    const TOutQueue before = device_->fGetOutQueue();
    EXPECT_EQ(before.Size, 8193);
    EXPECT_TRUE(before.IsEmpty());
    const QByteArray bytes = Pattern(4096, 10);
    ASSERT_EQ(WritePackage(bytes), 4096);
    ASSERT_TRUE(
        testsupport::WaitFor([&] { return device_->fGetOutQueue().IsEmpty() && emptied_ > 0; }));
    const TOutQueue after = device_->fGetOutQueue();
    EXPECT_EQ(after.ReadPos, after.WritePos);
    EXPECT_EQ(after.WritePos, 4096);
    EXPECT_EQ(pty_.Receive(4096), bytes);
}

TEST_F(DeviceTest, BytesTheQueueGaveUpReachTheLineEvenIfThePortClosesAtOnce) {
    // A command's bytes count as sent once the output queue reads empty; the
    // program may close the port right then (a nested click). The closing
    // must not overtake bytes the writer has taken. Repeated, as a lost race
    // shows only now and then.
    for (int round = 0; round < 40; ++round) {
        Open();
        const QByteArray frame = Pattern(10, round);
        ASSERT_EQ(WritePackage(frame), 10);
        // Closes the moment the queue reads empty (checked without pausing,
        // as a program's drain wait would).
        QElapsedTimer clock;
        clock.start();
        while (!device_->fGetOutQueue().IsEmpty() && clock.elapsed() < 5000) {
        }
        device_->SetActive(false);
        EXPECT_EQ(pty_.Receive(10, 5000), frame) << "round " << round;
    }
}

TEST_F(DeviceTest, PurgeReadDropsWaitingPackagesButKeepsTheOneBeingAssembled) {
    Open();
    pty_.Send(Pattern(6, 11));
    ASSERT_TRUE(WaitQueued(1));
    // A long interval keeps the next package open while the purge runs.
    device_->SetPackageInterval(1000);
    const QByteArray assembling = Pattern(8, 12);
    pty_.Send(assembling);
    testsupport::Pump(200);
    device_->PurgeRead(false);
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
    ASSERT_TRUE(WaitQueued(2));
    EXPECT_EQ(ReadPackage(), assembling);
}

TEST_F(DeviceTest, PurgeWriteDropsRingSlotsAndDriverOutput) {
    // Xon/Xoff lets the far end stop the line, so bytes pile up in the ring.
    device_->SetFlowControl(fcXonXoff);
    device_->SetOutBufSize(65536);
    Open();
    pty_.Send(QByteArray(1, '\x13'));  // XOFF
    testsupport::Pump(100);
    int accepted = 0;
    for (int i = 0; i < 16; ++i)
        accepted += WritePackage(QByteArray(1000, static_cast<char>('A' + i))) > 0;
    EXPECT_EQ(accepted, 15);  // one send slot always stays free
    EXPECT_FALSE(device_->fGetOutQueue().IsEmpty());

    device_->PurgeWrite(false);
    EXPECT_TRUE(device_->fGetOutQueue().IsEmpty());
    const QByteArray after = "after purge";
    EXPECT_EQ(WritePackage(after), after.size());
    pty_.Send(QByteArray(1, '\x11'));  // XON
    const QByteArray wire = pty_.Receive(static_cast<int>(after.size()), 5000, 300);
    // At most the one chunk the writer had taken before the purge gets out.
    EXPECT_TRUE(wire.endsWith(after)) << wire.size();
    EXPECT_LE(wire.size(), 256 + after.size());
    EXPECT_FALSE(wire.contains(QByteArray(10, 'B')));
}

TEST_F(DeviceTest, OpeningFailuresSayWhyAndLeaveThePortClosed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("plain.bin"));
    {
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    TQzCommDevice holder;
    holder.SetPortName(pty_.SlavePath());
    holder.SetActive(true);
    ASSERT_TRUE(holder.Active());

    struct Case {
        const char* Name;
        std::function<void()> ChoosePort;
        const char* ExpectedWords;
    };
    const std::vector<Case> table = {
        {"missing path", [&] { device_->SetPortName(dir.filePath("none")); }, "does not exist"},
        {"missing number", [&] { device_->SetPortNo(4999); }, "does not exist"},
        {"regular file", [&] { device_->SetPortName(regular); }, "not a serial device"},
        {"not a tty", [&] { device_->SetPortName("/dev/null"); }, "not a serial device"},
        {"in use", [&] { device_->SetPortName(pty_.SlavePath()); }, "in use"},
    };
    for (const Case& c : table) {
        c.ChoosePort();
        try {
            device_->SetActive(true);
            ADD_FAILURE() << c.Name << ": opened";
        } catch (const EQzCommError& error) {
            EXPECT_TRUE(QString::fromStdString(error.what()).contains(c.ExpectedWords))
                << c.Name << ": " << error.what();
        }
        EXPECT_FALSE(device_->Active()) << c.Name;
    }
    // Once the port is free, the same device opens it.
    holder.SetActive(false);
    Open();
}

TEST_F(DeviceTest, SettingLineParametersWhileOpenClosesThePort) {
    const std::vector<std::pair<const char*, std::function<void()>>> table = {
        {"PortNo", [&] { device_->SetPortNo(device_->PortNo()); }},
        {"Baud", [&] { device_->SetBaud(br9600); }},
        // A pseudo-terminal takes only 8 data bits without parity.
        {"ByteSize", [&] { device_->SetByteSize(8); }},
        {"Parity", [&] { device_->SetParity(ptNoParity); }},
        {"StopBits", [&] { device_->SetStopBits(sbTwoStopBits); }},
        {"HwInSize", [&] { device_->SetHwInSize(1200); }},
        {"HwOutSize", [&] { device_->SetHwOutSize(1200); }},
    };
    for (const auto& [name, set] : table) {
        Open();
        set();
        EXPECT_FALSE(device_->Active()) << name;
    }
    Open();
    device_->SetFlowControl(fcNone);
    device_->SetPackageInterval(20);
    EXPECT_TRUE(device_->Active());
}

TEST_F(DeviceTest, ActiveInPackageModeOnlyWhileOpenAndOn) {
    struct Case {
        bool Open;
        bool UsePackage;
        bool Expected;
    };
    const std::vector<Case> table = {
        {false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const Case& c : table) {
        device_->SetUsePackage(c.UsePackage);
        if (c.Open) {
            device_->SetPortName(pty_.SlavePath());
            device_->SetActive(true);
        } else {
            device_->SetActive(false);
        }
        EXPECT_EQ(device_->Active(), c.Open);
        EXPECT_EQ(device_->fGetActive(), c.Expected) << c.Open << c.UsePackage;
    }
}

TEST_F(DeviceTest, WithoutPackageModeReadTakesBytesAcrossCalls) {
    device_->SetUsePackage(false);
    device_->SetPortName(pty_.SlavePath());
    device_->SetActive(true);
    const QByteArray reply = Pattern(10, 15);
    pty_.Send(reply);
    ASSERT_TRUE(WaitQueued(1));
    EXPECT_EQ(ReadPackage(4), reply.left(4));
    EXPECT_EQ(ReadPackage(100), reply.mid(4));
    EXPECT_EQ(ReadPackage(100), QByteArray());
}

TEST_F(DeviceTest, ClosingDiscardsReceivedPackages) {
    Open();
    pty_.Send(Pattern(5, 13));
    ASSERT_TRUE(WaitQueued(1));
    device_->SetActive(false);
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
    Open();
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
}

TEST_F(DeviceTest, FarEndClosedWhileAPackageIsOpenMakesThePortInactive) {
    // A long interval keeps the package open, its bytes partly still in the
    // driver, when the far end goes away.
    device_->SetPackageInterval(1000);
    Open();
    pty_.Send(Pattern(40, 16));
    testsupport::Pump(100);
    pty_.CloseMaster();
    ASSERT_TRUE(testsupport::WaitFor([&] { return lost_ > 0 && !device_->Active(); }));
    EXPECT_EQ(device_->Read(nullptr, 0), 0);
    EXPECT_EQ(queued_.load(), 0);
    ExpectIdleThenReopen(17);
}

TEST_F(DeviceTest, FarEndClosedMakesThePortInactiveWithoutSpinning) {
    Open();
    pty_.CloseMaster();
    ASSERT_TRUE(testsupport::WaitFor([&] { return lost_ > 0 && !device_->Active(); }));
    EXPECT_FALSE(device_->fGetActive());
    EXPECT_EQ(WritePackage(Pattern(4)), 0);
    EXPECT_EQ(device_->Read(nullptr, 0), 0);

    ASSERT_NO_FATAL_FAILURE(ExpectIdleThenReopen(14));
    const QByteArray hello = Pattern(6, 14);
    EXPECT_EQ(WritePackage(hello), 6);
    EXPECT_EQ(fresh_->Receive(6), hello);
}
