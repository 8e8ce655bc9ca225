#include "tests/picture/box_fixture.h"

#include <QFont>
#include <QPalette>

#include "tests/picture/jpeg_maker.h"

void StylePanel(TPanel& panel) {
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, TBoxColours::Background);
    palette.setColor(QPalette::WindowText, TBoxColours::Caption);
    panel.setPalette(palette);
    QFont font = panel.font();
    font.setPixelSize(28);  // big enough for solid caption pixels
    panel.setFont(font);
}

TBoxFixture::TBoxFixture() : image(new TImage(&panel)) {
    panel.setGeometry(8, 56, 649, 489);
    panel.SetCaption("Panel2");
    panel.SetBorderWidth(4);
    StylePanel(panel);
    image->setGeometry(1, 1, 640, 480);
    panel.show();
}

void TBoxFixture::Load(const QByteArray& bytes, const QString& name) {
    image->LoadFromFile(WriteFile(dir, name, bytes));
}

QImage TBoxFixture::Grab() { return panel.grab().toImage().convertToFormat(QImage::Format_RGB888); }
