// Command-line snapshot benchmark: vc0706-cli taking the simulated camera's
// default picture, one program run per picture, the rate pinned (--baud, as
// a script that knows its camera runs it). Four ways:
// - the default download at 115200, against the same protocol floor as the
//   window's capture benchmark (capture_bench), so its rows sit beside the
//   window's;
// - --fast at 115200, against the line time of the picture's bytes;
// - the reads of --fast without its rate change (--chunk 8192 --delay 0.1)
//   at 38400, against the picture's line time at 38400;
// - --fast on a camera at 38400, which raises the rate for the download,
//   against the picture's line time at 38400.
//
// The wall time is the whole run of the program, from starting it to its
// exit (start-up, opening the port, the freeze, the length, the check and the
// rate changes included: what a script waits for); its CPU time is what the
// kernel counted for that child, user and system, read when it is reaped.
// Each way runs three times against one simulator; the middle run by its
// ratio stands for it. The default run's --verbose frame log gives the
// traffic for the floor (the window keeps the same log in its memo).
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

constexpr int Snapshots = 3;

struct TWay {
    const char* Name;
    int CameraBaud;
    QStringList Options;  // of the snapshot
    bool AgainstFloor;    // else against the picture's line time at CameraBaud
    const char* Target;
};

const TWay Ways[] = {
    {"default download, 115200", 115200, {}, true, "<= 1.10"},
    {"--fast, 115200", 115200, {QStringLiteral("--fast")}, false, "<= 1.03"},
    {"fast reads without rate change, 38400",
     38400,
     {QStringLiteral("--chunk"), QStringLiteral("8192"), QStringLiteral("--delay"),
      QStringLiteral("0.1")},
     false,
     "<= 1.03"},
    {"--fast on a 38400 camera (raised to 115200)",
     38400,
     {QStringLiteral("--fast")},
     false,
     "<= 0.40"},
};

struct TRun {
    bench::TChildRun Child;
    double BaseMs = 0;  // the floor or the line time the wall is held against
    qint64 FileBytes = 0;
    double Ratio() const { return BaseMs > 0 ? Child.WallMs / BaseMs : 0; }
};

bool Measure(const QString& cli, const QString& device, const TWay& way, int i, TRun& run) {
    const QString picture = QStringLiteral("cli%1.jpg").arg(i + 1);
    const QStringList arguments =
        QStringList{QStringLiteral("--port"),    device,
                    QStringLiteral("--baud"),    QString::number(way.CameraBaud),
                    QStringLiteral("--verbose"), QStringLiteral("snapshot"),
                    QStringLiteral("-o"),        picture}
        << way.Options;
    const bool ok = bench::RunChild(cli, arguments, QStringLiteral("out.txt"),
                                    QStringLiteral("log.txt"), run.Child);
    const QString said = bench::ReadText(QStringLiteral("out.txt")).trimmed();
    if (!ok) {
        std::fprintf(stderr, "%s, snapshot %d: exited with %d: %s\n", way.Name, i + 1,
                     run.Child.ExitCode, qPrintable(said));
        return false;
    }
    run.FileBytes = QFileInfo(picture).size();
    const bench::TLineTraffic traffic =
        bench::TrafficFromLog(bench::ReadText(QStringLiteral("log.txt")));
    run.BaseMs = way.AgainstFloor ? bench::FloorMs(traffic, way.CameraBaud)
                                  : run.FileBytes * 10.0 * 1000.0 / way.CameraBaud;
    std::fprintf(stderr,
                 "%s, snapshot %d: %lld bytes, wall %.0f ms, %s %.0f ms, cpu %.1f ms, "
                 "%ld wake-ups; it said: %s\n",
                 way.Name, i + 1, static_cast<long long>(run.FileBytes), run.Child.WallMs,
                 way.AgainstFloor ? "floor" : "line", run.BaseMs, run.Child.CpuMs,
                 run.Child.WakeUps, qPrintable(said));
    return run.FileBytes > 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    if (!app.EnterWorkDirectory()) return 1;
    const QString cli = bench::ProgramPath("VC0706_CLI", QStringLiteral(VC0706_CLI_PROGRAM));

    for (const TWay& way : Ways) {
        testsupport::TSimProgram sim(app.Simulator());
        if (!bench::StartSimulator(sim,
                                   {QStringLiteral("--baud"), QString::number(way.CameraBaud)}))
            return 1;
        std::vector<TRun> runs;
        for (int i = 0; i < Snapshots; ++i) {
            TRun run;
            if (!Measure(cli, sim.Device(), way, i, run)) return 1;
            runs.push_back(run);
        }
        sim.Stop();
        std::sort(runs.begin(), runs.end(),
                  [](const TRun& a, const TRun& b) { return a.Ratio() < b.Ratio(); });
        const TRun& r = runs[runs.size() / 2];
        const QString name = QString::fromUtf8(way.Name);
        bench::Row(name + QStringLiteral(": wall time, start to exit (%1 bytes)").arg(r.FileBytes),
                   bench::Milliseconds(r.Child.WallMs));
        bench::Row(name + (way.AgainstFloor ? QStringLiteral(": protocol floor")
                                            : QStringLiteral(": line time of the picture")),
                   bench::Milliseconds(r.BaseMs));
        bench::Row(name + (way.AgainstFloor ? QStringLiteral(": wall/floor")
                                            : QStringLiteral(": wall/line time")),
                   QString::number(r.Ratio(), 'f', 3), QString::fromUtf8(way.Target));
        bench::Row(name + QStringLiteral(": CPU (user + system)"),
                   bench::Milliseconds(r.Child.CpuMs) + QStringLiteral(" (") +
                       bench::Percent(100.0 * r.Child.CpuMs / r.Child.WallMs) +
                       QStringLiteral(" of the wall time)"),
                   QStringLiteral("<= tool CPU / wall (capture_bench)"));
        bench::Row(name + QStringLiteral(": wake-ups per second, all threads"),
                   QString::number(r.Child.WakeUps * 1000.0 / r.Child.WallMs, 'f', 0));
    }
    return 0;
}
