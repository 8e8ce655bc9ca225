// Message dispatch, the tick counter and the message boxes, on top of Qt.

#include "platform/app_services.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDialog>
#include <QMessageBox>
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
    // Made on first use, on the GUI thread, and kept for the whole run.
    static TWakeUpReceiver* receiver = new TWakeUpReceiver;
    return *receiver;
}

QString BoxTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("vc0706-tool") : name;
}

bool boxesStopped = false;
uint64_t messagesShown = 0;

void ShowBox(QMessageBox::Icon icon, const QString& text, const QString& caption) {
    if (boxesStopped) return;
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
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

void SetTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

void StopShowingBoxes() {
    boxesStopped = true;
    // Each open dialog's exec() returns, as after Cancel, once its handler resumes.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
}

void QuitApplication() {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

void ShowMessage(const QString& text) {
    ++messagesShown;
    ShowBox(QMessageBox::NoIcon, text, BoxTitle());
}

uint64_t MessagesShown() { return messagesShown; }

void MessageBox(const QString& text, const QString& caption) {
    ShowBox(QMessageBox::NoIcon, text, caption);
}

void ShowException(const std::exception& error) {
    ShowBox(QMessageBox::Critical, QString::fromUtf8(error.what()), BoxTitle());
}

void ShowUnknownException() {
    ShowBox(QMessageBox::Critical, QStringLiteral("An unknown error occurred."), BoxTitle());
}

}  // namespace platform
