// Module test bench: `vc0706-cli test` with the built-in plan on one
// simulated camera, then on eight at once (a thread and a link each), every
// simulator paced at 115200 as a module is. The ratio of the two wall times
// says whether the modules are tested side by side or wait for each other.
// Each case runs three times on fresh simulators; the middle run stands for it.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/child_run.h"
#include "bench/support/row.h"
#include "tests/support/common/sim_program.h"

namespace {

constexpr int Runs = 3;
constexpr int Several = 8;

// The wall time of one test of count modules; 0 when it failed.
double TestWallMs(const bench::TBenchApplication& app, const QString& cli, int count,
                  double& cpuMs) {
    std::vector<std::unique_ptr<testsupport::TSimProgram>> sims;
    QStringList arguments;
    for (int i = 0; i < count; ++i) {
        sims.push_back(std::make_unique<testsupport::TSimProgram>(app.Simulator()));
        if (!bench::StartSimulator(*sims.back(),
                                   {QStringLiteral("--baud"), QStringLiteral("115200"),
                                    QStringLiteral("--motion-interval"), QStringLiteral("500")}))
            return 0;
        arguments << QStringLiteral("--port") << sims.back()->Device();
    }
    arguments << QStringLiteral("--baud") << QStringLiteral("115200") << QStringLiteral("test");
    bench::TChildRun run;
    if (!bench::RunChild(cli, arguments, QStringLiteral("out.txt"), QStringLiteral("err.txt"),
                         run)) {
        std::fprintf(stderr, "%d modules: exited with %d: %s\n", count, run.ExitCode,
                     qPrintable(bench::ReadText(QStringLiteral("out.txt"))));
        return 0;
    }
    std::fprintf(stderr, "%d modules: wall %.0f ms, cpu %.0f ms\n", count, run.WallMs, run.CpuMs);
    cpuMs = run.CpuMs;
    return run.WallMs;
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    if (!app.EnterWorkDirectory()) return 1;
    // The EEPROM backups of the size steps stay in the work directory.
    qputenv("XDG_STATE_HOME", QDir::current().filePath(QStringLiteral("state")).toLocal8Bit());
    const QString cli = bench::ProgramPath("VC0706_CLI", QStringLiteral(VC0706_CLI_PROGRAM));

    double middle[2] = {0, 0};
    double cpu[2] = {0, 0};
    const int counts[2] = {1, Several};
    for (int c = 0; c < 2; ++c) {
        std::vector<std::pair<double, double>> walls;
        for (int i = 0; i < Runs; ++i) {
            double cpuMs = 0;
            const double wall = TestWallMs(app, cli, counts[c], cpuMs);
            if (wall <= 0) return 1;
            walls.emplace_back(wall, cpuMs);
        }
        std::sort(walls.begin(), walls.end());
        middle[c] = walls[Runs / 2].first;
        cpu[c] = walls[Runs / 2].second;
    }
    bench::Row(QStringLiteral("test, 1 module at 115200"), bench::Milliseconds(middle[0]));
    bench::Row(QStringLiteral("test, %1 modules at once").arg(Several),
               bench::Milliseconds(middle[1]));
    bench::Row(QStringLiteral("%1 modules / 1 module, wall").arg(Several),
               QString::number(middle[1] / middle[0], 'f', 3), QStringLiteral("<= 1.3"));
    bench::Row(QStringLiteral("CPU of the %1-module test").arg(Several),
               bench::Percent(100.0 * cpu[1] / middle[1]));
    return 0;
}
