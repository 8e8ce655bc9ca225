#pragma once
// Opening the main window's port on a device the way a user does: the port
// button, with the settings dialog left by closing it (which still opens).

#include <QString>

class TForm1;
namespace testsupport {
class TSimProgram;
}

namespace bench {

// True when the port is open in package mode afterwards.
bool OpenToolPort(TForm1& form, const QString& device);

// Starts the simulator pacing its replies at baud, shows the form and opens
// its port on the simulator's line; false, with the reason on stderr, when
// either fails.
bool StartSimAndOpen(testsupport::TSimProgram& sim, int baud, TForm1& form);

}  // namespace bench
