/*
 * Polls each condition from a 2 ms timer and runs its action once.
 */
#include "tests/snapshot/when.h"

#include <utility>

namespace snapshottest {

void TWhen::Add(std::function<bool()> condition, std::function<void()> action) {
    auto step = std::make_unique<TStep>();
    // The step lives on the heap, so this pointer stays good when steps_ grows.
    TStep* raw = step.get();
    raw->Timer.setInterval(2);
    QObject::connect(&raw->Timer, &QTimer::timeout,
                     [raw, condition = std::move(condition), action = std::move(action)] {
                         if (raw->Done || !condition()) return;
                         // Set before the action, which may run a nested event loop and must not
                         // be started again there.
                         raw->Done = true;
                         raw->Timer.stop();
                         action();
                     });
    raw->Timer.start();
    steps_.push_back(std::move(step));
}

int TWhen::Pending() const {
    int pending = 0;
    for (const auto& step : steps_) pending += step->Done ? 0 : 1;
    return pending;
}

}  // namespace snapshottest
