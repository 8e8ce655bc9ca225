#pragma once
// The serial ports this machine offers, each under a fixed COM number.
//
// Numbering: ttyS<k> -> COM<k+1>, ttyUSB<k> -> COM<101+k>, ttyACM<k> -> COM<201+k>,
// ttyAMA<k> -> COM<301+k>, pts/<k> -> COM<1001+k>; any other serial device
// gets a number from 5001 on, in the order this run first sees it.

#include <QList>
#include <QString>
#include <QStringList>

struct TPortEntry {
    int PortNo = 0;
    QString DevicePath;   // e.g. /dev/ttyUSB0
    QString Description;  // what the system says about it, may be empty
    // "COM<n>  <path>  <description>"
    QString DisplayName() const;
};

// The listed serial devices plus the pseudo-terminals that are no process's
// controlling terminal, sorted by PortNo.
QList<TPortEntry> ListSerialPorts();

// The entries a port chooser offers: each port's DisplayName in the given
// order, or "COM1" to "COM4" when there is none.
QStringList PortChoices(const QList<TPortEntry>& ports);

// The COM number of a device path (symlinks resolved); 0 when it is not a
// character device.
int PortNoForDevice(const QString& path);

// The device path of a COM number; empty when no device has that number.
QString DeviceForPortNo(int portNo);
