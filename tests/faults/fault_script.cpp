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
    for (auto& step : steps_) step->timer.stop();
}

TFaultScript& TFaultScript::When(QString what, std::function<bool()> condition,
                                 std::function<void()> action) {
    auto step = std::make_unique<TStep>();
    step->what = std::move(what);
    step->condition = std::move(condition);
    step->action = std::move(action);
    step->timer.setInterval(PollMs);
    const size_t index = steps_.size();
    QObject::connect(&step->timer, &QTimer::timeout, [this, index] { Fire(index); });
    steps_.push_back(std::move(step));
    if (index == 0 || steps_[index - 1]->done) Arm(index);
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
    steps_[index]->timer.start();
}

void TFaultScript::Fire(size_t index) {
    TStep& step = *steps_[index];
    if (step.done || gaveUp_ || !step.condition()) return;
    step.done = true;
    step.timer.stop();
    lastActed_ = std::chrono::steady_clock::now();
    if (index + 1 < steps_.size()) Arm(index + 1);
    if (step.action) step.action();
    if (Finished()) watchdog_.stop();
}

bool TFaultScript::Finished() const {
    for (const auto& step : steps_) {
        if (!step->done) return false;
    }
    return true;
}

QString TFaultScript::Waiting() const {
    for (const auto& step : steps_) {
        if (!step->done) return step->what;
    }
    return {};
}

void TFaultScript::GiveUp() {
    if (Finished()) return;
    gaveUp_ = true;
    for (auto& step : steps_) step->timer.stop();
    ADD_FAILURE() << "the script did not get through in time; waiting for: "
                  << Waiting().toStdString();
    if (rescue_) rescue_();
}

}  // namespace faulttest
