// The main window's handlers: start state, port toggle, the one-shot camera
// commands, the monitor button and the receive poll.

#include "ui/main_window.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "camera/camera_commands.h"
#include "camera/camera_link.h"
#include "camera/link_settings.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "platform/boxes.h"
#include "platform/handler_guard.h"
#include "serial/qz_comm_device.h"
#include "ui/captions.h"
#include "ui/image_box.h"
#include "ui/monitor_window.h"
#include "ui/receive_timer.h"
#include "ui/status_bar.h"

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    CreateControls();
    // The link's component starts with the settings stored with the window.
    link_ = std::make_unique<Vc0706::TCameraLink>(*this);
    QzComm1 = &link_->Comm();
    Timer1 = new TReceiveTimer(this);
    Timer1->SetInterval(1);
    ConnectHandlers();
    Form1OnCreate();
}

TForm1::~TForm1() {
    Timer1->SetEnabled(false);
    // The component closes the port as the link goes.
    link_.reset();
}

void TForm1::ConnectHandlers() {
    const auto guarded = [this](void (TForm1::*handler)()) {
        return [this, handler] {
            // A click with no handler under way is none of those the loss cut.
            if (platform::HandlerDepth() == 0) lossSeen_ = false;
            platform::RunHandler([this, handler] { (this->*handler)(); });
        };
    };
    connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm1::BitBtn1Click));
    connect(BitBtn2, &QPushButton::clicked, this, guarded(&TForm1::BitBtn2Click));
    connect(BitBtn4, &QPushButton::clicked, this, guarded(&TForm1::BitBtn4Click));
    connect(BitBtn3, &QPushButton::clicked, this, guarded(&TForm1::BitBtn3Click));
    connect(BitBtn6, &QPushButton::clicked, this, guarded(&TForm1::BitBtn6Click));
    connect(BitBtn9, &QPushButton::clicked, this, guarded(&TForm1::BitBtn9Click));
    connect(BitBtn7, &QPushButton::clicked, this, guarded(&TForm1::BitBtn7Click));
    connect(BitBtn5, &QPushButton::clicked, this, guarded(&TForm1::BitBtn5Click));

    // The receive poll ticks while packages wait: the component announces
    // each one from its thread, and the ticks stop once none is left.
    Timer1->SetOnTimer([this] {
        platform::RunHandler([this] { Timer1Timer(); });
        uint8_t peek = 0;
        return QzComm1->Read(&peek, 0) > 0;
    });
    connect(QzComm1, &TQzCommDevice::PackageQueued, Timer1, &TReceiveTimer::Wake,
            Qt::QueuedConnection);
    // A loss while nothing waits is shown at once; a waiting handler may
    // have noticed it first.
    connect(
        QzComm1, &TQzCommDevice::DeviceLost, this,
        [this] { platform::RunHandler([this] { NoticePortLoss(); }); }, Qt::QueuedConnection);
}

void TForm1::SetMonitorWindow(TForm2* form2) { form2_ = form2; }

TForm2* TForm1::MonitorWindow() const { return form2_; }

QString TForm1::StatusText() const { return StatusBar1->PanelText(0); }

void TForm1::Form1OnCreate() {
    SetCommandButtons(false);
    Memo1->appendPlainText(QStringLiteral("请开启串口"));
}

void TForm1::BitBtn1Click() {
    if (BitBtn1->text() != Captions::PortClosed) {
        QzComm1->SetActive(false);
        BitBtn1->setText(Captions::PortClosed);
        StatusBar1->SetPanelText(0, QStringLiteral("控制端口:串口关闭1"));
        Timer1->SetEnabled(false);
        return;
    }

    try {
        // Cancel or OK: the opening goes on with the settings now held.
        QzComm1->SettingsDialog(nullptr, false);
        Vc0706::SetPackageMode(*QzComm1);
        QzComm1->SetActive(true);
        lossSeen_ = false;
        commandsOffForLoss_ = false;
        BitBtn1->setText(Captions::PortOpen);
        StatusBar1->SetPanelText(0, QStringLiteral("控制端口:COM") +
                                        QString::number(QzComm1->PortNo()) + QStringLiteral(": ") +
                                        QString::number(BaudRateValue(QzComm1->Baud())));
        SetCommandButtons(true);
        Timer1->SetEnabled(true);
    } catch (const std::exception& error) {
        platform::ShowMessage(QStringLiteral("QzCommDevice: ") + QString::fromUtf8(error.what()));
    }
}

void TForm1::BitBtn2Click() {
    SetCommandButtons(false);
    Memo1->clear();
    const bool ok = link_->CheckCommunication();
    Memo2->appendPlainText(ok ? QStringLiteral("通讯检验：成功")
                              : QStringLiteral("通讯检验：失败"));
    SetCommandButtons(true);
}

void TForm1::BitBtn4Click() {
    SetCommandButtons(false);
    Memo1->clear();
    const bool ok = link_->ResetCamera();
    Memo2->appendPlainText(ok ? QStringLiteral("DSP Reset：成功")
                              : QStringLiteral("DSP Reset：失败"));
    // The poll keeps collecting what the camera sends while it restarts
    // (nothing comes once the port is lost).
    if (!PortLost()) Vc0706::TCameraLink::PumpDelay(Vc0706::ResetSettleMs);
    QzComm1->PurgeRead(false);
    QzComm1->PurgeWrite(false);
    SetCommandButtons(true);
}

void TForm1::BitBtn3Click() { link_->ChangeResolution(); }

void TForm1::BitBtn6Click() {
    if (form2_ == nullptr) return;
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void TForm1::Timer1Timer() { link_->Timer1Timer(this); }

void TForm1::SetCommandButtons(bool on) {
    commandButtonsOn_ = on;
    if (exchangeHolds_ == 0) EnableCommandButtons(on);
}

void TForm1::EnableCommandButtons(bool on) {
    const bool enabled = on && !commandsOffForLoss_;
    BitBtn2->setEnabled(enabled);
    BitBtn4->setEnabled(enabled);
    BitBtn9->setEnabled(enabled);
    BitBtn3->setEnabled(enabled);
    BitBtn7->setEnabled(enabled);
}

bool TForm1::PortLost() const {
    return lossSeen_ || (BitBtn1->text() == Captions::PortOpen && !QzComm1->fGetActive());
}

void TForm1::NoticePortLoss() {
    // Whoever notices first closes; the box comes after the state has
    // changed, so that whatever runs under it finds the port closed.
    if (BitBtn1->text() != Captions::PortOpen || QzComm1->fGetActive()) return;
    QString reason = QzComm1->LossReason();
    if (reason.isEmpty()) reason = QzComm1->PortName() + QStringLiteral(": the port went away");
    lossSeen_ = true;
    commandsOffForLoss_ = true;
    QzComm1->SetActive(false);
    BitBtn1->setText(Captions::PortClosed);
    StatusBar1->SetPanelText(0, QStringLiteral("控制端口:串口关闭1"));
    Timer1->SetEnabled(false);
    SetCommandButtons(false);
    platform::ShowMessage(QStringLiteral("QzCommDevice: ") + reason);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (platform::HandlerDepth() > 0) {
        // A handler waits: the window stays until it has returned. A running
        // mode is stopped, as its stop click would, so that it does return.
        event->ignore();
        QPointer<TForm1> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->StopModes();
            },
            Qt::QueuedConnection);
        platform::WhenHandlersReturned([self] {
            if (self) self->close();
        });
        return;
    }
    event->accept();
    // Ends the application even while the monitor window is shown.
    platform::QuitApplication();
}
