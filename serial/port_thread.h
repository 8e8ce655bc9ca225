#pragma once
// A thread with a Qt event loop for the port's objects, started when the port
// opens and joined when it closes.
//
// Work is handed over through a mutex-guarded queue and a wake-up eventfd
// that the loop watches, rather than through posted Qt events, so every
// hand-over is ordered by a lock the thread sanitizer can see.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TPortThread {
  public:
    // The thread's name as the system shows it.
    static constexpr const char* ThreadName = "qzcomm-port";

    TPortThread() = default;
    ~TPortThread();  // stops the thread
    TPortThread(const TPortThread&) = delete;
    TPortThread& operator=(const TPortThread&) = delete;

    // Starts the thread and waits until its event loop runs.
    void Start();
    // Ends the event loop and joins the thread; nothing when not running.
    void Stop();
    bool Running() const { return thread_.joinable(); }
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs fn on the thread and waits until it has run (runs it at once when
    // called on the thread itself, or not at all when the thread is not running).
    void Call(const std::function<void()>& fn);
    // Queues fn to run on the thread; dropped when the thread is not running.
    void Post(std::function<void()> fn);

  private:
    struct TJob {
        std::function<void()> Fn;
        bool* Done = nullptr;  // set under the mutex once Fn ran
    };

    void Run();
    void RunJobs();
    void Wake();

    std::thread thread_;
    int wakeFd_ = -1;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<TJob> jobs_;
    bool started_ = false;
    bool quit_ = false;
};
