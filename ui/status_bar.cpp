#include "ui/status_bar.h"

#include <QLabel>
#include <QResizeEvent>

TStatusBar::TStatusBar(const QList<int>& panelWidths, QWidget* parent) : QWidget(parent) {
    int left = 0;
    for (int width : panelWidths) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setGeometry(left, 2, width, 0);
        panel->setIndent(2);
        panels_.append(panel);
        left += width;
    }
}

int TStatusBar::PanelCount() const { return static_cast<int>(panels_.size()); }

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString& text) { panels_.at(index)->setText(text); }

const QLabel* TStatusBar::Panel(int index) const { return panels_.at(index); }

void TStatusBar::resizeEvent(QResizeEvent* event) {
    for (QLabel* panel : panels_) {
        panel->setGeometry(panel->x(), 2, panel->width(), std::max(0, event->size().height() - 2));
    }
    QWidget::resizeEvent(event);
}
