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

// Where udev puts names that survive replugging: make, model and serial
// number of the adapter, e.g. "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0".
inline const char* const SerialByIdDir = "/dev/serial/by-id";

// The listed serial devices plus the pseudo-terminals that are no process's
// controlling terminal, sorted by PortNo. A device that a link in byIdDir
// points at is described by that link's name; other adapters by what the
// system says of them (AdapterDescription); a pseudo-terminal by the program
// on its master side when this user may see it: "pseudo-terminal of
// vc0706-sim (pid 12016)", else "pseudo-terminal".
QList<TPortEntry> ListSerialPorts(const QString& byIdDir = QString::fromLatin1(SerialByIdDir));

// The name of the link in byIdDir that leads to the device at devicePath
// (links resolved), the first by name when several do; empty when none does.
QString StableNameOf(const QString& devicePath,
                     const QString& byIdDir = QString::fromLatin1(SerialByIdDir));

// What the system says of an adapter, as one description.
struct TAdapterFacts {
    QString Description;  // e.g. "FT232R USB UART"
    QString Manufacturer;
    int VendorId = -1;  // -1: not known
    int ProductId = -1;
    QString SerialNumber;
};

// "FT232R USB UART, FTDI, 0403:6001, serial A50285BI": the known parts, the
// manufacturer left out when the description already names it.
QString AdapterDescription(const TAdapterFacts& facts);

// The entries a port chooser offers: each port's DisplayName in the given
// order, or "COM1" to "COM4" when there is none.
QStringList PortChoices(const QList<TPortEntry>& ports);

// The COM number of a device path (symlinks resolved); 0 when it is not a
// character device.
int PortNoForDevice(const QString& path);

// The device path of a COM number; empty when no device has that number.
QString DeviceForPortNo(int portNo);
