#pragma once
// A user's actions against a running handler, in order: each step waits for
// its condition, then acts, from the event loop (nested in whatever handler
// waits at that moment). The next step starts watching before an action
// runs, so an action that blocks (a click that starts a mode) does not hold
// up the steps after it. Should the script not get through in time, it
// fails the test and runs a rescue action (e.g. setting the modes' captions
// to idle, so that their loops end instead of hanging the test).

#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace faulttest {

class TFaultScript {
  public:
    TFaultScript(int limitMs, std::function<void()> rescue);
    ~TFaultScript();
    TFaultScript(const TFaultScript&) = delete;
    TFaultScript& operator=(const TFaultScript&) = delete;

    // Acts once condition holds, after the step before has acted.
    TFaultScript& When(QString what, std::function<bool()> condition, std::function<void()> action);
    // Acts ms milliseconds after the step before has acted.
    TFaultScript& After(QString what, int ms, std::function<void()> action);

    bool Finished() const;
    // The step being waited for, or empty.
    QString Waiting() const;

  private:
    struct TStep {
        QString What;
        std::function<bool()> Condition;
        std::function<void()> Action;
        QTimer Timer;
        bool Done = false;
    };
    void Arm(size_t index);
    void Fire(size_t index);
    void GiveUp();

    std::vector<std::unique_ptr<TStep>> steps_;
    std::chrono::steady_clock::time_point lastActed_;
    QTimer watchdog_;
    std::function<void()> rescue_;
    bool gaveUp_ = false;
};

}  // namespace faulttest
