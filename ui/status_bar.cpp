#include "ui/status_bar.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <algorithm>

TStatusBar::TStatusBar(const QList<int>& panelWidths, QWidget* parent)
    : QWidget(parent), designWidths_(panelWidths) {
    for (int i = 0; i < panelWidths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setIndent(2);
        panels_.append(panel);
    }
    PlacePanels();
}

int TStatusBar::PanelCount() const { return static_cast<int>(panels_.size()); }

QString TStatusBar::PanelText(int index) const { return panels_.at(index)->text(); }

void TStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(index)->setText(text);
    PlacePanels();
}

const QLabel* TStatusBar::Panel(int index) const { return panels_.at(index); }

namespace {
// Room kept between a widened panel's text and its right edge.
constexpr int TextPadding = 4;
}  // namespace

// Each panel gets its designed width, or its text's width with the frame, the
// indent and a little room when that is more.
void TStatusBar::PlacePanels() {
    const int height = std::max(0, this->height() - 2);
    int left = 0;
    for (int i = 0; i < panels_.size(); ++i) {
        QLabel* panel = panels_[i];
        const int needed = panel->text().isEmpty() ? 0 : panel->sizeHint().width() + TextPadding;
        const int width = std::max(designWidths_[i], needed);
        panel->setGeometry(left, 2, width, height);
        left += width;
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    PlacePanels();
    QWidget::resizeEvent(event);
}

// A new font changes the widths the texts need.
void TStatusBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) PlacePanels();
    QWidget::changeEvent(event);
}
