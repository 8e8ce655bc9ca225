#pragma once
// Why an opening failed, and the one text the user is given for it.

#include <QString>

enum class TOpenFault {
    NoSuchPort,      // no device under that number or path
    NotSerial,       // there is something, but no serial device
    SystemError,     // the path could not be looked at (Detail: the system's reason)
    AccessDenied,    // this user may not read and write the device
    InUse,           // another program holds the port
    Unusable,        // the driver would not open it (Detail: the serial port's reason)
    SettingRefused,  // the driver refused a line setting (Detail: which, e.g. "1.5 stop bits")
};

struct TOpenFailure {
    TOpenFault Fault = TOpenFault::NoSuchPort;
    QString Label;       // how the port is named, e.g. "COM101 (/dev/ttyUSB0)"
    QString DevicePath;  // empty when the number has no device
    QString Detail;
};

// The message, e.g. "cannot open COM101 (/dev/ttyUSB0): the port is in use by
// picocom (pid 4242)". For access and use it looks at the system as it is now:
// the device's group and the user's groups, the program holding the port.
QString OpenFailureText(const TOpenFailure& failure);
