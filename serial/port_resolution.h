#pragma once
// The one place where a port, named by its COM number or by a path, becomes
// the device to open, or the reason there is none (OpenFailureText words it).

#include <QString>
#include <variant>

#include "serial/open_failure.h"

struct TPortDevice {
    QString Path;   // the device node, e.g. /dev/ttyUSB0
    QString Label;  // how the port is named to the user, e.g. "COM101 (/dev/ttyUSB0)"
};

// explicitPath, when not empty, names the device; portNo is then its number
// (0 when it has none). Otherwise portNo names it through the port list.
std::variant<TPortDevice, TOpenFailure> ResolvePort(int portNo, const QString& explicitPath);

// "COM<n> (<path>)", "COM<n>" when there is no path, the path alone when the
// port has no number.
QString PortLabel(int portNo, const QString& path);
