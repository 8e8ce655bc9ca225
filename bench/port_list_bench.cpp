// What opening the port dialog costs: listing the ports (Qt's port info, the
// free pseudo-terminals, the programs on their master sides from /proc, the
// by-id names) and building the dialog, with vc0706-sim running so that one
// free pseudo-terminal has a program to name.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <QElapsedTimer>
#include <QList>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench/support/bench_application.h"
#include "bench/support/row.h"
#include "serial/port_list.h"
#include "serial/process_table.h"
#include "serial/settings_dialog.h"
#include "tests/support/common/sim_program.h"

namespace {

constexpr int Runs = 20;

// The median wall time of Runs calls.
double MedianMs(const std::function<void()>& work) {
    QList<double> times;
    for (int i = 0; i < Runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        work();
        times << clock.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[Runs / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    testsupport::TSimProgram sim(app.Simulator());
    if (!bench::StartSimulator(sim, {})) return 1;

    int listed = 0;
    const double listMs = MedianMs([&] { listed = static_cast<int>(ListSerialPorts().size()); });
    const double dialogMs = MedianMs([] { TQzCommSettingsDialog dialog; });
    bench::Row(QStringLiteral("port list, median of %1").arg(Runs), bench::Milliseconds(listMs),
               QStringLiteral("< 50 ms"));
    bench::Row(QStringLiteral("settings dialog built, median of %1").arg(Runs),
               bench::Milliseconds(dialogMs), QStringLiteral("< 100 ms"));
    std::fprintf(stderr, "%d ports listed, %d processes; list %.2f ms, dialog %.2f ms\n", listed,
                 static_cast<int>(ProcessIds().size()), listMs, dialogMs);
    return 0;
}
