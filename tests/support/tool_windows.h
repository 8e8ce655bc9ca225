#pragma once
// The real main window and monitor window, offscreen, with every modal window
// answered by a TModalWatcher, opening the port at a given device. The camera
// at the other end is the caller's: the in-process simulator (TCameraRig) or
// vc0706-sim as a program (TSimProgram).

#include <QString>
#include <QStringList>
#include <memory>

#include "tests/support/modal_watcher.h"

class TForm1;
class TForm2;

namespace testsupport {

class TToolWindows {
  public:
    TToolWindows();
    ~TToolWindows();
    TToolWindows(const TToolWindows&) = delete;
    TToolWindows& operator=(const TToolWindows&) = delete;

    TForm1& Form1() { return *form1_; }
    TForm2& Form2() { return *form2_; }
    TModalWatcher& Modals() { return *modals_; }

    // Points QzComm1 at the device and clicks BitBtn1; the settings dialog is
    // answered with Cancel. True when the port is open afterwards.
    bool OpenPort(const QString& device);

    QStringList Memo1Lines() const;
    QStringList Memo2Lines() const;

  private:
    std::unique_ptr<TModalWatcher> modals_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
};

}  // namespace testsupport
