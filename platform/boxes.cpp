/*
 * Routes each message to the installed boxes, or to standard error when there are none, until
 * showing is stopped for good.
 */
#include "platform/boxes.h"

#include <QCoreApplication>
#include <cstdio>

namespace platform {

namespace {

// Borrowed: whoever installs the boxes must keep them alive until another pointer or nullptr
// replaces them.
IBoxes* Installed = nullptr;
bool BoxesStopped = false;
uint64_t ShownMessageCount = 0;

QString BoxTitle() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("vc0706-tool") : name;
}

void Show(TBoxKind kind, const QString& text, const QString& caption) {
    if (BoxesStopped) return;
    if (Installed != nullptr) {
        Installed->Show(kind, text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
}

}  // namespace

void InstallBoxes(IBoxes* boxes) { Installed = boxes; }

void StopShowingBoxes() {
    // Set before cancelling, so that a box requested while the dialogs close is already dropped.
    // Nothing here sets it back.
    BoxesStopped = true;
    if (Installed != nullptr) Installed->CancelOpenDialogs();
}

void ShowMessage(const QString& text) {
    // Counts requests, not boxes seen: it rises even after showing has stopped.
    ++ShownMessageCount;
    Show(TBoxKind::Plain, text, BoxTitle());
}

uint64_t MessagesShown() { return ShownMessageCount; }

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
