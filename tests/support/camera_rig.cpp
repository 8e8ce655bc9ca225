#include "tests/support/camera_rig.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <utility>

#include "camera/receive_link.h"
#include "platform/app_services.h"
#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace testsupport {

TCameraRig::TCameraRig(sim::SimOptions options)
    : sim_(std::make_unique<sim::SimCamera>(std::move(options))),
      modals_(std::make_unique<TModalWatcher>()) {
    // Globals shared by every test in the process start afresh.
    platform::SetTickSource(nullptr);
    Vc0706::ClearReceived();
    sim_->Start();
    form1_ = std::make_unique<TForm1>();
    form2_ = std::make_unique<TForm2>(*form1_->QzComm1);
    form1_->SetMonitorWindow(form2_.get());
}

TCameraRig::~TCameraRig() {
    form1_->SetMonitorWindow(nullptr);
    form2_.reset();
    form1_.reset();
    sim_->Stop();
    platform::SetTickSource(nullptr);
}

bool TCameraRig::OpenPort() {
    form1_->QzComm1->SetPortNo(PortNoForDevice(QString::fromStdString(sim_->SlavePath())));
    modals_->SetDialogAnswer(TModalWatcher::DialogAnswer::Cancel);
    form1_->BitBtn1->click();
    return form1_->QzComm1->Active();
}

QStringList TCameraRig::FramesHex() const {
    QStringList frames;
    for (const sim::ReceivedFrame& frame : sim_->Frames()) frames << Hex(frame.bytes);
    return frames;
}

QStringList TCameraRig::Memo1Lines() const { return Lines(form1_->Memo1); }

QStringList TCameraRig::Memo2Lines() const { return Lines(form1_->Memo2); }

bool TCameraRig::OpenPortAndClearRecord() {
    if (!OpenPort()) return false;
    Pump(50);
    sim_->ClearFrames();
    return true;
}

bool CommandButtonsEnabled(TForm1& form) {
    return form.BitBtn2->isEnabled() && form.BitBtn4->isEnabled() && form.BitBtn9->isEnabled() &&
           form.BitBtn3->isEnabled() && form.BitBtn7->isEnabled();
}

bool CommandButtonsDisabled(TForm1& form) {
    return !form.BitBtn2->isEnabled() && !form.BitBtn4->isEnabled() && !form.BitBtn9->isEnabled() &&
           !form.BitBtn3->isEnabled() && !form.BitBtn7->isEnabled();
}

}  // namespace testsupport
