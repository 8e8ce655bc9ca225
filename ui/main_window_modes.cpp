// The snapshot button and the two modes. Each mode is a loop inside the click
// that started it; the click that stops it runs nested in one of the loop's
// waits and only changes the caption the loop checks. A mode also ends by
// itself when the port has gone away under it (shown once, as the window shows
// a lost port) and, for continuous capture, when the image file cannot be
// created.

#include <QPlainTextEdit>
#include <QPushButton>

#include "camera/camera_link.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "platform/boxes.h"
#include "platform/handler_guard.h"
#include "ui/captions.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"

namespace {

using namespace Captions;

constexpr uint32_t PauseBetweenCapturesMs = 100;

}  // namespace

void TForm1::BitBtn9Click() {
    SetCommandButtons(false);
    Memo1->clear();
    link_->CaptureImage(ImageFilePath);
    SetCommandButtons(true);
}

void TForm1::BitBtn7Click() {
    SetCommandButtons(false);
    BitBtn7->setEnabled(true);
    Memo1->clear();

    if (BitBtn7->text() != ContinuousIdle) {
        // The stop click: the running loop ends at its next caption check.
        BitBtn7->setText(ContinuousIdle);
        return;
    }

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
    SetCommandButtons(true);
}

void TForm1::BitBtn5Click() {
    SetCommandButtons(false);
    BitBtn5->setEnabled(true);
    Memo1->clear();

    if (BitBtn5->text() == MotionIdle) {
        BitBtn5->setText(MotionRunning);
        if (!PortLost()) link_->SetMotionDetection(Vc0706::Protocol::MotionOn);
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
    } else {
        // The stop click: detection goes off now; the running loop ends after
        // its current wait.
        BitBtn5->setText(MotionIdle);
        link_->SetMotionDetection(Vc0706::Protocol::MotionOff);
    }
    SetCommandButtons(true);
}

void TForm1::StopModes() {
    if (BitBtn7->text() == ContinuousRunning) platform::RunHandler([this] { BitBtn7Click(); });
    if (BitBtn5->text() == MotionRunning) platform::RunHandler([this] { BitBtn5Click(); });
}
