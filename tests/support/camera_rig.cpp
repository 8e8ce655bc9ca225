/*
 * Joins the simulator and the tool's windows over the simulator's pseudo-terminal. The simulator
 * starts first and stops last, so the windows have a far end for as long as they exist.
 */
#include "tests/support/camera_rig.h"

#include <QPushButton>
#include <utility>

#include "serial/qz_comm_device.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"

namespace testsupport {

TCameraRig::TCameraRig(sim::TSimOptions options)
    : sim_(std::make_unique<sim::TSimCamera>(std::move(options))) {
    sim_->Start();
    windows_ = std::make_unique<TToolWindows>();
}

TCameraRig::~TCameraRig() {
    // Needs the explicit reset: members are destroyed only after this body, which would be after
    // Stop.
    windows_.reset();
    sim_->Stop();
}

bool TCameraRig::OpenPort() {
    return windows_->OpenPort(QString::fromStdString(sim_->SlavePath()));
}

QStringList TCameraRig::FramesHex() const {
    QStringList frames;
    for (const sim::TReceivedFrame& frame : sim_->Frames()) frames << Hex(frame.Bytes);
    return frames;
}

QStringList TCameraRig::Memo1Lines() const { return windows_->Memo1Lines(); }

QStringList TCameraRig::Memo2Lines() const { return windows_->Memo2Lines(); }

bool TCameraRig::OpenPortAndClearRecord() {
    // Clearing before the line is quiet would let late frames from opening the port land in the
    // test's record.
    if (!OpenPort() || !WaitUntilQuiet()) return false;
    sim_->ClearFrames();
    return true;
}

bool TCameraRig::WaitUntilQuiet() {
    TQzCommDevice& comm = *Form1().QzComm1;
    return WaitFor([this, &comm] {
        return sim_->Quiet() && comm.fGetOutQueue().IsEmpty() && comm.Read(nullptr, 0) == 0;
    });
}

bool CommandButtonsEnabled(TForm1& form) {
    return form.BitBtn2->isEnabled() && form.BitBtn4->isEnabled() && form.BitBtn9->isEnabled() &&
           form.BitBtn3->isEnabled() && form.BitBtn7->isEnabled();
}

bool CommandButtonsDisabled(TForm1& form) {
    // Not the opposite of CommandButtonsEnabled: with one button enabled and four disabled, both
    // functions return false.
    return !form.BitBtn2->isEnabled() && !form.BitBtn4->isEnabled() && !form.BitBtn9->isEnabled() &&
           !form.BitBtn3->isEnabled() && !form.BitBtn7->isEnabled();
}

}  // namespace testsupport
