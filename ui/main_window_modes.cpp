// The snapshot button and the two modes. Each mode is a loop inside the click
// that started it; the click that stops it runs nested in one of the loop's
// waits and only changes the caption the loop checks. While a capture or a
// mode runs, no other camera exchange can be started from this window. A mode
// also ends by itself when the port has gone away under it (shown once, as the
// window shows a lost port), for continuous capture when the image file cannot
// be created, and for motion detection when the camera does not take the
// switch-on.

#include <QPlainTextEdit>
#include <QPushButton>

#include "camera/camera_link.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "platform/boxes.h"
#include "platform/handler_guard.h"
#include "serial/qz_comm_device.h"
#include "ui/captions.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"

namespace {

using namespace Captions;

constexpr uint32_t PauseBetweenCapturesMs = 100;

const QString MotionNotStartedText =
    QStringLiteral("motion detection not started: the switch-on was not acknowledged");

}  // namespace

// A capture or a mode under way: one exchange at a time, so the controls that
// would start another are disabled, all but the mode's own stop button. What
// nested handlers ask for the command buttons meanwhile (an opening of the
// port, say) takes effect when the outermost hold ends.
class TForm1::TExchangeHold {
  public:
    TExchangeHold(TForm1& form, QPushButton* stop) : form_(form) {
        ++form_.exchangeHolds_;
        form_.EnableCommandButtons(false);
        form_.BitBtn5->setEnabled(false);
        if (stop != nullptr) stop->setEnabled(true);
    }
    ~TExchangeHold() {
        if (--form_.exchangeHolds_ > 0) return;
        form_.EnableCommandButtons(form_.commandButtonsOn_);
        form_.BitBtn5->setEnabled(true);
    }
    TExchangeHold(const TExchangeHold&) = delete;
    TExchangeHold& operator=(const TExchangeHold&) = delete;

  private:
    TForm1& form_;
};

void TForm1::BitBtn9Click() {
    const TExchangeHold hold(*this, nullptr);
    Memo1->clear();
    link_->CaptureImage(ImageFilePath);
}

void TForm1::BitBtn7Click() {
    Memo1->clear();

    if (BitBtn7->text() != ContinuousIdle) {
        // The stop click: the running loop ends at its next caption check;
        // until then the button starts nothing.
        BitBtn7->setText(ContinuousIdle);
        BitBtn7->setEnabled(false);
        return;
    }

    const TExchangeHold hold(*this, BitBtn7);
    BitBtn7->setText(ContinuousRunning);
    while (BitBtn7->text() != ContinuousIdle) {
        if (PortLost()) {
            NoticePortLoss();
            break;
        }
        const Vc0706::TCaptureEnd end = link_->CaptureImage(ImageFilePath).End;
        // The box has been shown once; the next pass would show it again.
        if (end == Vc0706::TCaptureEnd::FileError || end == Vc0706::TCaptureEnd::Stopped) break;
        Vc0706::TCameraLink::PumpDelay(PauseBetweenCapturesMs);
    }
    BitBtn7->setText(ContinuousIdle);
}

void TForm1::BitBtn5Click() {
    Memo1->clear();

    if (BitBtn5->text() != MotionIdle) {
        // The stop click: detection goes off now; the running loop ends after
        // its current wait, and until then the button starts nothing.
        BitBtn5->setText(MotionIdle);
        BitBtn5->setEnabled(false);
        link_->SetMotionDetection(Vc0706::Protocol::MotionOff);
        return;
    }

    const TExchangeHold hold(*this, BitBtn5);
    BitBtn5->setText(MotionRunning);
    const bool switchedOn = !PortLost() && link_->SetMotionDetection(Vc0706::Protocol::MotionOn);
    // An open port whose camera did not take the switch-on: the mode ends and
    // says so. A stop click during the switch-on ends it quietly below; a
    // closed port has said "串口未打开" for each send and runs until stopped.
    if (!switchedOn && BitBtn5->text() == MotionRunning && QzComm1->fGetActive()) {
        Memo2->appendPlainText(MotionNotStartedText);
        BitBtn5->setText(MotionIdle);
        return;
    }
    int32_t detections = 0;
    do {
        if (PortLost()) {
            NoticePortLoss();
            BitBtn5->setText(MotionIdle);
            break;
        }
        if (link_->WaitMotionDetected()) {
            ++detections;
            Memo2->appendPlainText(QStringLiteral("检测到移动:") + QString::number(detections));
        }
    } while (BitBtn5->text() != MotionIdle);
}

void TForm1::StopModes() {
    if (BitBtn7->text() == ContinuousRunning) platform::RunHandler([this] { BitBtn7Click(); });
    if (BitBtn5->text() == MotionRunning) platform::RunHandler([this] { BitBtn5Click(); });
}
