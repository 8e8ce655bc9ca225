#include "bench/support/tool_port.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "ui/main_window.h"

namespace bench {

bool OpenToolPort(TForm1& form, const QString& device) {
    form.QzComm1->SetPortNo(PortNoForDevice(device));
    QTimer dismisser;
    QObject::connect(&dismisser, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    dismisser.start(20);
    form.BitBtn1->click();
    return form.QzComm1->fGetActive();
}

}  // namespace bench
