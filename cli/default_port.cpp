#include "cli/default_port.h"

std::variant<TPortEntry, QString> ChooseDefaultPort(const QList<TPortEntry>& ports) {
    if (ports.size() == 1) return ports.front();
    if (ports.isEmpty())
        return QStringLiteral(
            "no serial port is listed: connect the camera's adapter, or name "
            "the port with --port");
    QString text =
        QStringLiteral("%1 serial ports are listed: name one with --port").arg(ports.size());
    for (const TPortEntry& port : ports) text += QStringLiteral("\n  ") + port.DisplayName();
    return text;
}
