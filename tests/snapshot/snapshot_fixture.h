#pragma once
// A test with the real main window against the simulated camera, the port
// open, and the start directory in a fresh temporary directory, so that every
// capture writes its own rimage.jpg.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/sim_camera.h"
#include "tests/support/camera_rig.h"
#include "tests/support/frame_texts.h"
#include "tests/support/start_directory.h"

class TForm1;

namespace snapshottest {

using testsupport::ControlFrame;
using testsupport::DistinctBytes;
using testsupport::LengthFrame;
using testsupport::MotionSetupFrame;
using testsupport::MotionSwitchFrame;
using testsupport::ReadFrame;

int CountOf(const QStringList& list, const QString& item);

class TSnapshotTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the simulator and the windows and opens the port.
    void StartRig(sim::TSimOptions options = {});

    testsupport::TCameraRig& Rig() { return *rig_; }
    TForm1& Form();
    sim::TSimCamera& Sim() { return rig_->Sim(); }

    QString ImagePath() const;
    bool ImageFileExists() const;
    std::vector<uint8_t> ImageFileBytes() const;
    void WriteImageFile(const QByteArray& bytes) const;

    // True when all five command buttons are in the state on.
    bool CommandButtonsAre(bool on);

  private:
    testsupport::TStartDirectory startDir_;
    std::unique_ptr<testsupport::TCameraRig> rig_;
};

}  // namespace snapshottest
