#include "serial/port_resolution.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>

#include "serial/port_list.h"
#include "serial/port_name_rule.h"

namespace {

// The label in the forms the header gives. device: the node the name leads
// to, empty when it leads nowhere.
QString PortLabel(const TPortName& name, int portNo, const QString& device) {
    const QString number = QStringLiteral("COM%1").arg(portNo);
    const QString typed = name.Text.isEmpty() ? number : name.Text;
    const bool typedNumber =
        name.Path.isEmpty() && portNo > 0 && typed.compare(number, Qt::CaseInsensitive) == 0;
    const bool typedDevice =
        !name.Path.isEmpty() && typed == name.Path && (device.isEmpty() || device == name.Path);
    if (typedNumber || typedDevice) {
        const QString where = typedDevice ? name.Path : device;
        if (portNo <= 0) return where;
        if (where.isEmpty()) return number;
        return QStringLiteral("%1 (%2)").arg(number, where);
    }
    QStringList leadsTo;
    if (portNo > 0) leadsTo << number;
    if (!device.isEmpty()) leadsTo << device;
    if (leadsTo.isEmpty()) return typed;
    return QStringLiteral("%1 (%2)").arg(typed, leadsTo.join(QStringLiteral(", ")));
}

}  // namespace

std::variant<TPortDevice, TOpenFailure> ResolvePort(const TPortName& name) {
    const bool byNumber = name.Path.isEmpty();
    QString path = name.Path;
    if (byNumber) {
        path = DeviceForPortNo(name.PortNo);
        if (path.isEmpty()) {
            // A number in a fixed block names its device even while that is missing.
            const QString fixedName = NameForFixedPortNo(name.PortNo);
            const QString where =
                fixedName.isEmpty() ? QString() : QStringLiteral("/dev/") + fixedName;
            return TOpenFailure{
                TOpenFault::NoSuchPort, PortLabel(name, name.PortNo, where), where, {}};
        }
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        const QString label =
            byNumber ? PortLabel(name, name.PortNo, path) : PortLabel(name, 0, QString());
        if (error == ENOENT || error == ENOTDIR)
            return TOpenFailure{TOpenFault::NoSuchPort, label, path, {}};
        return TOpenFailure{TOpenFault::SystemError, label, path,
                            QString::fromLocal8Bit(std::strerror(error))};
    }
    // Opened by its own path, the device gets the same lock file and
    // exclusive use whatever link led to it.
    QString device = QFileInfo(path).canonicalFilePath();
    if (device.isEmpty()) device = path;
    if (!S_ISCHR(info.st_mode)) {
        return TOpenFailure{
            TOpenFault::NotSerial, PortLabel(name, byNumber ? name.PortNo : 0, device), device, {}};
    }
    const int portNo = byNumber ? name.PortNo : PortNoForDevice(device);
    return TPortDevice{device, PortLabel(name, portNo, device), portNo};
}
