// The snapshot button and the two modes. Each mode is a loop inside the click
// that started it; the click that stops it runs nested in one of the loop's
// waits and only changes the caption the loop checks.

#include <QPlainTextEdit>
#include <QPushButton>

#include "camera/camera_commands.h"
#include "camera/receive_link.h"
#include "camera/snapshot.h"
#include "ui/main_window.h"

namespace {

const QString ContinuousIdle = QStringLiteral("连续拍照");
const QString ContinuousRunning = QStringLiteral("停止连续拍照");
const QString MotionIdle = QStringLiteral("移动检测状态");
const QString MotionRunning = QStringLiteral("退出移动检测");

constexpr uint32_t PauseBetweenCapturesMs = 100;

}  // namespace

void TForm1::BitBtn9Click() {
    SetCommandButtons(false);
    Memo1->clear();
    Vc0706::CaptureImage();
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
        Vc0706::CaptureImage();
        Vc0706::PumpDelay(PauseBetweenCapturesMs);
    }
    SetCommandButtons(true);
}

void TForm1::BitBtn5Click() {
    SetCommandButtons(false);
    BitBtn5->setEnabled(true);
    Memo1->clear();

    if (BitBtn5->text() == MotionIdle) {
        BitBtn5->setText(MotionRunning);
        Vc0706::SetMotionDetection(1);
        int32_t detections = 0;
        do {
            if (Vc0706::WaitMotionDetected()) {
                ++detections;
                Memo2->appendPlainText(QStringLiteral("检测到移动:") + QString::number(detections));
            }
        } while (BitBtn5->text() != MotionIdle);
    } else {
        // The stop click: detection goes off now; the running loop ends after
        // its current wait.
        BitBtn5->setText(MotionIdle);
        Vc0706::SetMotionDetection(0);
    }
    SetCommandButtons(true);
}
