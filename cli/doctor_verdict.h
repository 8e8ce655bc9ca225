#pragma once
// What the wiring doctor concludes from what it heard on a port: the camera
// found, or the likeliest fault and what to do about it. No input/output here.

#include <QList>
#include <QString>
#include <optional>

#include "cli/boot_text.h"
#include "cli/camera_probe.h"

// What came back while listening at one rate for the boot text.
struct TListenResult {
    int Baud = 0;
    QByteArray Heard;
    std::optional<TBootText> Boot;
};

// A camera that answered a version request.
struct TFoundCamera {
    int Baud = 0;
    int SerialNumber = 0;
    QString Version;
};

struct TDoctorEvidence {
    QString OpenError;             // non-empty: the port could not be opened at all
    int FirstSerialNumber = 0;     // the number the rates were asked at
    QList<TRateProbe> Probes;      // at FirstSerialNumber, in the order tried
    QList<TListenResult> Listens;  // with --listen, in the order listened
    std::optional<TFoundCamera> Found;
};

enum class TDoctorVerdictKind { Found, RepliesWrongly, DoesNotHear, Garbled, Silent, NotOpened };

struct TDoctorVerdict {
    TDoctorVerdictKind Kind = TDoctorVerdictKind::Silent;
    QString Text;  // one line: what it is and what to do
};

TDoctorVerdict JudgeDoctorEvidence(const TDoctorEvidence& evidence, bool listened);

// "found", "replies-wrongly", "does-not-hear", "garbled", "silent", "not-opened".
QString VerdictKey(TDoctorVerdictKind kind);

// "57600 baud (either divider)" for the rate the module has two dividers for.
QString RateLabel(int baud);
