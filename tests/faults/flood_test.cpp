// Streams the tool did not ask for: a flood of short packages and one burst
// longer than a package may be (4096 bytes), while the tool is idle and in
// the middle of a download.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <string>

#include "tests/faults/fault_fixture.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace faulttest {
namespace {

using testsupport::PrintTo;

constexpr int FloodPackages = 60;
// Longer than the component's package silence (20 ms, checked on a 20 ms
// timer), so that every flood package is a package of its own.
constexpr int FloodGapMs = 50;
constexpr int BurstBytes = 5000;

struct TStreamCase {
    std::string Name;
    // Empty: the stream comes while the tool is idle; else it starts the
    // moment Memo2 gets a line beginning with this, during a snapshot.
    QString StartAtResultLine;
    std::function<void(sim::TSimCamera&)> Send;
    // Seen in the monitor once the stream has ended.
    QString LastBytes;
    // Packages the monitor must all show: none may be lost.
    QStringList AllShown;
};

// The flood's packages in the monitor's hex form, AA 55 00 00 to AA 55 00 3B.
QStringList FloodPackagesHex() {
    QStringList packages;
    for (int j = 0; j < FloodPackages; ++j) {
        packages << QStringLiteral("AA 55 %1 %2")
                        .arg(j >> 8, 2, 16, QLatin1Char('0'))
                        .arg(j & 0xFF, 2, 16, QLatin1Char('0'))
                        .toUpper();
    }
    return packages;
}

class StreamTest : public TFaultTest, public ::testing::WithParamInterface<TStreamCase> {
  protected:
    bool MonitorHolds(const QString& bytes) {
        return Rig().Form2().Memo1->toPlainText().contains(bytes);
    }

    // Waits until the monitor has shown no new package for quietMs.
    bool MonitorQuietFor(int quietMs) {
        QPlainTextEdit* monitor = Rig().Form2().Memo1;
        int blocks = monitor->blockCount();
        QElapsedTimer quiet;
        quiet.start();
        return testsupport::WaitFor([&] {
            if (monitor->blockCount() != blocks) {
                blocks = monitor->blockCount();
                quiet.restart();
            }
            return quiet.elapsed() >= quietMs;
        });
    }
};

TEST_P(StreamTest, TheToolKeepsUpAndNeverWritesAWrongByte) {
    const TStreamCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartRig());
    // The monitor shows every package, and so when the stream has ended.
    Form().BitBtn6->click();
    ASSERT_TRUE(MonitorShown());
    const std::vector<uint8_t> frame = DistinctBytes(8192, 11);
    Sim().SetFrameBuffer(frame);

    if (c.StartAtResultLine.isEmpty()) {
        c.Send(Sim());
        // A click while the stream arrives still takes effect (its result
        // may be either).
        Form().BitBtn2->click();
        const QStringList results = ResultLines();
        ASSERT_FALSE(results.isEmpty());
        EXPECT_TRUE(results.last().startsWith(QStringLiteral("通讯检验：")));
    } else {
        bool sent = false;
        QMetaObject::Connection hook = QObject::connect(
            Form().Memo2, &QPlainTextEdit::textChanged, Form().Memo2,
            [&] {
                const QStringList lines = ResultLines();
                if (sent || lines.isEmpty() || !lines.last().startsWith(c.StartAtResultLine))
                    return;
                sent = true;
                c.Send(Sim());  // inside the capture, before its next request
            },
            Qt::DirectConnection);
        Form().BitBtn9->click();
        QObject::disconnect(hook);
        ASSERT_TRUE(sent) << "the capture never wrote " << c.StartAtResultLine.toStdString();
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return MonitorHolds(c.LastBytes); }))
        << "the end of the stream never showed in the monitor";
    // Replies the camera still owes come after the stream.
    EXPECT_TRUE(MonitorQuietFor(500));
    for (const QString& package : c.AllShown) {
        EXPECT_TRUE(MonitorHolds(package)) << "lost: " << package.toStdString();
    }
    Rig().Form2().hide();

    EXPECT_TRUE(Rig().Modals().Boxes().isEmpty());
    ExpectRecovered();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamTest,
    ::testing::Values(
        TStreamCase{"FloodWhileIdle",
                    {},
                    [](sim::TSimCamera& sim) { sim.SendFlood(FloodPackages, FloodGapMs); },
                    QStringLiteral("AA 55 00 3B"),
                    FloodPackagesHex()},
        TStreamCase{"FloodDuringADownload",
                    QStringLiteral("length: "),
                    [](sim::TSimCamera& sim) { sim.SendFlood(FloodPackages, FloodGapMs); },
                    QStringLiteral("AA 55 00 3B"),
                    {}},
        TStreamCase{"BurstWhileIdle",
                    {},
                    [](sim::TSimCamera& sim) { sim.SendBurst(BurstBytes); },
                    QStringLiteral("F8 F9 FA FB FC FD FE FF"),
                    {}},
        TStreamCase{"BurstDuringADownload",
                    QStringLiteral("read 2048  %25"),
                    [](sim::TSimCamera& sim) { sim.SendBurst(BurstBytes); },
                    QStringLiteral("F8 F9 FA FB FC FD FE FF"),
                    {}}),
    [](const ::testing::TestParamInfo<TStreamCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace faulttest
