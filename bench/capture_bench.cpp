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

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/support/bench_application.h"
#include "bench/support/cpu_meter.h"
#include "bench/support/row.h"
#include "bench/support/tool_port.h"
#include "camera/snapshot.h"
#include "serial/qz_comm_device.h"
#include "tests/support/common/sim_program.h"
#include "ui/main_window.h"

namespace {

constexpr double BitsPerByte = 10.0;
constexpr int Captures = 3;
// The simulated camera's two pauses inside every frame-buffer read reply
// (between header and data, and between data and trailer).
constexpr double ReadReplyGapsMs = 2 * 30.0;
// Silence after which the serial component closes a received package.
constexpr double PackageCloseMs = 20.0;

// What one capture put on the line, read back from the command log.
struct Traffic {
    long sentBytes = 0;
    long receivedBytes = 0;
    int replies = 0;
    int readReplies = 0;
    int frames = 0;
};

Traffic TrafficFromLog(const QString& log) {
    static const QRegularExpression received(QStringLiteral("^UART RECEIVE\\[(\\d+) Bytes\\]"));
    Traffic traffic;
    bool lastWasRead = false;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("SEND CMD: "))) {
            const QStringList bytes = line.mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            traffic.sentBytes += bytes.size();
            ++traffic.frames;
            lastWasRead = bytes.size() > 2 && bytes[2] == QStringLiteral("32");
            continue;
        }
        const auto match = received.match(line);
        if (!match.hasMatch()) continue;
        const long count = match.captured(1).toLong();
        traffic.receivedBytes += count;
        if (count > 0) {
            ++traffic.replies;
            if (lastWasRead) ++traffic.readReplies;
        }
    }
    return traffic;
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    bench::TCpuSplit split;
    double lineMs = 0;
    double floorMs = 0;
    qint64 fileBytes = 0;
    Traffic traffic;
    QString threads;
};

Run MeasureCapture(TForm1& form, int baud) {
    Run run;
    bench::TCpuSpan span;
    form.BitBtn9->click();
    span.Stop();
    run.wallMs = span.WallMs();
    run.cpuMs = span.CpuMs();
    run.split = span.Split();
    run.threads = span.Threads();

    run.traffic = TrafficFromLog(form.Memo1->toPlainText());
    const double byteMs = BitsPerByte * 1000.0 / baud;
    run.lineMs = (run.traffic.sentBytes + run.traffic.receivedBytes) * byteMs;
    run.floorMs = run.lineMs + run.traffic.readReplies * ReadReplyGapsMs +
                  run.traffic.replies * PackageCloseMs;
    run.fileBytes = QFileInfo(Vc0706::ImageFilePath).size();
    return run;
}

// Captures at one pacing of the simulated camera; false on a failure.
bool CaptureAt(const QString& simulator, int baud) {
    testsupport::TSimProgram sim(simulator);
    TForm1 form;
    if (!bench::StartSimAndOpen(sim, baud, form)) return false;
    std::vector<Run> runs;
    for (int i = 0; i < Captures; ++i) {
        runs.push_back(MeasureCapture(form, baud));
        const Run& r = runs.back();
        std::fprintf(stderr,
                     "%d baud, capture %d: %lld bytes, %d frames, %d replies (%d reads), "
                     "wall %.0f ms, line %.0f ms, floor %.0f ms, cpu %.1f ms\n",
                     baud, i + 1, static_cast<long long>(r.fileBytes), r.traffic.frames,
                     r.traffic.replies, r.traffic.readReplies, r.wallMs, r.lineMs, r.floorMs,
                     r.cpuMs);
        std::fprintf(stderr, "  by thread: %s\n", qPrintable(r.threads));
    }
    form.QzComm1->SetActive(false);

    // The median run by wall/floor stands for the benchmark.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
        return a.wallMs / a.floorMs < b.wallMs / b.floorMs;
    });
    const Run& r = runs[runs.size() / 2];
    // The default rate keeps the rows' plain names; others say their rate.
    const QString at = baud == 115200 ? QString() : QStringLiteral(" (%1)").arg(baud);
    const auto percentOfWall = [&](double ms) { return bench::Percent(100.0 * ms / r.wallMs); };
    bench::Row(QStringLiteral("picture (%1 baud)").arg(baud),
               QString::number(r.fileBytes) + QStringLiteral(" bytes"));
    bench::Row(QStringLiteral("wall time") + at, bench::Milliseconds(r.wallMs));
    bench::Row(QStringLiteral("line time") + at, bench::Milliseconds(r.lineMs));
    bench::Row(QStringLiteral("protocol floor") + at, bench::Milliseconds(r.floorMs));
    bench::Row(QStringLiteral("wall/line") + at, QString::number(r.wallMs / r.lineMs, 'f', 3));
    bench::Row(QStringLiteral("wall/floor") + at, QString::number(r.wallMs / r.floorMs, 'f', 3),
               QStringLiteral("<= 1.10"));
    bench::Row(QStringLiteral("tool CPU") + at, bench::Milliseconds(r.cpuMs));
    bench::Row(QStringLiteral("tool CPU / wall") + at, percentOfWall(r.cpuMs),
               QStringLiteral("< 2 %"));
    bench::Row(QStringLiteral("  GUI thread") + at, percentOfWall(r.split.GuiSeconds * 1000.0));
    bench::Row(QStringLiteral("  serial port thread") + at,
               percentOfWall(r.split.PortSeconds * 1000.0));
    bench::Row(QStringLiteral("  other threads (Qt drawing pool)") + at,
               percentOfWall(r.split.OtherSeconds * 1000.0));
    bench::Row(QStringLiteral("  wake-ups per second, GUI / port thread") + at,
               QStringLiteral("%1 / %2")
                   .arg(r.split.GuiWakeUps * 1000.0 / r.wallMs, 0, 'f', 0)
                   .arg(r.split.PortWakeUps * 1000.0 / r.wallMs, 0, 'f', 0));
    return r.fileBytes > 0 && r.traffic.readReplies > 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::TBenchApplication app(argc, argv);
    QTemporaryDir workDir;
    if (!workDir.isValid() || !QDir::setCurrent(workDir.path())) {
        std::fprintf(stderr, "no working directory\n");
        return 1;
    }
    Vc0706::InitImagePaths();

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
