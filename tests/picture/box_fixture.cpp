/*
 * Sets up a panel carrying an image box, passes pictures to the box by way of files and renders
 * the result for pixel checks. The constructor styles and shows the panel, so a test can load and
 * grab straight away.
 */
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

TBoxFixture::TBoxFixture() : Image(new TImage(&Panel)) {
    Panel.setGeometry(8, 56, 649, 489);
    Panel.SetCaption("Panel2");
    Panel.SetBorderWidth(4);
    StylePanel(Panel);
    // Leaves 1 pixel of panel at the left and top and 8 at the right and bottom (649 - 641, 489 -
    // 481), where a picture spilling over would show.
    Image->setGeometry(1, 1, 640, 480);
    Panel.show();
}

// An error thrown for a rejected file passes through to the test.
void TBoxFixture::Load(const QByteArray& bytes, const QString& name) {
    Image->LoadFromFile(WriteFile(Dir, name, bytes));
}

QImage TBoxFixture::Grab() { return Panel.grab().toImage().convertToFormat(QImage::Format_RGB888); }
