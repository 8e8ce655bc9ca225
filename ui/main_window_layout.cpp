// The main window's controls at their places, sizes, fonts and colours.

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/captions.h"
#include "ui/image_box.h"
#include "ui/main_window.h"
#include "ui/memo_limit.h"
#include "ui/panel.h"
#include "ui/status_bar.h"

namespace {

// Sized in pixels, not points, so that text keeps its proportion to the fixed pixel geometry
// whatever the screen's DPI.
QFont PixelFont(int pixels, bool bold = false) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QPushButton* MakeButton(QWidget* parent, const QString& caption, const QRect& place,
                        int fontPixels) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setFont(PixelFont(fontPixels));
    button->setAutoDefault(false);
    return button;
}

void SetTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    // Starts from the widget's present palette so that roles set earlier survive: Memo1 gets Base,
    // then Text.
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// The colour while enabled only: disabled, the text greys as on every other
// button, so that a disabled button looks disabled.
void SetEnabledTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    // An enabled widget in a window without focus draws from Inactive, so both groups need the
    // colour.
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget->setPalette(palette);
}

TPanel* MakePanel(QWidget* parent, const QRect& place, const QString& caption, int borderWidth) {
    auto* panel = new TPanel(parent);
    panel->SetCaption(caption);
    panel->SetBorderWidth(borderWidth);
    panel->setGeometry(place);
    return panel;
}

QPlainTextEdit* MakeMemo(QWidget* parent, const QRect& place, bool verticalScrollBar) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setGeometry(place);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(verticalScrollBar ? Qt::ScrollBarAlwaysOn
                                                       : Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Past the limit the oldest blocks are dropped from the top. A block is one paragraph, however
    // many lines it wraps to.
    memo->setMaximumBlockCount(MemoLineLimit);
    return memo;
}

}  // namespace

// Must run first in the constructor: ConnectHandlers() and Form1OnCreate() use the controls made
// here. Each has the window or another control as its parent, so Qt deletes them with it. Among
// siblings, the one created later lies on top.
void TForm1::CreateControls() {
    setWindowTitle(QStringLiteral("Form1"));
    // This replaces the whole set of flags, so the buttons wanted are all listed; maximise is left
    // out because the size is fixed.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(801, 690);
    move(360, 52);
    // Children without a font of their own, such as the memos, inherit this one.
    setFont(PixelFont(11));

    Panel1 = MakePanel(this, QRect(8, 8, 193, 41), QString(), 0);
    Label5 = new QLabel(QStringLiteral("控制端口"), Panel1);
    Label5->setGeometry(12, 10, 69, 20);
    Label5->setFont(PixelFont(13));
    // The caption is also the toggle's state: BitBtn1Click() opens the port only if the text
    // equals PortClosed, so use the constant, not a retyped literal.
    BitBtn1 = MakeButton(Panel1, Captions::PortClosed, QRect(84, 3, 95, 30), 11);
    BitBtn1->setCursor(Qt::PointingHandCursor);

    BitBtn6 = MakeButton(this, QStringLiteral("串口监视窗口"), QRect(240, 8, 137, 41), 16);

    // The panel's caption shows wherever no picture covers it.
    Panel2 = MakePanel(this, QRect(8, 56, 649, 489), QStringLiteral("Panel2"), 4);
    Image1 = new TImage(Panel2);
    // Relative to Panel2, so the box starts at (9, 57) in the window. A 640 x 480 picture fits
    // exactly; a larger one is clipped.
    Image1->setGeometry(1, 1, 640, 480);

    BitBtn2 = MakeButton(this, QStringLiteral("通讯检验"), QRect(664, 80, 129, 33), 16);
    BitBtn4 = MakeButton(this, QStringLiteral("Reset"), QRect(664, 128, 129, 33), 16);
    SetEnabledTextColour(BitBtn4, QPalette::ButtonText, Qt::red);
    BitBtn9 = MakeButton(this, QStringLiteral("拍照"), QRect(664, 176, 129, 33), 16);
    BitBtn7 = MakeButton(this, Captions::ContinuousIdle, QRect(664, 232, 129, 33), 16);
    // EnableCommandButtons() does not touch this button, unlike the other four camera buttons and
    // BitBtn3 below.
    BitBtn5 = MakeButton(this, Captions::MotionIdle, QRect(664, 336, 129, 33), 16);
    BitBtn3 = MakeButton(this, QStringLiteral("修改分辨率"), QRect(664, 408, 121, 33), 16);
    BitBtn3->setEnabled(false);

    RadioGroup1 = new QGroupBox(QStringLiteral("分辨率"), this);
    RadioGroup1->setGeometry(664, 448, 121, 81);
    RadioGroup1->setFont(PixelFont(16));
    auto* items = new QVBoxLayout(RadioGroup1);
    items->setContentsMargins(8, 2, 4, 2);
    items->setSpacing(0);
    for (const char* item : {"VGA", "QVGA", "QQVGA"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(item), RadioGroup1);
        // count() is read before the item is added: it is 0 for VGA, then 1 and 2, so VGA alone
        // starts checked.
        radio->setChecked(items->count() == 0);
        items->addWidget(radio);
    }
    // Disabling the group box disables the radio buttons in it too.
    RadioGroup1->setEnabled(false);

    // Label2 lies under Memo1: created first, so Memo1 covers it.
    Label2 = new QLabel(this);
    Label2->setGeometry(552, 616, 7, 24);
    Label2->setFont(PixelFont(19, true));
    SetTextColour(Label2, QPalette::WindowText, Qt::red);

    Memo1 = MakeMemo(this, QRect(8, 544, 649, 105), true);
    SetTextColour(Memo1, QPalette::Base, Qt::white);
    SetTextColour(Memo1, QPalette::Text, Qt::blue);
    Memo2 = MakeMemo(this, QRect(664, 544, 145, 105), false);

    StatusBar1 = new TStatusBar({150, 150, 50}, this);
    // Flush with the bottom edge: 690 - 33 puts the top at 657, 8 pixels below the memos, which
    // end at 544 + 105 = 649.
    StatusBar1->setGeometry(0, 690 - 33, 801, 33);
}
