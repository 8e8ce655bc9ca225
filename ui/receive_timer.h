#pragma once
// Timer1: a timer with an interval and an enabled flag whose ticks run only
// while there is work: Wake() starts them, and they stop at the first tick
// whose handler reports that nothing more waits. A tick that would find
// nothing to do is skipped instead of run, which saves the cost of a bare
// 1 ms timer on an idle port.

#include <QObject>
#include <QTimer>
#include <functional>

class TReceiveTimer : public QObject {
    Q_OBJECT
  public:
    explicit TReceiveTimer(QObject* parent = nullptr);

    int Interval() const;
    void SetInterval(int ms);
    bool Enabled() const;
    // Enabling runs one round of ticks, for whatever waits already.
    void SetEnabled(bool on);

    // The tick handler; it returns whether more work waits after this tick.
    void SetOnTimer(std::function<bool()> handler);

    // Whether ticks are running now (enabled and woken).
    bool Ticking() const;

  public slots:
    // Work has arrived: tick until the handler reports none left.
    void Wake();

  private:
    void Tick();

    QTimer ticks_;
    int interval_ = 1;
    bool enabled_ = true;
    std::function<bool()> onTimer_;
};
