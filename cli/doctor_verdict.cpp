/*
 * Turns what was gathered on one port into a single verdict and the sentence that explains it to a
 * person. JudgeDoctorEvidence tests the possible causes in a fixed order and returns at the first
 * that fits, so evidence that would suit several verdicts gets the earliest one. The helpers word
 * the rates and the camera that was found, and VerdictKey gives the fixed word for each kind.
 * Nothing here keeps state or touches the port: the results follow from the arguments alone.
 */
#include "cli/doctor_verdict.h"

#include <QStringList>
#include <algorithm>

#include "camera/hex_text.h"
#include "cli/camera_probe.h"

namespace {

constexpr int TwoDividerRate = 57600;
constexpr int ShownBytes = 16;  // of a wrong reply

// The unit comes once, after the last rate: 9600 and 38400 give "9600, 38400 baud". An empty list
// would leave the unit alone, so the caller checks for that first.
QString RateListInBaud(const QList<int>& rates) {
    QStringList names;
    for (int baud : rates) names.append(QString::number(baud));
    return names.join(QStringLiteral(", ")) + QStringLiteral(" baud");
}

QString FoundText(const TFoundCamera& camera) {
    QString text = QStringLiteral("found: %1 at %2 baud, serial number %3")
                       .arg(camera.Version)
                       .arg(camera.Baud)
                       .arg(camera.SerialNumber);
    // Each departure from the defaults adds its own advice. With both, the two are joined by a
    // semicolon; with neither, the text ends after the serial number.
    QStringList advice;
    if (camera.Baud != DefaultRate)
        advice.append(QStringLiteral(
                          "vc0706-cli finds this rate by itself; in the window pick %1 in the port "
                          "dialog")
                          .arg(camera.Baud));
    if (camera.SerialNumber != 0)
        advice.append(QStringLiteral("give vc0706-cli --id %1 (the window speaks to serial number "
                                     "0 only)")
                          .arg(camera.SerialNumber));
    if (!advice.isEmpty()) text += QStringLiteral(": ") + advice.join(QStringLiteral("; "));
    return text;
}

}  // namespace

QString RateLabel(int baud) {
    if (baud == TwoDividerRate) return QStringLiteral("57600 baud (either divider)");
    return QStringLiteral("%1 baud").arg(baud);
}

QString VerdictKey(TDoctorVerdictKind kind) {
    switch (kind) {
        case TDoctorVerdictKind::Found:
            return QStringLiteral("found");
        case TDoctorVerdictKind::RepliesWrongly:
            return QStringLiteral("replies-wrongly");
        case TDoctorVerdictKind::DoesNotHear:
            return QStringLiteral("does-not-hear");
        case TDoctorVerdictKind::Garbled:
            return QStringLiteral("garbled");
        case TDoctorVerdictKind::Silent:
            return QStringLiteral("silent");
        case TDoctorVerdictKind::NotOpened:
            return QStringLiteral("not-opened");
    }
    // Reached only by a value that has no case above, which gets an empty key. Without a default
    // label, compilers can warn when a new kind is left out of the switch.
    return {};
}

// The likeliest fault first: an answer settles it; a boot text without
// answers shows power and the camera's TX working, so its RX is the fault;
// bytes that are no reply point at the levels or an unusual rate; nothing at
// all at power, the camera's TX wire, ground or the port.
TDoctorVerdict JudgeDoctorEvidence(const TDoctorEvidence& evidence, bool listened) {
    using enum TDoctorVerdictKind;
    if (!evidence.OpenError.isEmpty())
        return {NotOpened, QStringLiteral("cannot open: ") + evidence.OpenError};
    if (evidence.Found) return {Found, FoundText(*evidence.Found)};

    // The first such probe in list order is the one named. At most ShownBytes of its reply are
    // quoted: 20 bytes are cut to 16, while 5 are shown whole.
    for (const TRateProbe& probe : evidence.Probes) {
        if (probe.Answer == TRateAnswer::Replied)
            return {RepliesWrongly,
                    QStringLiteral("replies wrongly: at %1 something answers like the camera "
                                   "but not with its version (%2): a module in trouble (reset "
                                   "it, or switch it off and on) or another device of this kind")
                        .arg(RateLabel(probe.Baud),
                             Vc0706::HexText(
                                 reinterpret_cast<const uint8_t*>(probe.Heard.constData()),
                                 std::min<int>(static_cast<int>(probe.Heard.size()), ShownBytes)))};
    }
    // This must stay ahead of the garbled test, which would otherwise count the bytes heard along
    // with a boot text as garbage.
    for (const TListenResult& listen : evidence.Listens) {
        if (listen.Boot)
            return {DoesNotHear,
                    QStringLiteral("does not hear: the camera starts (its boot text came at %1) "
                                   "but answers no command: check the wire from the adapter's TX "
                                   "to the camera's RX")
                        .arg(RateLabel(listen.Baud))};
    }
    QList<int> garbled;
    for (const TRateProbe& probe : evidence.Probes)
        if (probe.Answer == TRateAnswer::Garbled) garbled.append(probe.Baud);
    // Rates already listed are not repeated: garbled probes at 9600 and 38400 with bytes heard at
    // 38400 and 57600 give 9600, 38400, 57600.
    for (const TListenResult& listen : evidence.Listens)
        if (!listen.Heard.isEmpty() && !garbled.contains(listen.Baud)) garbled.append(listen.Baud);
    if (!garbled.isEmpty())
        return {Garbled, QStringLiteral("garbled: bytes came back at %1 but no reply at any rate: "
                                        "the signal levels are wrong (an RS-232 board on a TTL "
                                        "adapter, 5 V against 3.3 V), the module runs at a rate "
                                        "outside the table, or another program or device talks "
                                        "on the port")
                             .arg(RateListInBaud(garbled))};
    QString silent = QStringLiteral(
        "silent: nothing came back at any rate or serial number: check the camera's power, "
        "the wire from its TX to the adapter's RX, the common ground, and that this is the "
        "camera's port");
    // The hint depends on the caller's flag, not on evidence.Listens, so someone who has already
    // listened in vain is not told to try it.
    if (!listened)
        silent += QStringLiteral(
            " (--listen 5 listens for its boot text while you switch it "
            "off and on)");
    return {Silent, silent};
}
