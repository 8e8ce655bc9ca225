#pragma once
// A test with the real main window against the simulated camera, the port
// open, and the start directory in a fresh temporary directory, so that every
// capture writes its own rimage.jpg.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_camera.h"
#include "tests/support/camera_rig.h"

class TForm1;

namespace snapshottest {

// Frames as the simulator records them, in the "56 00 36 01 00" form.
QString ControlFrame(uint8_t control);
QString LengthFrame();
QString ReadFrame(uint32_t address, uint32_t count);
QString MotionSetupFrame();
QString MotionSwitchFrame(bool on);

// Bytes that repeat nowhere within a chunk, so a chunk written twice or at
// the wrong place shows.
std::vector<uint8_t> Pattern(size_t length, uint32_t seed);

int CountOf(const QStringList& list, const QString& item);

class TSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and the windows and opens the port.
    void StartRig(sim::SimOptions options = {});

    testsupport::TCameraRig& Rig() { return *rig_; }
    TForm1& Form();
    sim::SimCamera& Sim() { return rig_->Sim(); }

    QString ImagePath() const;
    bool ImageFileExists() const;
    std::vector<uint8_t> ImageFileBytes() const;
    void WriteImageFile(const QByteArray& bytes) const;

    // True when all five command buttons are in the state on.
    bool CommandButtonsAre(bool on);

  private:
    QTemporaryDir startDir_;
    QString previousDir_;
    std::unique_ptr<testsupport::TCameraRig> rig_;
};

}  // namespace snapshottest
