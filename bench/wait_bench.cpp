// Waiting without burning a core: the tool's CPU while its port is open to the
// simulated camera and nothing arrives, in the three ways it waits: the idle
// message loop, the reset's second of PumpDelay, and a WaitForReply whose 100
// polls all find nothing.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "bench/support/bench_application.h"
#include "bench/support/cpu_meter.h"
#include "bench/support/row.h"
#include "bench/support/tool_port.h"
#include "camera/camera_link.h"
#include "serial/qz_comm_device.h"
#include "tests/support/common/sim_program.h"
#include "ui/main_window.h"

namespace {

constexpr int IdleMs = 3000;
constexpr uint32_t ResetPumpMs = 1000;
constexpr uint16_t NoReplyPolls = 100;
const QString CpuTarget = QStringLiteral("< 2 %");

void IdleLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Measure(const QString& name, const std::function<void()>& wait) {
    bench::TCpuSpan span;
    wait();
    span.Stop();
    const double seconds = span.WallMs() / 1000.0;
    const bench::TCpuSplit& split = span.Split();
    bench::Row(name + QStringLiteral(": tool CPU / wall"), bench::Percent(span.CpuPercent()),
               CpuTarget);
    bench::Row(name + QStringLiteral(": wake-ups per second, GUI / port thread"),
               QStringLiteral("%1 / %2")
                   .arg(split.GuiWakeUps / seconds, 0, 'f', 0)
                   .arg(split.PortWakeUps / seconds, 0, 'f', 0));
    std::fprintf(stderr, "%s: wall %.0f ms, cpu %.2f ms; %s\n", qPrintable(name), span.WallMs(),
                 span.CpuMs(), qPrintable(span.Threads()));
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    testsupport::TSimProgram sim(app.Simulator());
    TForm1 form;
    if (!bench::StartSimAndOpen(sim, 115200, form)) return 1;
    // Start-up's own work (painting, fonts) out of the way first.
    IdleLoop(500);

    Measure(QStringLiteral("idle open port, %1 s").arg(IdleMs / 1000), [] { IdleLoop(IdleMs); });
    Measure(QStringLiteral("PumpDelay(%1)").arg(ResetPumpMs),
            [] { Vc0706::TCameraLink::PumpDelay(ResetPumpMs); });
    Measure(QStringLiteral("WaitForReply, %1 empty polls").arg(NoReplyPolls), [&form] {
        form.Link().ClearReceived();
        const int16_t got = form.Link().WaitForReply(5, NoReplyPolls);
        if (got != 0) std::fprintf(stderr, "unexpected bytes during the wait: %d\n", got);
    });

    form.QzComm1->SetActive(false);
    return 0;
}
