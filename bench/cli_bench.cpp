// Command-line snapshot benchmark: vc0706-cli taking the simulated camera's
// default picture at 115200 baud, one program run per picture, against the
// same simulator, the same pictures in the same order and the same protocol
// floor as the window's capture benchmark (capture_bench), so its rows sit
// beside the window's "wall time", "wall/floor" and "tool CPU" rows.
//
// The wall time is the whole run of the program, from starting it to its
// exit (start-up and opening the port included: what a script waits for);
// its CPU time is what the kernel counted for that child, user and system,
// read when it is reaped. It runs with --verbose, whose frame log on
// standard error gives the traffic for the floor (the window keeps the same
// log in its memo).
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/child_run.h"
#include "bench/support/line_traffic.h"
#include "bench/support/row.h"
#include "tests/support/common/sim_program.h"

namespace {

constexpr int Baud = 115200;
constexpr int Snapshots = 3;

struct TRun {
    bench::TChildRun Child;
    bench::TLineTraffic Traffic;
    double LineMs = 0;
    double FloorMs = 0;
    qint64 FileBytes = 0;
    QString Said;  // the program's result line
};

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    if (!app.EnterWorkDirectory()) return 1;
    const QString cli = bench::ProgramPath("VC0706_CLI", QStringLiteral(VC0706_CLI_PROGRAM));
    testsupport::TSimProgram sim(app.Simulator());
    if (!bench::StartSimulator(sim, {QStringLiteral("--baud"), QString::number(Baud)})) return 1;

    std::vector<TRun> runs;
    for (int i = 0; i < Snapshots; ++i) {
        TRun run;
        const QString picture = QStringLiteral("cli%1.jpg").arg(i + 1);
        const QStringList arguments = QStringList{QStringLiteral("--port"), sim.Device()}
                                      << QStringLiteral("--baud") << QString::number(Baud)
                                      << QStringLiteral("--verbose") << QStringLiteral("snapshot")
                                      << QStringLiteral("-o") << picture;
        const bool ok = bench::RunChild(cli, arguments, QStringLiteral("out.txt"),
                                        QStringLiteral("log.txt"), run.Child);
        run.Said = bench::ReadText(QStringLiteral("out.txt")).trimmed();
        if (!ok) {
            std::fprintf(stderr, "snapshot %d: %s exited with %d: %s\n%s", i + 1, qPrintable(cli),
                         run.Child.ExitCode, qPrintable(run.Said),
                         qPrintable(bench::ReadText(QStringLiteral("log.txt"))));
            return 1;
        }
        run.Traffic = bench::TrafficFromLog(bench::ReadText(QStringLiteral("log.txt")));
        run.LineMs = bench::LineMs(run.Traffic, Baud);
        run.FloorMs = bench::FloorMs(run.Traffic, Baud);
        run.FileBytes = QFileInfo(picture).size();
        std::fprintf(stderr,
                     "%d baud, snapshot %d: %lld bytes, %d frames, %d replies (%d reads), "
                     "wall %.0f ms, line %.0f ms, floor %.0f ms, cpu %.1f ms, "
                     "%ld wake-ups; it said: %s\n",
                     Baud, i + 1, static_cast<long long>(run.FileBytes), run.Traffic.Frames,
                     run.Traffic.Replies, run.Traffic.ReadReplies, run.Child.WallMs, run.LineMs,
                     run.FloorMs, run.Child.CpuMs, run.Child.WakeUps, qPrintable(run.Said));
        runs.push_back(run);
    }
    sim.Stop();

    // The median run by wall/floor stands for the benchmark, as in capture_bench.
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) {
        return a.Child.WallMs / a.FloorMs < b.Child.WallMs / b.FloorMs;
    });
    const TRun& r = runs[runs.size() / 2];
    bench::Row(QStringLiteral("picture (%1 baud)").arg(Baud),
               QString::number(r.FileBytes) + QStringLiteral(" bytes"));
    bench::Row(QStringLiteral("CLI wall time, start to exit"), bench::Milliseconds(r.Child.WallMs));
    bench::Row(QStringLiteral("protocol floor"), bench::Milliseconds(r.FloorMs));
    bench::Row(QStringLiteral("CLI wall/floor"),
               QString::number(r.Child.WallMs / r.FloorMs, 'f', 3), QStringLiteral("<= 1.10"));
    bench::Row(QStringLiteral("CLI CPU (user + system)"), bench::Milliseconds(r.Child.CpuMs),
               QStringLiteral("<= tool CPU (capture_bench)"));
    bench::Row(QStringLiteral("CLI CPU / wall"),
               bench::Percent(100.0 * r.Child.CpuMs / r.Child.WallMs),
               QStringLiteral("<= tool CPU / wall (capture_bench)"));
    bench::Row(QStringLiteral("  wake-ups per second, all threads"),
               QString::number(r.Child.WakeUps * 1000.0 / r.Child.WallMs, 'f', 0));

    return r.FileBytes > 0 && r.Traffic.ReadReplies > 0 ? 0 : 1;
}
