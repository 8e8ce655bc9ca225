#include "ui/receive_timer.h"

#include <utility>

TReceiveTimer::TReceiveTimer(QObject* parent) : QObject(parent) {
    ticks_.setTimerType(Qt::PreciseTimer);
    ticks_.setInterval(interval_);
    connect(&ticks_, &QTimer::timeout, this, &TReceiveTimer::Tick);
}

int TReceiveTimer::Interval() const { return interval_; }

void TReceiveTimer::SetInterval(int ms) {
    interval_ = ms;
    if (ticks_.isActive()) ticks_.setInterval(ms);
}

bool TReceiveTimer::Enabled() const { return enabled_; }

void TReceiveTimer::SetEnabled(bool on) {
    enabled_ = on;
    if (on) {
        Wake();
    } else {
        ticks_.stop();
    }
}

void TReceiveTimer::SetOnTimer(std::function<bool()> handler) { onTimer_ = std::move(handler); }

bool TReceiveTimer::Ticking() const { return ticks_.isActive(); }

void TReceiveTimer::Wake() {
    // The first tick comes as soon as the thread is free, not an interval
    // later: a continuously ticking timer would tick within the interval
    // anyway, and the thread, awake for the notice, needs no second wake-up.
    if (enabled_ && !ticks_.isActive()) ticks_.start(0);
}

void TReceiveTimer::Tick() {
    if (ticks_.interval() != interval_) ticks_.setInterval(interval_);
    const bool moreWaiting = onTimer_ ? onTimer_() : false;
    // The handler may have disabled the timer (a nested port closing).
    if (!moreWaiting || !enabled_) ticks_.stop();
}
