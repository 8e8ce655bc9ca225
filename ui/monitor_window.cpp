/*
 * Builds a fixed-layout window with a line to send, a receive display and two buttons. A click on
 * the send button passes the typed text to HexLine::SendLine, whose callback queues each package
 * on the serial component shared with the main window. Received text is pushed in from outside, by
 * the main window appending to Memo1. The first show that reveals the frame's size corrects the
 * window's own size.
 */
#include "ui/monitor_window.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "camera/hex_line.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "platform/boxes.h"
#include "platform/handler_guard.h"
#include "serial/qz_comm_device.h"
#include "ui/memo_limit.h"

namespace {

QFont FormFont(int pixelSize) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

TForm2::TForm2(TQzCommDevice& comm, QWidget* parent) : QWidget(parent, Qt::Window), comm_(comm) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Form2"));
    setFont(FormFont(11));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    move(OuterPosition);
    resize(OuterSize);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(24, 16, 361, 29);
    Edit1->setMaxLength(MaxLineLength);

    BitBtn1 = new QPushButton(QStringLiteral("发送"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(400, 16, 73, 33);

    Label1 = new QLabel(QStringLiteral("串口接收:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(32, 56, 97, 20);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(24, 88, 361, 193);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setReadOnly(true);
    Memo1->setMaximumBlockCount(MemoLineLimit);

    BitBtn2 = new QPushButton(QStringLiteral("清空"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(400, 88, 73, 33);

    // The casts give the braced list one element type, which its deduction needs. The explicit
    // font replaces the 11-pixel one the controls would inherit from the window.
    for (QWidget* control : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(BitBtn1),
                             static_cast<QWidget*>(Label1), static_cast<QWidget*>(Memo1),
                             static_cast<QWidget*>(BitBtn2)}) {
        control->setFont(FormFont(16));
    }

    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this,
            [this] { platform::RunHandler([this] { BitBtn2Click(); }); });
}

void TForm2::BitBtn1Click() {
    int sent = 0;
    bool refused = false;
    HexLine::SendLine(Edit1->text(), [&](const uint8_t* bytes, int count) {
        const int queued = Vc0706::WriteWaitingForRoom(comm_, bytes, count);
        // Only a package that has bytes and gets none queued counts as refused. If 600 bytes went
        // out before such a package, the box reports a cut after 600; if the first package is
        // refused, sent is 0 and the box appears only while the port is open.
        if (count > 0 && queued == 0) refused = true;
        sent += queued;
        return queued;
    });
    // A closed port sends nothing and says nothing; a line cut short is told.
    if (refused && (sent > 0 || comm_.fGetActive())) {
        platform::ShowMessage(
            QStringLiteral("the line was cut after %1 bytes: the port took no more").arg(sent));
    }
}

void TForm2::BitBtn2Click() { Memo1->clear(); }

void TForm2::closeEvent(QCloseEvent* event) {
    // The close box only hides the window; it and its contents live on.
    hide();
    event->accept();
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The outer size includes the frame, which is known only once shown.
    const QSize frame = frameGeometry().size() - geometry().size();
    // A zero frame leaves the flag unset, so a later show tries again; once set, later shows keep
    // the current size. A frame adding 8 by 27 pixels turns 490 by 319 into a client area of 482
    // by 292.
    if (!outerSizeFitted_ && (frame.width() > 0 || frame.height() > 0)) {
        outerSizeFitted_ = true;
        resize(OuterSize - frame);
    }
}
