#pragma once
// The USB adapter behind a serial port, as sysfs shows it: its ids, names and
// the device folders udev's rules look at.

#include <QList>
#include <QString>
#include <QStringList>

struct TUsbAdapter {
    bool Known = false;
    QString Vendor;   // idVendor, e.g. "1a86"
    QString Product;  // idProduct, e.g. "7523"
    QString Release;  // bcdDevice, e.g. "0264"
    QString Description;
    QString Manufacturer;
    // The folders udev's ATTRS look at: the device's own and every one above
    // it inside the sysfs root, nearest first.
    QStringList Chain;

    QString Text() const;
};

// The attribute file name in the sysfs folder dir, trimmed; empty when it
// cannot be read.
QString SysfsAttribute(const QString& dir, const QString& name);

// The USB device at or above dir (a canonical path inside sysRoot).
TUsbAdapter AdapterAt(const QString& dir, const QString& sysRoot);

// The adapter behind a tty: class/tty/<name>/device leads into the device
// tree, the USB device is the nearest folder above with idVendor and idProduct.
TUsbAdapter AdapterOfTty(const QString& sysRoot, const QString& deviceName);

// Every USB device sysfs lists (bus/usb/devices holds the devices and their
// interfaces; only the devices have idVendor).
QList<TUsbAdapter> UsbDevices(const QString& sysRoot);
