#pragma once
// SIGTERM, SIGINT and SIGHUP end a program's run in an orderly way, so that
// the port is closed (and its lock file removed) and a download under way
// leaves no temporary file. The handler only writes to a pipe; the rest runs
// on the GUI thread.

#include <QObject>
#include <functional>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
  public:
    // onSignal runs on the GUI thread, once per signal received.
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TTerminationSignals() override;

  private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};
