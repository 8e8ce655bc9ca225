#pragma once
// What the system says about a serial port when the camera does not answer on
// it: whether it is there and may be used, who else holds it, and the system
// services that take such a port or talk on it.

#include <QList>
#include <QString>
#include <QStringList>

enum class TFindingLevel { Ok, Note, Problem };

struct TPortFinding {
    TFindingLevel Level = TFindingLevel::Ok;
    // Stable, for JSON: "exists", "access", "holder", "brltty", "modemmanager",
    // "console", "getty".
    QString Key;
    // One line for the user; a Problem says what to do about it.
    QString Text;
};

// Where the system's facts are read; tests point them at folders of their own.
struct TSystemRoots {
    QString Proc = QStringLiteral("/proc");  // cmdline, <pid>/cmdline, <pid>/comm, <pid>/fd
    // class/tty/<name>/device and the folders above it, up to the USB device's
    // idVendor and idProduct; bus/usb/devices when the tty is gone.
    QString Sys = QStringLiteral("/sys");
    // In udev's order: a file of the same name in an earlier folder replaces a
    // later one (a link to /dev/null switches the rules off).
    QStringList UdevRules = {QStringLiteral("/etc/udev/rules.d"),
                             QStringLiteral("/usr/lib/udev/rules.d"),
                             QStringLiteral("/lib/udev/rules.d")};
    // Where brltty and ModemManager would be installed.
    QStringList Programs = {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                            QStringLiteral("/bin"), QStringLiteral("/sbin")};
};

// The findings for the device at devicePath (a /dev path with its links
// resolved), in this order: exists; access and holder (for a character device);
// brltty (installed, and whether its udev rules claim this adapter); modemmanager
// (installed, running, whether a rule tells it to leave this adapter alone);
// console (the kernel's console is on it); getty (a login runs on it). Only what
// is there is reported: nothing about brltty when it is not installed. A
// pseudo-terminal (/dev/pts/N) has no adapter, console or login: only exists,
// access and holder. This process's own hold on the device does not count.
QList<TPortFinding> SystemFindings(const QString& devicePath, const TSystemRoots& roots = {});
