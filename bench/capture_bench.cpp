// Capture benchmark: the simulated camera's default picture downloaded through
// the real main window (offscreen), compared with the line time of every byte
// exchanged and with the protocol floor, with the simulated camera pacing its
// replies at each of three rates a module runs at: 38400 (the factory rate of
// many modules), 115200 (the tool's default) and 256000 (the dialog's highest).
//
// The simulator runs as a separate process (vc0706-sim), so the CPU time
// measured here is the tool's alone: its GUI thread, the serial component's
// port thread and the threads Qt draws with.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/cpu_meter.h"
#include "bench/support/line_traffic.h"
#include "bench/support/row.h"
#include "bench/support/tool_port.h"
#include "serial/qz_comm_device.h"
#include "tests/support/common/sim_program.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"

namespace {

constexpr int Captures = 3;

struct TRun {
    double WallMs = 0;
    double CpuMs = 0;
    bench::TCpuSplit Split;
    double LineMs = 0;
    double FloorMs = 0;
    qint64 FileBytes = 0;
    bench::TLineTraffic Traffic;
    QString Threads;
};

TRun MeasureCapture(TForm1& form, int baud) {
    TRun run;
    bench::TCpuSpan span;
    form.BitBtn9->click();
    span.Stop();
    run.WallMs = span.WallMs();
    run.CpuMs = span.CpuMs();
    run.Split = span.Split();
    run.Threads = span.Threads();

    run.Traffic = bench::TrafficFromLog(form.Memo1->toPlainText());
    run.LineMs = bench::LineMs(run.Traffic, baud);
    run.FloorMs = bench::FloorMs(run.Traffic, baud);
    run.FileBytes = QFileInfo(ImageFilePath).size();
    return run;
}

// Captures at one pacing of the simulated camera; false on a failure.
bool CaptureAt(const QString& simulator, int baud) {
    testsupport::TSimProgram sim(simulator);
    TForm1 form;
    if (!bench::StartSimAndOpen(sim, baud, form)) return false;
    std::vector<TRun> runs;
    for (int i = 0; i < Captures; ++i) {
        runs.push_back(MeasureCapture(form, baud));
        const TRun& r = runs.back();
        std::fprintf(stderr,
                     "%d baud, capture %d: %lld bytes, %d frames, %d replies (%d reads), "
                     "wall %.0f ms, line %.0f ms, floor %.0f ms, cpu %.1f ms\n",
                     baud, i + 1, static_cast<long long>(r.FileBytes), r.Traffic.Frames,
                     r.Traffic.Replies, r.Traffic.ReadReplies, r.WallMs, r.LineMs, r.FloorMs,
                     r.CpuMs);
        std::fprintf(stderr, "  by thread: %s\n", qPrintable(r.Threads));
    }
    form.QzComm1->SetActive(false);

    // The median run by wall/floor stands for the benchmark.
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) {
        return a.WallMs / a.FloorMs < b.WallMs / b.FloorMs;
    });
    const TRun& r = runs[runs.size() / 2];
    // The default rate keeps the rows' plain names; others say their rate.
    const QString at = baud == 115200 ? QString() : QStringLiteral(" (%1)").arg(baud);
    const auto percentOfWall = [&](double ms) { return bench::Percent(100.0 * ms / r.WallMs); };
    bench::Row(QStringLiteral("picture (%1 baud)").arg(baud),
               QString::number(r.FileBytes) + QStringLiteral(" bytes"));
    bench::Row(QStringLiteral("wall time") + at, bench::Milliseconds(r.WallMs));
    bench::Row(QStringLiteral("line time") + at, bench::Milliseconds(r.LineMs));
    bench::Row(QStringLiteral("protocol floor") + at, bench::Milliseconds(r.FloorMs));
    bench::Row(QStringLiteral("wall/line") + at, QString::number(r.WallMs / r.LineMs, 'f', 3));
    bench::Row(QStringLiteral("wall/floor") + at, QString::number(r.WallMs / r.FloorMs, 'f', 3),
               QStringLiteral("<= 1.03"));
    bench::Row(QStringLiteral("tool CPU") + at, bench::Milliseconds(r.CpuMs));
    bench::Row(QStringLiteral("tool CPU / wall") + at, percentOfWall(r.CpuMs),
               QStringLiteral("<= 1 %"));
    bench::Row(QStringLiteral("  GUI thread") + at, percentOfWall(r.Split.GuiSeconds * 1000.0));
    bench::Row(QStringLiteral("  serial port thread") + at,
               percentOfWall(r.Split.PortSeconds * 1000.0));
    bench::Row(QStringLiteral("  other threads (Qt drawing pool)") + at,
               percentOfWall(r.Split.OtherSeconds * 1000.0));
    bench::Row(QStringLiteral("  wake-ups per second, GUI / port thread") + at,
               QStringLiteral("%1 / %2")
                   .arg(r.Split.GuiWakeUps * 1000.0 / r.WallMs, 0, 'f', 0)
                   .arg(r.Split.PortWakeUps * 1000.0 / r.WallMs, 0, 'f', 0));
    return r.FileBytes > 0 && r.Traffic.ReadReplies > 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    if (!app.EnterWorkDirectory()) return 1;
    InitImagePaths();

    int status = 0;
    for (const int baud : {38400, 115200, 256000}) {
        if (!CaptureAt(app.Simulator(), baud)) status = 1;
    }
    // The simulator runs as a process of its own, so this is the tool's peak.
    QFile statusFile(QStringLiteral("/proc/self/status"));
    if (statusFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : statusFile.readAll().split('\n')) {
            if (!line.startsWith("VmHWM:")) continue;
            const long kb = line.mid(6).trimmed().split(' ').value(0).toLong();
            bench::Row(QStringLiteral("peak memory of the tool, after the captures"),
                       QStringLiteral("%1 MB").arg(kb / 1024), QStringLiteral("<= 80 MB"));
        }
    }
    return status;
}
