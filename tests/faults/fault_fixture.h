#pragma once
// The real main window against the simulated camera, with the checks every
// fault case ends with: the tool still answers a click, keeps no core busy,
// wrote no wrong byte into a capture that completed, and works again once
// the port has been closed and opened (on a new simulated camera when the
// old one hung up).

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_camera.h"
#include "tests/faults/capture_checker.h"
#include "tests/faults/fault_script.h"
#include "tests/support/camera_rig.h"
#include "tests/support/frame_texts.h"
#include "tests/support/start_directory.h"
#include "ui/captions.h"

class TForm1;

namespace faulttest {

using Captions::ContinuousIdle;
using Captions::MotionIdle;
extern const QString PortNotOpenBox;
// The one box the window shows when the port goes away under it.
bool IsPortLostBox(const QString& text);

using testsupport::DistinctBytes;
using testsupport::ReadFrame;

class TFaultTest : public ::testing::Test {
  public:
    // Public for the steps of the case tables.
    TForm1& Form();
    testsupport::TCameraRig& Rig() { return *rig_; }
    // The simulator the port is pointed at now (a new one after a hang-up).
    sim::TSimCamera& Sim();
    TCaptureChecker& Captures() { return *checker_; }
    QStringList ResultLines();  // Memo2
    // The switch-on exchange of motion detection is over (its reply logged).
    bool MotionSwitchedOn();

  protected:
    // Generous: the suite runs on a loaded 2-core machine.
    static constexpr int ScriptLimitMs = 90000;
    static constexpr double QuietCpuLimitPercent = 30.0;

    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and the windows, opens the port and starts
    // following the captures.
    void StartRig(sim::TSimOptions options = {});

    QString ImagePath() const;
    bool ImageFileExists() const;

    // A script whose rescue sets both modes' captions to idle.
    std::unique_ptr<TFaultScript> NewScript();

    // The frames of the simulator, counted by request text.
    int FramesSent(const QString& frameHex);
    bool MonitorShown();

    // The final checks, each usable on its own.
    void ExpectClickTakesEffect();       // the monitor button shows the monitor
    void ExpectQuiet(const char* when);  // CPU over a quiet second
    void ExpectCompletedCapturesExact();
    void ExpectOnlyPortClosedBoxes();  // "串口未打开" or the lost port's box
    // Closes the port if the toggle says it is open, moves to a new simulator
    // if the one in use hung up, opens the port and expects a communication
    // check and a snapshot to succeed.
    void ExpectWorksAfterReopen();
    // All of the above, in that order.
    void ExpectRecovered();

  private:
    testsupport::TStartDirectory startDir_;
    sim::TSimOptions options_;
    std::unique_ptr<sim::TSimCamera> replacement_;  // outlives the rig's windows
    std::unique_ptr<testsupport::TCameraRig> rig_;
    std::unique_ptr<TCaptureChecker> checker_;
};

}  // namespace faulttest
