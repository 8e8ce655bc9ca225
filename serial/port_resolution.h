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

// devicePath is the device the port names now (TQzCommDevice::DevicePath),
// empty when it names none; portNo is its COM number, 0 when it has none. The
// label is "COM<n> (<path>)", "COM<n>" without a path, the path without a number.
std::variant<TPortDevice, TOpenFailure> ResolvePort(int portNo, const QString& devicePath);
