/*
 * Draws a framed box with a centred caption; the setters store a value and schedule a repaint,
 * which reads both.
 */
#include "ui/panel.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAutoFillBackground(true);
}

void TPanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

void TPanel::SetBorderWidth(int width) {
    borderWidth_ = qMax(0, width);
    update();
}

QRect TPanel::CaptionArea() const {
    // A 100 by 40 panel with its 1-pixel frame and border width 5 leaves 88 by 28.
    return contentsRect().marginsRemoved(
        QMargins(borderWidth_, borderWidth_, borderWidth_, borderWidth_));
}

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (caption_.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(CaptionArea(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}
