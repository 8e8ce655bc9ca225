#pragma once
// Scripted user actions for tests that drive a running mode: each action runs
// once, from the event loop (nested in whatever handler waits then), the first
// time its condition holds. Every action has a timer of its own, so an action
// that blocks (a click that starts a mode) does not hold up the others.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace snapshottest {

class TWhen {
  public:
    TWhen() = default;
    TWhen(const TWhen&) = delete;
    TWhen& operator=(const TWhen&) = delete;

    void Add(std::function<bool()> condition, std::function<void()> action);
    // Actions whose condition has not held yet.
    int Pending() const;

  private:
    struct TStep {
        QTimer Timer;
        bool Done = false;
    };
    std::vector<std::unique_ptr<TStep>> steps_;
};

}  // namespace snapshottest
