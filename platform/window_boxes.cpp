#include "platform/window_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include "platform/boxes.h"

namespace platform {

namespace {

class TWindowBoxes : public IBoxes {
  public:
    void Show(TBoxKind kind, const QString& text, const QString& caption) override;
    void CancelOpenDialogs() override;
};

}  // namespace

void TWindowBoxes::Show(TBoxKind kind, const QString& text, const QString& caption) {
    const QMessageBox::Icon icon =
        kind == TBoxKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // The text can be selected and copied, e.g. a port's failure to report it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

void TWindowBoxes::CancelOpenDialogs() {
    // Each open dialog's exec() returns, as after Cancel, once its handler resumes.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (dialog != nullptr && dialog->isVisible()) dialog->done(QDialog::Rejected);
    }
}

void ShowBoxesInWindows() {
    static TWindowBoxes boxes;
    InstallBoxes(&boxes);
}

}  // namespace platform
