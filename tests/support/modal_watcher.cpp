/*
 * Polls for the active modal window every 10 ms and closes it with the answer a test has chosen.
 * The timer fires inside the nested event loop of the blocking window, so the code that opened it
 * gets control back.
 */
#include "tests/support/modal_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>

TModalWatcher::TModalWatcher(DialogAnswer answer) : answer_(answer) {
    // Runs inside the modal windows' own event loops.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &TModalWatcher::Look);
    timer_.start();
}

void TModalWatcher::SetDialogAnswer(DialogAnswer answer) { answer_ = answer; }

const QList<TSeenBox>& TModalWatcher::Boxes() const { return boxes_; }

QStringList TModalWatcher::Texts() const {
    QStringList texts;
    for (const TSeenBox& box : boxes_) texts << box.Text;
    return texts;
}

int TModalWatcher::DialogCount() const { return dialogs_; }

void TModalWatcher::Clear() {
    boxes_.clear();
    dialogs_ = 0;
}

void TModalWatcher::Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;

    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // Recorded before the click, so the entry exists when the blocked caller resumes.
        boxes_.append({box->windowTitle(), box->text()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
            ok->click();
        } else {
            box->reject();
        }
        // A QMessageBox is also a QDialog; without this return it would be answered twice and
        // counted as a dialog.
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        ++dialogs_;
        if (answer_ == DialogAnswer::Ok) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    }
}
