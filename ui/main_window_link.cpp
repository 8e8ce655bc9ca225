// What the main window shows of its camera link's work: the command log, the
// monitor's receive display, the boxes, and a capture's lines, reason and
// picture (or why it cannot be shown).

#include <QFileInfo>
#include <QPlainTextEdit>

#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "platform/boxes.h"
#include "ui/image_box.h"
#include "ui/jpeg_picture.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace {

using Vc0706::TCaptureEnd;
using Vc0706::TCaptureResult;
using Vc0706::TCaptureStep;

// The line a capture that failed after its length adds to Memo2; empty when
// it adds none. portLost: the port went away under it.
QString AbandonedLine(const TCaptureResult& result, bool portLost) {
    const QString where = QString::number(result.Offset);
    switch (result.Step) {
        case TCaptureStep::ReadChunk:
            if (result.End == TCaptureEnd::CameraRestarted)
                return QStringLiteral(
                    "the camera restarted during the download: capture abandoned");
            if (result.End == TCaptureEnd::Stopped)
                return QStringLiteral("read stopped at ") + where +
                       QStringLiteral(": capture abandoned");
            return QStringLiteral("read failed at ") + where +
                   (portLost ? QStringLiteral(": port lost, capture abandoned")
                             : QStringLiteral(": capture abandoned"));
        case TCaptureStep::WriteFile:
        case TCaptureStep::SaveFile:
            return QStringLiteral("write failed at ") + where + QStringLiteral(" (") +
                   result.SystemReason + QStringLiteral("): capture abandoned");
        default:
            return {};
    }
}

}  // namespace

void TForm1::CommandLogAdd(const QString& line) { Memo1->appendPlainText(line); }

bool TForm1::MonitorVisible() const { return form2_ != nullptr && form2_->isVisible(); }

void TForm1::MonitorAdd(const QString& line) {
    if (form2_ != nullptr) form2_->Memo1->appendPlainText(line);
}

void TForm1::PortNotOpen() {
    // A port that went away is shown once, as lost, not once a send.
    if (PortLost()) {
        NoticePortLoss();
        return;
    }
    platform::ShowMessage(QString::fromUtf8(Vc0706::PortNotOpenText));
}

void TForm1::CaptureLength(uint32_t length) {
    Memo2->setPlainText(QStringLiteral("length: ") + QString::number(length));
}

void TForm1::ChunkStored(uint32_t count, uint64_t done, uint32_t length) {
    // A whole chunk gives its share of the length; the last, shorter one 100.
    if (count == Vc0706::Protocol::ChunkSize) {
        Memo2->appendPlainText(QStringLiteral("read ") + QString::number(count) +
                               QStringLiteral("  %") + QString::number(done * 100 / length));
    } else {
        Memo2->appendPlainText(QStringLiteral("read ") + QString::number(count) +
                               QStringLiteral(" 100%"));
    }
}

void TForm1::CaptureEnded(const TCaptureResult& result) {
    switch (result.End) {
        case TCaptureEnd::Completed:
            // The file just saved, or nothing and why: never the picture before.
            try {
                Image1->LoadFromFile(result.Path);
            } catch (const EJpegError& error) {
                Memo2->appendPlainText(QStringLiteral("picture not shown: ") +
                                       QString::fromUtf8(error.what()));
            }
            return;
        case TCaptureEnd::NotStarted:
            Memo2->setPlainText(
                result.Reply == Vc0706::TReplyFault::NoReply
                    ? QStringLiteral("capture not started: no reply to the length request")
                    : QStringLiteral("capture not started: wrong reply to the length request"));
            return;
        case TCaptureEnd::FileError:
            // The box says that it failed, the line why.
            Memo2->appendPlainText(
                QStringLiteral("cannot write %1: %2")
                    .arg(QFileInfo(result.Path).fileName(), result.SystemReason));
            platform::MessageBox(QStringLiteral("建立临时文件失败!"), QStringLiteral("File Error"));
            return;
        case TCaptureEnd::NoPicture:
            // No picture was saved, so none is shown.
            Memo2->setPlainText(QString::fromUtf8(Vc0706::NoPictureText));
            Image1->Clear();
            return;
        case TCaptureEnd::CameraRestarted:
            if (result.Step != TCaptureStep::ReadChunk) {
                Memo2->setPlainText(QStringLiteral("capture not started: the camera restarted"));
                return;
            }
            [[fallthrough]];
        case TCaptureEnd::PortClosed:
        case TCaptureEnd::Abandoned:
        case TCaptureEnd::Stopped:
        case TCaptureEnd::NotFrozen:  // checked captures only: not the window's
        case TCaptureEnd::Damaged: {
            const bool lost =
                result.End == TCaptureEnd::PortClosed && !QzComm1->LossReason().isEmpty();
            const QString line = AbandonedLine(result, lost);
            if (!line.isEmpty()) Memo2->appendPlainText(line);
            if (lost) NoticePortLoss();
            return;
        }
    }
}
