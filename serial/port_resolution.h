#pragma once
// The one place where a port, named by its COM number or by a path, becomes
// the device to open, or the reason there is none (OpenFailureText words it).

#include <QString>
#include <variant>

#include "serial/open_failure.h"
#include "serial/port_name.h"

struct TPortDevice {
    // The device node with every link resolved, e.g. /dev/ttyUSB0: opened by
    // this path, every name of a device shares its lock file and exclusive use.
    QString Path;
    QString Label;   // how the port is named to the user, e.g. "COM101 (/dev/ttyUSB0)"
    int PortNo = 0;  // the device's COM number now
};

// A name by number opens the device that number has now, a name by path what
// the path leads to now. The label is "COM<n> (<device>)" ("COM<n>" without a
// device, the path without a number) when the text typed is "COM<n>" or the
// device's own path; otherwise it starts with the text typed, followed by
// what it leads to: "cam (COM1003, /dev/pts/2)", "COM01007 (COM1007,
// /dev/pts/6)", "COM0".
std::variant<TPortDevice, TOpenFailure> ResolvePort(const TPortName& name);
