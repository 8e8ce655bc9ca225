#pragma once
// The port a run without --port uses: every listed port is probed, and the
// one where a camera answers is taken.

#include <QList>
#include <QString>
#include <functional>

#include "cli/camera_probe.h"
#include "serial/port_list.h"

// What probing one port found.
struct TPortSearch {
    TPortEntry Port;
    TRateSearch Search;
};

// Searches one port for the rate a camera answers at.
using TPortProber = std::function<TRateSearch(const TPortEntry&)>;

struct TPortChoice {
    QList<TPortSearch> Findings;  // every port probed, in the order listed
    int Chosen = -1;              // index in Findings of the port taken, -1 none
    QString Reason;               // with none: why, naming what was found on each port
};

// Probes each port; the one port where a camera answers (at any rate, if
// only wrongly) is taken. None or several: the reason the user must name one.
TPortChoice ChooseDefaultPort(const QList<TPortEntry>& ports, const TPortProber& probe);

namespace Vc0706 {
class TCameraLink;
}

// ChooseDefaultPort with each listed port probed on link at rates, what each
// gave in the link's command log; a port is passed over once stopped() is true.
TPortChoice SearchDefaultPort(Vc0706::TCameraLink& link, const QList<int>& rates,
                              const std::function<bool()>& stopped);

// "COM1004 /dev/pts/3: camera VC0703 1.00 at 38400 baud"
QString PortSearchText(const TPortSearch& finding);
