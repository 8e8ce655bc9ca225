/*
 * Examines one port, or each listed port in turn, and sends every finding to the report as soon as
 * it is known. For a port the name is resolved and the system's findings are told; then one link
 * is used to listen, to ask at each rate and to sweep the serial numbers. These steps share a
 * TDoctorEvidence: each adds what it heard, and what is already there decides whether the next one
 * runs. The verdict is drawn from that evidence at the end, even after an interruption, and the
 * outcomes of the ports make up the summary and the return value.
 */
#include "cli/doctor.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

#include "camera/camera_link.h"
#include "camera/hex_text.h"
#include "camera/link_settings.h"
#include "camera/receive_accumulator.h"
#include "cli/camera_probe.h"
#include "cli/cli_link_observer.h"
#include "cli/port_findings.h"
#include "cli/progress_line.h"
#include "cli/serial_number_sweep.h"
#include "platform/app_services.h"
#include "serial/port_list.h"
#include "serial/port_resolution.h"

namespace {

using Vc0706::TCameraLink;

constexpr int FirstOtherBytes = 16;  // bytes shown of what came back

// Cuts long input and marks the cut: 16 bytes are shown whole, while 17 give the first 16 and an
// ellipsis.
QString Hex(const QByteArray& bytes) {
    const int shown = std::min<int>(static_cast<int>(bytes.size()), FirstOtherBytes);
    QString text = Vc0706::HexText(reinterpret_cast<const uint8_t*>(bytes.constData()), shown);
    if (bytes.size() > FirstOtherBytes) text += QStringLiteral(" …");
    return text;
}

QString LevelName(TFindingLevel level) {
    switch (level) {
        case TFindingLevel::Ok:
            return QStringLiteral("ok");
        case TFindingLevel::Note:
            return QStringLiteral("note");
        case TFindingLevel::Problem:
            return QStringLiteral("problem");
    }
    return {};
}

// Copies the bytes out of the link's buffer, so the result stays as it is when the link receives
// more or is opened at another rate.
QByteArray Received(TCameraLink& link) {
    return {reinterpret_cast<const char*>(link.ReceiveBuffer()),
            static_cast<qsizetype>(link.ReceivedCount())};
}

// Everything that comes within `seconds`, up to a whole boot text.
TListenResult Listen(TCameraLink& link, int baud, double seconds, const bool& interrupted) {
    TListenResult result{baud, {}, {}};
    // Rounded up, so that a tiny positive time still listens: 0.0005 s becomes 1 ms rather than 0.
    const auto limitMs = static_cast<uint32_t>(std::ceil(seconds * 1000));
    const uint32_t start = platform::GetTickCount();
    while (!interrupted && link.Comm().fGetActive() && platform::GetTickCount() - start < limitMs &&
           link.ReceivedCount() < Vc0706::ReceiveBufferSize) {
        // Waits for just one byte more than is there, and only briefly, so that the loop soon
        // looks again at the interruption, the port and the time limit. The loop's test on the
        // buffer size keeps this count from asking for more than the buffer holds.
        link.AwaitCount(static_cast<uint16_t>(link.ReceivedCount() + 1), 10);
        result.Boot = FindBootText(Received(link));
        if (result.Boot && result.Boot->Ended) break;
    }
    // Read and searched once more, because bytes may have come after the last search in the loop,
    // and the loop may not have run at all. Heard and Boot thus describe the same bytes.
    result.Heard = Received(link);
    result.Boot = FindBootText(result.Heard);
    return result;
}

QString ProbeText(const TRateProbe& probe) {
    const QString rate = RateLabel(probe.Baud) + QStringLiteral(": ");
    switch (probe.Answer) {
        case TRateAnswer::Answered:
            return rate + probe.Version;
        case TRateAnswer::Replied:
            return rate + QStringLiteral("a reply that is not the version: ") + Hex(probe.Heard);
        case TRateAnswer::Garbled:
            return rate + QStringLiteral("%1 bytes that are no reply: %2")
                              .arg(probe.Heard.size())
                              .arg(Hex(probe.Heard));
        case TRateAnswer::Silent:
            return rate + QStringLiteral("nothing came back");
        case TRateAnswer::NotOpened:
            return rate + QStringLiteral("cannot open: ") + probe.OpenError;
    }
    return rate;
}

QString ListenText(const TListenResult& listen) {
    QString text = RateLabel(listen.Baud) + QStringLiteral(": ");
    if (listen.Boot)
        return text + QStringLiteral("boot text: ") + BootTextDescription(*listen.Boot);
    if (listen.Heard.isEmpty()) return text + QStringLiteral("nothing came");
    return text + QStringLiteral("%1 bytes, no boot text: %2")
                      .arg(listen.Heard.size())
                      .arg(Hex(listen.Heard));
}

// The line time of a sweep at baud, and the wait for its answer, in seconds.
double SweepSeconds(int baud) {
    // Ten bits go over the line for each byte: a start bit, eight data bits and a stop bit. At
    // 9600 baud that is 10 / 9600 s, about 1.04 ms a byte; the wait for the answer does not depend
    // on the rate.
    return SerialNumberSweepBytes * 10.0 / baud + SerialNumberSweepWaitMs / 1000.0;
}

// The examination of a single port. The options, the report and the interruption flag are held by
// reference, so they must outlive the object, and a change of the flag is seen in the middle of a
// step. problems_ is filled and never cleared, so each port needs an object of its own.
class TPortExamination {
  public:
    TPortExamination(const TDoctorOptions& options, IDoctorReport& report, const bool& interrupted)
        : options_(options), report_(report), interrupted_(interrupted) {}

    TDoctorOutcome Run(const QString& portName);

  private:
    void Say(const QString& key, const QString& level, const QString& text,
             const QJsonObject& figures = {}) {
        report_.Line({port_, key, level, text, figures});
    }
    // Reports what the system says about the device and remembers the keys of the problems, which
    // Conclude names again beside a verdict other than found.
    void SaySystemFindings(const QString& devicePath) {
        for (const TPortFinding& finding : SystemFindings(devicePath)) {
            Say(finding.Key, LevelName(finding.Level), finding.Text);
            if (finding.Level == TFindingLevel::Problem) problems_.append(finding.Key);
        }
    }
    TDoctorOutcome Conclude(const TDoctorEvidence& evidence);
    void ListenAtEachRate(TCameraLink& link, TDoctorEvidence& evidence);
    void AskEachRate(TCameraLink& link, TDoctorEvidence& evidence);
    void SweepSerialNumbers(TCameraLink& link, TDoctorEvidence& evidence);

    const TDoctorOptions& options_;
    IDoctorReport& report_;
    const bool& interrupted_;
    QString port_;
    QStringList problems_;  // keys of the system's findings that are problems
};

// Sends the verdict line and turns its kind into the outcome. Whether listening was asked for is
// taken from the options, not from the evidence, so an interrupted listening still counts as
// listened.
TDoctorOutcome TPortExamination::Conclude(const TDoctorEvidence& evidence) {
    const TDoctorVerdict verdict = JudgeDoctorEvidence(evidence, options_.ListenSeconds > 0);
    QJsonObject figures{{QStringLiteral("verdict"), VerdictKey(verdict.Kind)}};
    if (evidence.Found) {
        figures.insert(QStringLiteral("baud"), evidence.Found->Baud);
        figures.insert(QStringLiteral("serial_number"), evidence.Found->SerialNumber);
        figures.insert(QStringLiteral("version"), evidence.Found->Version);
    }
    const bool found = verdict.Kind == TDoctorVerdictKind::Found;
    // What stands in the way on the system's side comes first.
    QString text = verdict.Text;
    // With problems "access" and "holder" the text ends in "above of: access, holder". When a
    // camera was found they are left out, since it answered in spite of them.
    if (!found && !problems_.isEmpty())
        text += QStringLiteral("; but first mend what is said above of: ") +
                problems_.join(QStringLiteral(", "));
    Say(QStringLiteral("verdict"), found ? QStringLiteral("ok") : QStringLiteral("problem"), text,
        figures);
    if (found) return TDoctorOutcome::Found;
    // The kinds between found and not opened, such as garbled or replies wrongly, all count as
    // NotFound here; only the verdict line tells them apart.
    return verdict.Kind == TDoctorVerdictKind::NotOpened ? TDoctorOutcome::NotOpened
                                                         : TDoctorOutcome::NotFound;
}

TDoctorOutcome TPortExamination::Run(const QString& portName) {
    const TPortName name = ReadPortName(portName);
    // Set before the port is resolved, so that the lines of a failure carry a name too; the path
    // of the resolved device replaces it below.
    port_ = name.Path.isEmpty() ? name.Text : name.Path;
    const auto resolved = ResolvePort(name);
    if (const auto* failure = std::get_if<TOpenFailure>(&resolved)) {
        // The path from the failure is preferred to the one typed. With neither there is no device
        // to ask the system about, and only the verdict is reported.
        const QString path = failure->DevicePath.isEmpty() ? name.Path : failure->DevicePath;
        if (!path.isEmpty()) SaySystemFindings(path);
        TDoctorEvidence evidence;
        evidence.OpenError = OpenFailureText(*failure);
        return Conclude(evidence);
    }
    const TPortDevice& device = std::get<TPortDevice>(resolved);
    port_ = device.Path;
    Say(QStringLiteral("port"), QStringLiteral("ok"), device.Label,
        {{QStringLiteral("com"), QStringLiteral("COM%1").arg(device.PortNo)}});
    SaySystemFindings(device.Path);

    // Each of these three is handed to the next, and they are destroyed in reverse order, so the
    // link goes before the observer and the progress line it was built on.
    TProgressLine noProgress(stderr, false);
    TCliLinkObserver observer(options_.Verbose, noProgress);
    TCameraLink link(observer);
    link.PollOnPackageNotices();
    link.Comm().SetPortName(portName);
    Vc0706::SetPackageMode(link.Comm());
    link.SetSerialNumber(static_cast<uint8_t>(options_.SerialNumber));

    TDoctorEvidence evidence;
    evidence.FirstSerialNumber = options_.SerialNumber;
    if (options_.ListenSeconds > 0) ListenAtEachRate(link, evidence);
    // A port that failed to open while listening is not tried again: the error is already in the
    // evidence and decides the verdict.
    if (evidence.OpenError.isEmpty() && !interrupted_) AskEachRate(link, evidence);
    // A reply, even a wrong one, means that something already reacts to the first serial number,
    // so the sweep of the others is left out. It also needs a port that opened, no camera found
    // and no interruption.
    const bool replied =
        std::any_of(evidence.Probes.begin(), evidence.Probes.end(),
                    [](const TRateProbe& p) { return p.Answer == TRateAnswer::Replied; });
    if (evidence.OpenError.isEmpty() && !evidence.Found && !replied && !interrupted_)
        SweepSerialNumbers(link, evidence);
    link.Comm().SetActive(false);
    return Conclude(evidence);
}

// Listens at one rate after another until a boot text is heard to its end. With 5 s and no boot
// text this takes 5 s times the number of rates, as each rate gets the full time.
void TPortExamination::ListenAtEachRate(TCameraLink& link, TDoctorEvidence& evidence) {
    const QString seconds = QString::number(options_.ListenSeconds);
    report_.Prompt(QStringLiteral("listening for the camera's boot text, %1 s at each of %2 rates: "
                                  "switch the camera off and on again while each rate is named")
                       .arg(seconds)
                       .arg(ProbeRates.size()));
    for (int baud : ProbeRates) {
        if (interrupted_) return;
        const QString error = OpenAtRate(link, baud);
        if (!error.isEmpty()) {
            // One failed opening ends the listening, and through Run the whole examination. What
            // was heard before stays in the evidence, but the verdict looks at OpenError first.
            evidence.OpenError = error;
            return;
        }
        report_.Prompt(QStringLiteral("listening at %1 for %2 s: switch the camera off and on now")
                           .arg(RateLabel(baud), seconds));
        const TListenResult listen = Listen(link, baud, options_.ListenSeconds, interrupted_);
        evidence.Listens.append(listen);
        Say(QStringLiteral("listen"), listen.Boot ? QStringLiteral("ok") : QStringLiteral("note"),
            ListenText(listen),
            {{QStringLiteral("baud"), baud},
             {QStringLiteral("bytes"), static_cast<int>(listen.Heard.size())},
             {QStringLiteral("boot_text"), listen.Boot.has_value()}});
        // A boot text without its end does not stop the round: the remaining rates are still
        // listened at, and the text stays in the evidence for the verdict.
        if (listen.Boot && listen.Boot->Ended) return;
    }
}

// Asks for the version at the first serial number, rate by rate, and stops at the first rate where
// an answer or a wrong reply comes. Silent and garbled rates are recorded and passed over. Probes
// may therefore hold fewer entries than ProbeRates.
void TPortExamination::AskEachRate(TCameraLink& link, TDoctorEvidence& evidence) {
    for (int baud : ProbeRates) {
        if (interrupted_) return;
        const TRateProbe probe = ProbeRate(link, baud);
        // A rate that could not be opened goes to OpenError and not to Probes, so no entry there
        // is NotOpened.
        if (probe.Answer == TRateAnswer::NotOpened) {
            evidence.OpenError = probe.OpenError;
            return;
        }
        evidence.Probes.append(probe);
        QJsonObject figures{{QStringLiteral("baud"), baud},
                            {QStringLiteral("serial_number"), options_.SerialNumber},
                            {QStringLiteral("bytes"), static_cast<int>(probe.Heard.size())}};
        if (probe.Answer == TRateAnswer::Answered)
            figures.insert(QStringLiteral("version"), probe.Version);
        Say(QStringLiteral("rate"),
            probe.Answer == TRateAnswer::Answered ? QStringLiteral("ok") : QStringLiteral("note"),
            ProbeText(probe), figures);
        if (probe.Answer == TRateAnswer::Answered) {
            evidence.Found = TFoundCamera{baud, options_.SerialNumber, probe.Version};
            return;
        }
        if (probe.Answer == TRateAnswer::Replied) return;
    }
}

// A camera with another serial number is silent to every request but its
// own, so only the rates where nothing came back are worth the sweep.
void TPortExamination::SweepSerialNumbers(TCameraLink& link, TDoctorEvidence& evidence) {
    // The rates are gathered from Probes before anything is sent, because the prompt must give
    // their count and the total time first. Garbled rates are left out; if all were garbled, there
    // is nothing to sweep.
    QList<int> rates;
    double seconds = 0;
    for (const TRateProbe& probe : evidence.Probes) {
        if (probe.Answer != TRateAnswer::Silent) continue;
        rates.append(probe.Baud);
        seconds += SweepSeconds(probe.Baud);
    }
    if (rates.isEmpty()) return;
    report_.Prompt(QStringLiteral("no answer at serial number %1: asking the other 255 serial "
                                  "numbers at %2 rates (about %3 s)")
                       .arg(options_.SerialNumber)
                       .arg(rates.size())
                       .arg(std::ceil(seconds)));
    QStringList asked;
    for (int baud : rates) {
        if (interrupted_) return;
        const QString error = OpenAtRate(link, baud);
        if (!error.isEmpty()) {
            evidence.OpenError = error;
            return;
        }
        // Added only once the port is open at this rate, so the closing note names just the rates
        // that were really swept.
        asked.append(QString::number(baud));
        const std::optional<int> number = FindOtherSerialNumber(link, baud, options_.SerialNumber);
        if (!number) continue;
        // Asked once more on its own, so that the finding is a whole, right reply.
        link.SetSerialNumber(static_cast<uint8_t>(*number));
        const TRateProbe confirmed = ProbeRate(link, baud);
        // Put back before the answer is looked at, so that both the next rate and the way out find
        // the link at the number from the options.
        link.SetSerialNumber(static_cast<uint8_t>(options_.SerialNumber));
        // A number that does not give its version when asked alone is dropped, and the search goes
        // on at the next rate.
        if (confirmed.Answer != TRateAnswer::Answered) continue;
        Say(QStringLiteral("serial-numbers"), QStringLiteral("ok"),
            QStringLiteral("serial number %1 answers at %2: %3")
                .arg(*number)
                .arg(RateLabel(baud), confirmed.Version),
            {{QStringLiteral("baud"), baud}, {QStringLiteral("serial_number"), *number}});
        evidence.Found = TFoundCamera{baud, *number, confirmed.Version};
        return;
    }
    Say(QStringLiteral("serial-numbers"), QStringLiteral("note"),
        QStringLiteral("no other serial number answered at %1 baud")
            .arg(asked.join(QStringLiteral(", "))));
}

}  // namespace

// A named port is examined alone and its outcome returned as it is, without a summary line.
// Otherwise the listed ports are examined one after another, and a camera on one does not keep the
// rest from being examined.
TDoctorOutcome RunDoctor(const TDoctorOptions& options, IDoctorReport& report,
                         const bool& interrupted) {
    if (!options.Port.isEmpty())
        return TPortExamination(options, report, interrupted).Run(options.Port);

    const QList<TPortEntry> ports = ListSerialPorts();
    if (ports.isEmpty()) {
        report.Line({QString(),
                     QStringLiteral("summary"),
                     QStringLiteral("problem"),
                     QStringLiteral("no serial port is listed: connect the camera's adapter "
                                    "(it shows as /dev/ttyUSB* or /dev/ttyACM*), or name the "
                                    "port with --port"),
                     {}});
        return TDoctorOutcome::NotFound;
    }
    QStringList found;
    int notOpened = 0;
    for (const TPortEntry& port : ports) {
        // An interruption leaves the remaining ports out, but the summary and the return value are
        // still made from those already examined.
        if (interrupted) break;
        const TDoctorOutcome outcome =
            TPortExamination(options, report, interrupted).Run(port.DevicePath);
        if (outcome == TDoctorOutcome::Found)
            found.append(QStringLiteral("COM%1 (%2)").arg(port.PortNo).arg(port.DevicePath));
        if (outcome == TDoctorOutcome::NotOpened) ++notOpened;
    }
    // For a single port the verdict line has said everything already.
    if (ports.size() > 1) {
        const QString text =
            found.isEmpty()
                ? QStringLiteral("no camera on any of the %1 listed ports").arg(ports.size())
                : QStringLiteral("a camera on ") + found.join(QStringLiteral(", "));
        report.Line({QString(),
                     QStringLiteral("summary"),
                     found.isEmpty() ? QStringLiteral("problem") : QStringLiteral("ok"),
                     text,
                     {{QStringLiteral("found"), static_cast<int>(found.size())}}});
    }
    if (!found.isEmpty()) return TDoctorOutcome::Found;
    // NotOpened is returned only if it holds for every listed port: with three ports, two that
    // cannot be opened and one silent, notOpened is 2 and the outcome is NotFound.
    return notOpened == ports.size() ? TDoctorOutcome::NotOpened : TDoctorOutcome::NotFound;
}
