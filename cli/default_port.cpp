/*
 * Chooses the serial port for a run that names none. Each listed port is passed to a probe, and a
 * port is chosen only if exactly one of them yields a rate; otherwise the result carries a reason
 * that lists what each port gave. The probe comes in as a function, so the choosing itself touches
 * no serial link.
 */
#include "cli/default_port.h"

#include "camera/camera_link.h"
#include "camera/link_observer.h"
#include "cli/rate_choice.h"

QString PortSearchText(const TPortSearch& finding) {
    return QStringLiteral("COM%1 %2: %3")
        .arg(finding.Port.PortNo)
        .arg(finding.Port.DevicePath, SearchFindingText(finding.Search));
}

TPortChoice ChooseDefaultPort(const QList<TPortEntry>& ports, const TPortProber& probe) {
    TPortChoice choice;
    if (ports.isEmpty()) {
        choice.Reason = QStringLiteral(
            "no serial port is listed: connect the camera's adapter, or name "
            "the port with --port");
        return choice;
    }
    QList<int> answering;
    for (const TPortEntry& port : ports) {
        choice.Findings.append({port, probe(port)});
        // Kept as an index into Findings: if only the second of three ports answers, answering
        // holds 1, and that becomes Chosen.
        if (TakenRate(choice.Findings.back().Search) > 0)
            answering.append(static_cast<int>(choice.Findings.size()) - 1);
    }
    if (answering.size() == 1) {
        choice.Chosen = answering.front();
        return choice;
    }
    choice.Reason =
        answering.isEmpty()
            ? QStringLiteral("no camera answers on a listed port: name the port with --port")
            : QStringLiteral("a camera answers on %1 ports: name one with --port")
                  .arg(answering.size());
    for (const TPortSearch& finding : choice.Findings)
        choice.Reason += QStringLiteral("\n  ") + PortSearchText(finding);
    return choice;
}

TPortChoice SearchDefaultPort(Vc0706::TCameraLink& link, const QList<int>& rates,
                              const std::function<bool()>& stopped) {
    return ChooseDefaultPort(ListSerialPorts(), [&](const TPortEntry& entry) {
        if (stopped()) return TRateSearch{};
        link.Comm().SetPortName(entry.DevicePath);
        TRateSearch found = FindRate(link, rates);
        // Closed after each search, so that the next port's name is set on a link that is not
        // open.
        link.Comm().SetActive(false);
        link.Observer().CommandLogAdd(PortSearchText({entry, found}));
        return found;
    });
}
