#include "cli/capture_text.h"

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
            return QStringLiteral("read failed at %1: the camera gave no whole reply").arg(where);
    }
}

}  // namespace

QString CaptureFailureText(const TCaptureResult& result, const QString& file) {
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
        case TCaptureStep::Done:
            break;
    }
    return {};
}
