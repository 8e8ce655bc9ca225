#pragma once
// The one reading of what a user typed or copied to name a serial port, for
// the port dialog and the command line alike:
//   "COM<n>"                   any case, leading zeros allowed (COM01007 is COM1007)
//   "COM<n>  <path>  <text>"   a line of the port list: its (absolute) path counts
//   a device path, or a symbolic link to one, absolute or relative to the
//   current directory
// A link is kept as a link here and resolved only when the port is opened,
// so a by-id name follows an adapter that was plugged in again.

#include <QString>

struct TPortName {
    QString Text;    // as typed, trimmed; messages name the port by it
    int PortNo = 0;  // the COM number it names, 0 when none
    // Absolute (a relative name is made absolute against the current
    // directory when read), a link not resolved; empty for "COM<n>".
    QString Path;
};

// Reads text by the rule above. PortNo is 0 for "COM0", for empty text and
// for a path that leads to no character device (missing, a dangling link, a
// plain file).
TPortName ReadPortName(const QString& text);

// The name SetPortNo gives: "COM<n>", no path.
TPortName PortNameForNumber(int portNo);
