#pragma once
// Opening the main window's port on a device the way a user does: the port
// button, with the settings dialog left by closing it (which still opens).

#include <QString>

class TForm1;

namespace bench {

// True when the port is open in package mode afterwards.
bool OpenToolPort(TForm1& form, const QString& device);

}  // namespace bench
