/*
 * Runs a list of steps in order from timers, so that they can act while the code under test pumps
 * events. Each step polls its condition only after the one before it has fired, and a watchdog
 * started by the constructor limits the whole script. The script needs a running event loop.
 */
#include "tests/faults/fault_script.h"

#include <gtest/gtest.h>

#include <utility>

namespace faulttest {

namespace {
constexpr int PollMs = 5;
}

TFaultScript::TFaultScript(int limitMs, std::function<void()> rescue)
    : lastActed_(std::chrono::steady_clock::now()), rescue_(std::move(rescue)) {
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] { GiveUp(); });
    watchdog_.start(limitMs);
}

TFaultScript::~TFaultScript() {
    watchdog_.stop();
    for (auto& step : steps_) step->Timer.stop();
}

TFaultScript& TFaultScript::When(QString what, std::function<bool()> condition,
                                 std::function<void()> action) {
    auto step = std::make_unique<TStep>();
    step->What = std::move(what);
    step->Condition = std::move(condition);
    step->Action = std::move(action);
    step->Timer.setInterval(PollMs);
    // The index stays valid while the list grows, also when an action adds steps.
    const size_t index = steps_.size();
    QObject::connect(&step->Timer, &QTimer::timeout, [this, index] { Fire(index); });
    steps_.push_back(std::move(step));
    // If the previous step is still waiting, Fire arms this one later.
    if (index == 0 || steps_[index - 1]->Done) Arm(index);
    return *this;
}

TFaultScript& TFaultScript::After(QString what, int ms, std::function<void()> action) {
    return When(
        std::move(what),
        [this, ms] {
            return std::chrono::steady_clock::now() - lastActed_ >= std::chrono::milliseconds(ms);
        },
        std::move(action));
}

void TFaultScript::Arm(size_t index) {
    if (gaveUp_) return;
    steps_[index]->Timer.start();
}

void TFaultScript::Fire(size_t index) {
    TStep& step = *steps_[index];
    if (step.Done || gaveUp_ || !step.Condition()) return;
    step.Done = true;
    step.Timer.stop();
    lastActed_ = std::chrono::steady_clock::now();
    // Armed before the action runs: an action may block in a nested event loop, such as a click
    // that starts a capture, and later steps must be able to fire inside it.
    if (index + 1 < steps_.size()) Arm(index + 1);
    if (step.Action) step.Action();
    if (Finished()) watchdog_.stop();
}

bool TFaultScript::Finished() const {
    for (const auto& step : steps_) {
        if (!step->Done) return false;
    }
    return true;
}

QString TFaultScript::Waiting() const {
    for (const auto& step : steps_) {
        if (!step->Done) return step->What;
    }
    return {};
}

void TFaultScript::GiveUp() {
    if (Finished()) return;
    gaveUp_ = true;
    for (auto& step : steps_) step->Timer.stop();
    ADD_FAILURE() << "the script did not get through in time; waiting for: "
                  << Waiting().toStdString();
    // Runs after the failure is recorded, to let loops that still wait come to an end.
    if (rescue_) rescue_();
}

}  // namespace faulttest
