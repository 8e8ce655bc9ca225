// Message dispatch and the tick counter, on top of Qt Core.

#include "platform/app_services.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {

namespace {

std::function<uint32_t()>& TickSource() {
    static std::function<uint32_t()> source;
    return source;
}

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);  // wraps like the system counter
}

// Receives the wake-up timers of WaitForMessages; they need no handling.
class TWakeUpReceiver : public QObject {
  protected:
    void timerEvent(QTimerEvent* /*event*/) override {}
};

QObject& WakeUpReceiver() {
    // One per thread, made there on first use: a timer is started on an
    // object of the thread that waits (each camera link waits on its own).
    thread_local TWakeUpReceiver receiver;
    return receiver;
}

}  // namespace

void ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WaitForMessages(uint32_t maxMs) {
    if (maxMs == 0) {
        ProcessMessages();
        return;
    }
    // The wake-up timer bounds the sleep; any other event ends it earlier. A
    // bare timer id on a shared receiver: no object is made per wait.
    QBasicTimer wakeUp;
    wakeUp.start(static_cast<int>(std::min<uint32_t>(maxMs, INT32_MAX)), Qt::PreciseTimer,
                 &WakeUpReceiver());
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    wakeUp.stop();
    // Events posted while the pass above ran, or whose posting woke it but
    // which the dispatcher leaves for its next pass, go out before the wait
    // returns. (No second pass: that would poll the system once more.)
    QCoreApplication::sendPostedEvents();
}

uint32_t GetTickCount() {
    const auto& source = TickSource();
    return source ? source() : SteadyMilliseconds();
}

uint32_t MsSince(uint32_t start) { return GetTickCount() - start; }

void SetTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

void QuitApplication() {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

}  // namespace platform
