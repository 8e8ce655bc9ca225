/*
 * Runs queued functions in order on a dedicated thread. Callers append a job under the mutex, then
 * write to an eventfd; the thread's Qt loop sees it readable and drains the queue. One condition
 * variable serves both the start handshake and callers waiting for their job.
 */
#include "serial/port_thread.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QEventLoop>
#include <QSocketNotifier>
#include <cstdint>

TPortThread::~TPortThread() { Stop(); }

void TPortThread::Start() {
    if (Running()) return;
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        quit_ = false;
    }
    thread_ = std::thread([this] { Run(); });
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [this] { return started_; });
}

void TPortThread::Stop() {
    if (!Running()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    Wake();
    // The notifier watches the eventfd until the loop ends, so the join must precede the close.
    thread_.join();
    ::close(wakeFd_);
    wakeFd_ = -1;
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

void TPortThread::Call(const std::function<void()>& fn) {
    if (IsCurrent()) {
        fn();
        return;
    }
    if (!Running()) return;
    bool done = false;
    {
        std::lock_guard lock(mutex_);
        // The job points into this stack frame, which stays valid because the wait below outlasts
        // it.
        jobs_.push_back({fn, &done});
    }
    Wake();
    std::unique_lock lock(mutex_);
    cond_.wait(lock, [&done] { return done; });
}

void TPortThread::Post(std::function<void()> fn) {
    if (!Running()) return;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({std::move(fn), nullptr});
    }
    Wake();
}

void TPortThread::Wake() {
    const uint64_t one = 1;
    // The write fails on a full counter, but the eventfd is then readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void TPortThread::Run() {
    // Named so that tools (top -H, perf, the benchmarks) can tell it apart.
    pthread_setname_np(pthread_self(), ThreadName);
    QEventLoop loop;
    QSocketNotifier notifier(wakeFd_, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [this, &loop] {
        uint64_t count = 0;
        // Reading resets the counter before the drain, so a job queued meanwhile wakes the loop
        // again.
        [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
        RunJobs();
        std::lock_guard lock(mutex_);
        if (quit_) loop.quit();
    });
    {
        std::lock_guard lock(mutex_);
        started_ = true;
    }
    cond_.notify_all();
    loop.exec();
    // Runs jobs queued between the last drain and the quit check, releasing their waiting callers.
    RunJobs();
}

void TPortThread::RunJobs() {
    for (;;) {
        TJob job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so the job itself may call Post.
        job.Fn();
        if (job.Done != nullptr) {
            {
                std::lock_guard lock(mutex_);
                *job.Done = true;
            }
            cond_.notify_all();
        }
    }
}
