#pragma once
// The real main window against the simulated camera, with the checks every
// fault case ends with: the tool still answers a click, keeps no core busy,
// wrote no wrong byte into a capture that completed, and works again once
// the port has been closed and opened (on a new simulated camera when the
// old one hung up).

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_camera.h"
#include "tests/faults/capture_checker.h"
#include "tests/faults/fault_script.h"
#include "tests/support/camera_rig.h"

class TForm1;

namespace faulttest {

extern const QString ContinuousIdle;
extern const QString MotionIdle;
extern const QString PortClosedCaption;
extern const QString PortOpenCaption;
extern const QString PortNotOpenBox;

// Bytes in an order that repeats nowhere nearby, so that a shifted, doubled
// or foreign chunk shows in the file.
std::vector<uint8_t> DistinctBytes(size_t length, uint32_t seed);

// A read request frame as the simulator records it.
QString ReadFrameHex(uint32_t address, uint32_t count);

class TFaultTest : public ::testing::Test {
  public:
    // Public for the steps of the case tables.
    TForm1& Form();
    testsupport::TCameraRig& Rig() { return *rig_; }
    // The simulator the port is pointed at now (a new one after a hang-up).
    sim::SimCamera& Sim();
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
    void StartRig(sim::SimOptions options = {});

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
    void ExpectOnlyPortClosedBoxes();
    // Closes the port if the toggle says it is open, moves to a new simulator
    // if the one in use hung up, opens the port and expects a communication
    // check and a snapshot to succeed.
    void ExpectWorksAfterReopen();
    // All of the above, in that order.
    void ExpectRecovered();

  private:
    QTemporaryDir startDir_;
    QString previousDir_;
    sim::SimOptions options_;
    std::unique_ptr<sim::SimCamera> replacement_;  // outlives the rig's windows
    std::unique_ptr<testsupport::TCameraRig> rig_;
    std::unique_ptr<TCaptureChecker> checker_;
};

}  // namespace faulttest
