/*
 * Builds both windows, links them for the monitor's output and opens ports by clicking the real
 * button. The modal watcher is created first and destroyed last, so it can answer boxes during
 * construction and teardown.
 */
#include "tests/support/tool_windows.h"

#include <QPushButton>

#include "platform/app_services.h"
#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "tests/support/memo_lines.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace testsupport {

TToolWindows::TToolWindows() : modals_(std::make_unique<TModalWatcher>()) {
    // The tick source is shared by every test in the process: start afresh.
    platform::SetTickSource(nullptr);
    form1_ = std::make_unique<TForm1>();
    // The monitor window holds on to the main window's port, so the main window must exist first.
    form2_ = std::make_unique<TForm2>(*form1_->QzComm1);
    form1_->SetMonitorWindow(form2_.get());
}

TToolWindows::~TToolWindows() {
    // Unlinked first, so the main window keeps no pointer to the monitor destroyed next.
    form1_->SetMonitorWindow(nullptr);
    form2_.reset();
    form1_.reset();
    platform::SetTickSource(nullptr);
}

bool TToolWindows::OpenPort(const QString& device) {
    form1_->QzComm1->SetPortNo(PortNoForDevice(device));
    modals_->SetDialogAnswer(TModalWatcher::DialogAnswer::Cancel);
    form1_->BitBtn1->click();
    return form1_->QzComm1->Active();
}

QStringList TToolWindows::Memo1Lines() const { return Lines(form1_->Memo1); }

QStringList TToolWindows::Memo2Lines() const { return Lines(form1_->Memo2); }

}  // namespace testsupport
