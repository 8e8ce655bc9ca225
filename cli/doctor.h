#pragma once
// vc0706-cli doctor: for a port, or every listed port, what stands between
// the tool and the camera. The system's side (the device, its access, who
// holds it, services that claim adapters, a console on it), then the line:
// the boot text while the user switches the camera off and on (--listen),
// a version request at each rate of the module's table, and at the other
// serial numbers where nothing answered. The findings go out as they come,
// one a line, the verdict last.

#include <QJsonObject>
#include <QString>
#include <optional>

#include "cli/doctor_verdict.h"

struct TDoctorLine {
    QString Port;  // the device examined, e.g. /dev/ttyUSB0 (or the name typed)
    QString Key;  // "exists", "access", "holder", …, "rate", "listen", "serial-numbers", "verdict"
    QString Level;        // "ok", "note" or "problem"
    QString Text;         // one line for a person
    QJsonObject Figures;  // the same for a script: baud, serial_number, version, …
};

// Where the doctor's output goes: findings for the report, prompts to the
// person at the terminal (to switch the camera off and on, how long a search takes).
class IDoctorReport {
  public:
    virtual ~IDoctorReport() = default;
    virtual void Line(const TDoctorLine& line) = 0;
    virtual void Prompt(const QString& text) = 0;
};

struct TDoctorOptions {
    QString Port;              // empty: every listed port
    double ListenSeconds = 0;  // 0: no listening
    int SerialNumber = 0;      // asked first
    bool Verbose = false;      // the exchanges on standard error
};

enum class TDoctorOutcome { Found, NotFound, NotOpened };

// interrupted turns true when a termination signal asks the run to end.
TDoctorOutcome RunDoctor(const TDoctorOptions& options, IDoctorReport& report,
                         const bool& interrupted);
