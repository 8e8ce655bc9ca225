/*
 * Runs one program to its end with its output sent to files, and measures that run alone. The wall
 * clock spans spawn to reaping, while CPU time and wake-ups come from the kernel's count for the
 * reaped child.
 */
#include "bench/support/child_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <vector>

extern char** environ;

namespace bench {

namespace {

double Ms(const timeval& tv) {
    return static_cast<double>(tv.tv_sec) * 1000.0 + static_cast<double>(tv.tv_usec) / 1000.0;
}

}  // namespace

bool RunChild(const QString& program, const QStringList& arguments, const QString& outFile,
              const QString& errFile, TChildRun& run) {
    // Owns the bytes that argv points into, so it is filled completely before any pointer is taken
    // and must outlive the spawn.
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
    // posix_spawn does not search PATH, and it returns the error number directly. On a failed
    // start, run keeps its old values.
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
    // Voluntary context switches: the times the child gave up the processor to wait.
    run.WakeUps = usage.ru_nvcsw;
    // A child ended by a signal has no exit status and gets -1, so it counts as failed; the
    // measurements are filled in all the same.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run.ExitCode == 0;
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace bench
