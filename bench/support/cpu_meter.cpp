/*
 * Reads CPU clocks and the per-thread counters under /proc, and turns two readings into
 * differences. ThreadsCpu takes a snapshot keyed by thread id. SplitCpu and ThreadCpuDelta
 * subtract an earlier snapshot from a later one, the first into sums and the second into text.
 * TCpuSpan takes one snapshot when constructed and the other in Stop, so its results stay at zero
 * until Stop has run.
 */
#include "bench/support/cpu_meter.h"

#include <time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "serial/port_thread.h"

namespace bench {

namespace {

double Seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// On Linux the main thread's id equals the process id, so this finds its entry among the task
// directories.
QString GuiTid() { return QString::number(getpid()); }

}  // namespace

double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

std::map<QString, TThreadCpu> ThreadsCpu() {
    std::map<QString, TThreadCpu> threads;
    const QString task = QStringLiteral("/proc/self/task");
    for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        TThreadCpu thread;
        QFile comm(QStringLiteral("%1/%2/comm").arg(task, tid));
        // A thread can end between the listing and this open; its fields then keep their defaults.
        if (comm.open(QIODevice::ReadOnly))
            thread.Name = QString::fromUtf8(comm.readAll()).trimmed();
        // First field: nanoseconds spent on a CPU.
        QFile schedstat(QStringLiteral("%1/%2/schedstat").arg(task, tid));
        if (schedstat.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> fields = schedstat.readAll().split(' ');
            if (!fields.isEmpty()) thread.Seconds = fields[0].toDouble() / 1e9;
        }
        QFile status(QStringLiteral("%1/%2/status").arg(task, tid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                // The prefix is 24 characters long, so mid(24) leaves the number and its
                // whitespace. Matching at the line start keeps out the nonvoluntary count.
                if (line.startsWith("voluntary_ctxt_switches:"))
                    thread.WakeUps = line.mid(24).trimmed().toLong();
            }
        }
        threads[tid] = thread;
    }
    return threads;
}

QString ThreadCpuDelta(const std::map<QString, TThreadCpu>& before,
                       const std::map<QString, TThreadCpu>& after) {
    QStringList parts;
    // Threads that ended before the second reading are not counted; one that started in between
    // counts from zero.
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const bool known = was != before.end();
        const double spent = now.Seconds - (known ? was->second.Seconds : 0.0);
        const long wakeUps = now.WakeUps - (known ? was->second.WakeUps : 0);
        // Both limits must be missed: 0.4 ms with 9 wake-ups is dropped, 0.4 ms with 10 is listed.
        if (spent < 0.0005 && wakeUps < 10) continue;
        parts << QStringLiteral("%1[%2] %3 ms, %4 wake-ups")
                     .arg(tid == GuiTid() ? QStringLiteral("GUI") : now.Name, tid)
                     .arg(spent * 1000, 0, 'f', 1)
                     .arg(wakeUps);
    }
    return parts.join(QStringLiteral(", "));
}

TCpuSplit SplitCpu(const std::map<QString, TThreadCpu>& before,
                   const std::map<QString, TThreadCpu>& after) {
    TCpuSplit split;
    for (const auto& [tid, now] : after) {
        const auto was = before.find(tid);
        const bool known = was != before.end();
        const double spent = now.Seconds - (known ? was->second.Seconds : 0.0);
        const long wakeUps = now.WakeUps - (known ? was->second.WakeUps : 0);
        if (tid == GuiTid()) {
            split.GuiSeconds += spent;
            split.GuiWakeUps += wakeUps;
        } else if (now.Name == QLatin1String(TPortThread::ThreadName)) {
            split.PortSeconds += spent;
            split.PortWakeUps += wakeUps;
        } else {
            split.OtherSeconds += spent;
            split.OtherWakeUps += wakeUps;
        }
    }
    return split;
}

// Members initialize in declaration order, so the scan of /proc is over before the CPU and wall
// clocks are read.
TCpuSpan::TCpuSpan()
    : threadsBefore_(ThreadsCpu()),
      cpuStart_(ProcessCpuSeconds()),
      wallStart_(Seconds(CLOCK_MONOTONIC)) {}

void TCpuSpan::Stop() {
    // The clocks are read before the second scan, which keeps its cost out of the wall and CPU
    // totals.
    wallMs_ = (Seconds(CLOCK_MONOTONIC) - wallStart_) * 1000.0;
    cpuMs_ = (ProcessCpuSeconds() - cpuStart_) * 1000.0;
    const auto threadsAfter = ThreadsCpu();
    split_ = SplitCpu(threadsBefore_, threadsAfter);
    threads_ = ThreadCpuDelta(threadsBefore_, threadsAfter);
}

}  // namespace bench
