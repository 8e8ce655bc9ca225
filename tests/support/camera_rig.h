#pragma once
// The real main window and monitor window against the simulated camera on a
// pseudo-terminal, with every modal window answered by a TModalWatcher.
// One rig per test.

#include <QString>
#include <QStringList>
#include <memory>

#include "sim/sim_camera.h"
#include "tests/support/memo_lines.h"
#include "tests/support/modal_watcher.h"
#include "tests/support/tool_windows.h"

class QPlainTextEdit;
class TForm1;
class TForm2;

namespace testsupport {

class TCameraRig {
  public:
    explicit TCameraRig(sim::TSimOptions options = {});
    ~TCameraRig();

    sim::TSimCamera& Sim() { return *sim_; }
    TForm1& Form1() { return windows_->Form1(); }
    TForm2& Form2() { return windows_->Form2(); }
    TModalWatcher& Modals() { return windows_->Modals(); }

    // Points QzComm1 at the simulator's port and clicks BitBtn1; the settings
    // dialog is answered with Cancel. True when the port is open afterwards.
    bool OpenPort();
    // OpenPort, then WaitUntilQuiet, and the simulator's record cleared: what
    // it records next is the test's own.
    bool OpenPortAndClearRecord();
    // Waits until no byte is in flight either way: the simulator is quiet and
    // the tool has sent everything and holds no package the poll has not taken.
    // False when that did not happen within the generous limit.
    bool WaitUntilQuiet();

    // The frames the simulator has received, as "56 00 11 00" texts.
    QStringList FramesHex() const;

    QStringList Memo1Lines() const;
    QStringList Memo2Lines() const;

  private:
    std::unique_ptr<sim::TSimCamera> sim_;
    std::unique_ptr<TToolWindows> windows_;
};

// Whether the five command buttons (BitBtn2, 3, 4, 7, 9) are all enabled, or
// all disabled.
bool CommandButtonsEnabled(TForm1& form);
bool CommandButtonsDisabled(TForm1& form);

}  // namespace testsupport
