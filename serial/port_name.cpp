#include "serial/port_name.h"

#include <QDir>
#include <QRegularExpression>

#include "serial/port_list.h"

TPortName ReadPortName(const QString& text) {
    TPortName name;
    name.Text = text.trimmed();
    if (name.Text.isEmpty()) return name;

    static const QRegularExpression ComName(QStringLiteral("^COM([0-9]+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch com = ComName.match(name.Text);
    if (com.hasMatch()) {
        // Too many digits for an int names no port.
        bool ok = false;
        const int portNo = com.captured(1).toInt(&ok);
        name.PortNo = ok ? portNo : 0;
        return name;
    }

    // A line of the port list names its device by the path after the number
    // (the lists give absolute paths).
    static const QRegularExpression ListEntry(QStringLiteral("^COM[0-9]+\\s+(/\\S*)(\\s|$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch entry = ListEntry.match(name.Text);
    const QString path = entry.hasMatch() ? entry.captured(1) : name.Text;
    // Not cleaned: ".." after a link is the link target's parent, as the
    // system reads it.
    name.Path = QDir::current().absoluteFilePath(path);
    name.PortNo = PortNoForDevice(name.Path);
    return name;
}

TPortName PortNameForNumber(int portNo) {
    return {QStringLiteral("COM%1").arg(portNo), portNo, {}};
}
