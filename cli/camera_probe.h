#pragma once
// Finds the line rate a camera answers at: the port opened at each rate in
// turn and the version asked for, until a whole version reply comes back.

#include <QByteArray>
#include <QList>
#include <QString>

namespace Vc0706 {
class TCameraLink;
}

// The rates modules of this kind run at, in the order they are tried: commonest first.
inline const QList<int> ProbeRates = {115200, 38400, 57600, 19200, 9600};
// The component's default rate, which result lines do not name.
constexpr int DefaultRate = 115200;

enum class TRateAnswer { Answered, Replied, Garbled, Silent, NotOpened };
// Answered: a whole, right version reply. Replied: a reply from the module (starts 76 <id>)
// that is not a right version reply. Garbled: bytes came, no reply. Silent: nothing came.

struct TRateProbe {
    int Baud = 0;
    TRateAnswer Answer = TRateAnswer::Silent;
    QString Version;    // Answered: e.g. "VC0703 1.00"
    QByteArray Heard;   // the bytes that came back (the first 64 at most)
    QString OpenError;  // NotOpened: the opening's message (OpenFailureText's wording)
};

// Closes the link's port and opens it again at baud, its other settings as they
// are, with nothing heard before kept; the opening's message when it cannot.
QString OpenAtRate(Vc0706::TCameraLink& link, int baud);
// The same, but only when the port is closed or at another rate (a search
// leaves it at the last rate it tried).
QString StayOpenAtRate(Vc0706::TCameraLink& link, int baud);

// Closes the link's port, opens it at baud with the link's settings, asks for the version at
// the link's serial number and waits about a tenth of a second for the reply; the port is
// left open at that rate.
TRateProbe ProbeRate(Vc0706::TCameraLink& link, int baud);

struct TRateSearch {
    QList<TRateProbe> Probes;  // in the order tried; it stops at the first Answered
    int Found = -1;            // index in Probes of the Answered one, -1 none
};

// The rates in order until one answers (stops early at NotOpened: the port cannot be used).
TRateSearch FindRate(Vc0706::TCameraLink& link, const QList<int>& rates = ProbeRates);
