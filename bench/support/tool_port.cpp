/*
 * Opens the main window's port by clicking its button while a timer closes the dialog that
 * appears. StartSimAndOpen starts the simulator first, because its device path is needed to choose
 * the port.
 */
#include "bench/support/tool_port.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "bench/support/bench_application.h"
#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "tests/support/common/sim_program.h"
#include "ui/main_window.h"

namespace bench {

bool OpenToolPort(TForm1& form, const QString& device) {
    form.QzComm1->SetPortNo(PortNoForDevice(device));
    // The click does not return while a modal dialog is open, but the dialog's event loop still
    // fires this timer. It repeats every 20 ms, so the dialog is caught whenever it appears.
    QTimer dismisser;
    QObject::connect(&dismisser, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    dismisser.start(20);
    form.BitBtn1->click();
    return form.QzComm1->fGetActive();
}

bool StartSimAndOpen(testsupport::TSimProgram& sim, int baud, TForm1& form) {
    if (!StartSimulator(sim, {QStringLiteral("--baud"), QString::number(baud)})) return false;
    form.show();
    // The window's port at the camera's rate: a camera at another rate is not heard.
    if (const auto rate = BaudRateForValue(baud)) form.QzComm1->SetBaud(*rate);
    if (!OpenToolPort(form, sim.Device())) {
        std::fprintf(stderr, "the port did not open: %s\n", qPrintable(sim.Device()));
        return false;
    }
    return true;
}

}  // namespace bench
