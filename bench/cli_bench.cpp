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
// A last row times a check without --baud of a camera at 38400: the rate
// search's cost, the first rate tried unanswered.
//
// Rows go to stdout as "| measure | value | target |"; details to stderr.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/line_traffic.h"
#include "bench/support/row.h"
#include "tests/support/common/sim_program.h"

extern char** environ;

namespace {

constexpr int Baud = 115200;
constexpr int Snapshots = 3;
// The rate search's row: checks of a camera at this rate, without --baud.
constexpr int FoundBaud = 38400;
constexpr int Checks = 3;

double Ms(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

// What one run of a program took, as the kernel counted it when reaped.
struct TChildRun {
    double WallMs = 0;
    double CpuMs = 0;
    long WakeUps = 0;  // voluntary context switches, all its threads
    int ExitCode = -1;
};

// Runs the program with its standard output and error into files and waits
// for it; false when it could not be started or did not exit with 0.
bool RunChild(const QString& program, const QStringList& arguments, const QString& outFile,
              const QString& errFile, TChildRun& run) {
    std::vector<QByteArray> storage{QFile::encodeName(program)};
    for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage) argv.push_back(item.data());
    argv.push_back(nullptr);

    const QByteArray outPath = QFile::encodeName(outFile);
    const QByteArray errPath = QFile::encodeName(errFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.WallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    run.CpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    run.WakeUps = usage.ru_nvcsw;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run.ExitCode == 0;
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct TRun {
    TChildRun Child;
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
    if (!sim.Start({QStringLiteral("--baud"), QString::number(Baud)})) {
        std::fprintf(stderr, "the simulator did not start; it said: %s\n",
                     qPrintable(sim.Output()));
        return 1;
    }

    std::vector<TRun> runs;
    for (int i = 0; i < Snapshots; ++i) {
        TRun run;
        const QString picture = QStringLiteral("cli%1.jpg").arg(i + 1);
        const QStringList arguments = QStringList{QStringLiteral("--port"), sim.Device()}
                                      << QStringLiteral("--baud") << QString::number(Baud)
                                      << QStringLiteral("--verbose") << QStringLiteral("snapshot")
                                      << QStringLiteral("-o") << picture;
        const bool ok = RunChild(cli, arguments, QStringLiteral("out.txt"),
                                 QStringLiteral("log.txt"), run.Child);
        run.Said = ReadText(QStringLiteral("out.txt")).trimmed();
        if (!ok) {
            std::fprintf(stderr, "snapshot %d: %s exited with %d: %s\n%s", i + 1, qPrintable(cli),
                         run.Child.ExitCode, qPrintable(run.Said),
                         qPrintable(ReadText(QStringLiteral("log.txt"))));
            return 1;
        }
        run.Traffic = bench::TrafficFromLog(ReadText(QStringLiteral("log.txt")));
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

    // The rate search: a camera at 38400 is found at the second rate tried.
    testsupport::TSimProgram slow(app.Simulator());
    if (!slow.Start({QStringLiteral("--baud"), QString::number(FoundBaud)})) {
        std::fprintf(stderr, "the simulator did not start; it said: %s\n",
                     qPrintable(slow.Output()));
        return 1;
    }
    std::vector<double> checkMs;
    for (int i = 0; i < Checks; ++i) {
        TChildRun check;
        if (!RunChild(cli, {QStringLiteral("--port"), slow.Device(), QStringLiteral("check")},
                      QStringLiteral("out.txt"), QStringLiteral("log.txt"), check)) {
            std::fprintf(stderr, "check at %d baud: exited with %d: %s\n", FoundBaud,
                         check.ExitCode, qPrintable(ReadText(QStringLiteral("out.txt"))));
            return 1;
        }
        std::fprintf(stderr, "check at %d baud %d: wall %.0f ms; it said: %s\n", FoundBaud, i + 1,
                     check.WallMs, qPrintable(ReadText(QStringLiteral("out.txt")).trimmed()));
        checkMs.push_back(check.WallMs);
    }
    slow.Stop();
    std::sort(checkMs.begin(), checkMs.end());
    bench::Row(QStringLiteral("check without --baud, camera at %1 (wall time)").arg(FoundBaud),
               bench::Milliseconds(checkMs[checkMs.size() / 2]));
    return r.FileBytes > 0 && r.Traffic.ReadReplies > 0 ? 0 : 1;
}
