/*
 * Turns the result of a failed capture into one line of text. The step reached picks the wording,
 * the way the capture ended refines it, and the reply fault, the camera's status or the system's
 * reason supplies the detail. Two ends are looked at before the step: no picture, and a restart
 * outside the chunk reads. The reads and the check after the download have helpers of their own,
 * since several ends are possible there.
 */
#include "cli/capture_text.h"

#include "camera/module_exchange.h"

namespace {

using Vc0706::TCaptureEnd;
using Vc0706::TCaptureResult;
using Vc0706::TCaptureStep;

QString ReadText(const TCaptureResult& result) {
    const QString where = QString::number(result.Offset);
    switch (result.End) {
        case TCaptureEnd::Stopped:
            return QStringLiteral("read stopped at ") + where;
        case TCaptureEnd::PortClosed:
            return QStringLiteral("read failed at %1 (the port closed)").arg(where);
        case TCaptureEnd::CameraRestarted:
            return QStringLiteral("the camera restarted during the download (at %1)").arg(where);
        default:
            // Both remaining cases stopped at the same offset; a status other than 0 means the
            // camera did answer and turned the read down, while 0 means no whole reply was had.
            if (result.Status != 0)
                return QStringLiteral("read failed at %1: the camera refused it (%2)")
                    .arg(where, Vc0706::StatusText(result.Status));
            return QStringLiteral("read failed at %1: the camera gave no whole reply").arg(where);
    }
}

QString CheckText(const TCaptureResult& result) {
    switch (result.End) {
        case TCaptureEnd::NotFrozen:
            return QStringLiteral(
                       "the frame was not frozen: its length changed from %1 to %2 "
                       "during the download")
                .arg(result.Length)
                .arg(result.LengthAfter);
        case TCaptureEnd::Damaged:
            return QStringLiteral("the picture is damaged at byte %1 (%2), also when read again")
                .arg(result.Damage.At)
                .arg(result.Damage.Reason);
        case TCaptureEnd::PortClosed:
            return QStringLiteral("the port closed");
        default:
            // The ends with a text of their own are dealt with above; what remains is told apart
            // by whether the length request got no reply or a wrong one.
            return result.Reply == Vc0706::TReplyFault::NoReply
                       ? QStringLiteral("no reply to the length request after the download")
                       : QStringLiteral("wrong reply to the length request after the download");
    }
}

}  // namespace

QString CaptureFailureText(const TCaptureResult& result, const QString& file) {
    // These two tests come before the switch because their wording does not depend on the exact
    // step. A restart during the chunk reads is let through to ReadText, which names the offset.
    if (result.End == TCaptureEnd::NoPicture) return QString::fromUtf8(Vc0706::NoPictureText);
    if (result.End == TCaptureEnd::CameraRestarted && result.Step != TCaptureStep::ReadChunk)
        return QStringLiteral("capture not started: the camera restarted");
    switch (result.Step) {
        case TCaptureStep::Freeze:
            if (result.End == TCaptureEnd::PortClosed) return QStringLiteral("the port closed");
            return QStringLiteral("capture not started: no reply to the freeze (control 00)");
        case TCaptureStep::Length:
            if (result.End == TCaptureEnd::PortClosed) return QStringLiteral("the port closed");
            return result.Reply == Vc0706::TReplyFault::NoReply
                       ? QStringLiteral("capture not started: no reply to the length request")
                       : QStringLiteral("capture not started: wrong reply to the length request");
        case TCaptureStep::OpenFile:
            return QStringLiteral("cannot write %1: %2").arg(file, result.SystemReason);
        case TCaptureStep::ReadChunk:
            return ReadText(result);
        case TCaptureStep::WriteFile:
            return QStringLiteral("writing %1 failed at %2: %3")
                .arg(file)
                .arg(result.Offset)
                .arg(result.SystemReason);
        case TCaptureStep::SaveFile:
            return QStringLiteral("saving %1 failed: %2").arg(file, result.SystemReason);
        case TCaptureStep::Check:
            return CheckText(result);
        case TCaptureStep::Done:
            break;
    }
    // Reached for Done: a capture that completed has an empty failure text.
    return {};
}
