#include "platform/boxes.h"

#include <QCoreApplication>
#include <cstdio>

namespace platform {

namespace {

IBoxes* installed = nullptr;
bool boxesStopped = false;
uint64_t messagesShown = 0;

QString BoxTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("vc0706-tool") : name;
}

void Show(TBoxKind kind, const QString& text, const QString& caption) {
    if (boxesStopped) return;
    if (installed != nullptr) {
        installed->Show(kind, text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}

}  // namespace

void InstallBoxes(IBoxes* boxes) { installed = boxes; }

void StopShowingBoxes() {
    boxesStopped = true;
    if (installed != nullptr) installed->CancelOpenDialogs();
}

void ShowMessage(const QString& text) {
    ++messagesShown;
    Show(TBoxKind::Plain, text, BoxTitle());
}

uint64_t MessagesShown() { return messagesShown; }

void MessageBox(const QString& text, const QString& caption) {
    Show(TBoxKind::Plain, text, caption);
}

void ShowException(const std::exception& error) {
    Show(TBoxKind::Error, QString::fromUtf8(error.what()), BoxTitle());
}

void ShowUnknownException() {
    Show(TBoxKind::Error, QStringLiteral("An unknown error occurred."), BoxTitle());
}

}  // namespace platform
