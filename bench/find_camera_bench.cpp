// Finding the camera: vc0706-cli doctor on one port, and check without
// --baud, against a simulated camera at 38400 baud (the rate most modules
// leave the factory at, second in the order tried). Each run is a whole
// program run, start to exit, the median of a few.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/child_run.h"
#include "bench/support/row.h"
#include "tests/support/common/sim_program.h"

namespace {

constexpr int CameraBaud = 38400;
constexpr int Runs = 5;

// The median wall time of the runs, or a negative value when one failed.
double MedianWallMs(const QString& cli, const QStringList& arguments, const char* what) {
    std::vector<double> walls;
    for (int i = 0; i < Runs; ++i) {
        bench::TChildRun run;
        const bool ok = bench::RunChild(cli, arguments, QStringLiteral("out.txt"),
                                        QStringLiteral("err.txt"), run);
        const QString said = bench::ReadText(QStringLiteral("out.txt")).trimmed();
        std::fprintf(stderr, "%s, run %d: exit %d, wall %.0f ms, cpu %.1f ms; last line: %s\n",
                     what, i + 1, run.ExitCode, run.WallMs, run.CpuMs,
                     qPrintable(said.section(QLatin1Char('\n'), -1)));
        if (!ok) {
            std::fprintf(stderr, "%s", qPrintable(bench::ReadText(QStringLiteral("err.txt"))));
            return -1;
        }
        walls.push_back(run.WallMs);
    }
    std::sort(walls.begin(), walls.end());
    return walls[walls.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    if (!app.EnterWorkDirectory()) return 1;
    const QString cli = bench::ProgramPath("VC0706_CLI", QStringLiteral(VC0706_CLI_PROGRAM));
    testsupport::TSimProgram sim(app.Simulator());
    if (!bench::StartSimulator(sim, {QStringLiteral("--baud"), QString::number(CameraBaud)}))
        return 1;
    const double doctor = MedianWallMs(
        cli, {QStringLiteral("doctor"), QStringLiteral("--port"), sim.Device()}, "doctor");
    const double check =
        MedianWallMs(cli, {QStringLiteral("--port"), sim.Device(), QStringLiteral("check")},
                     "check without --baud");
    sim.Stop();
    if (doctor < 0 || check < 0) return 1;
    bench::Row(QStringLiteral("doctor, one port, camera at %1 baud").arg(CameraBaud),
               bench::Milliseconds(doctor), QStringLiteral("< 2000 ms"));
    bench::Row(QStringLiteral("check without --baud, camera at %1 baud").arg(CameraBaud),
               bench::Milliseconds(check), QStringLiteral("< 2000 ms"));
    return 0;
}
