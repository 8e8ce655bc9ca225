#include "serial/port_resolution.h"

#include <sys/stat.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "serial/port_name_rule.h"

namespace {

QString PortLabel(int portNo, const QString& path) {
    if (portNo <= 0) return path;
    if (path.isEmpty()) return QStringLiteral("COM%1").arg(portNo);
    return QStringLiteral("COM%1 (%2)").arg(portNo).arg(path);
}

}  // namespace

std::variant<TPortDevice, TOpenFailure> ResolvePort(int portNo, const QString& path) {
    if (path.isEmpty()) {
        // A number in a fixed block names its device even while that is missing.
        const QString fixedName = NameForFixedPortNo(portNo);
        const QString where = fixedName.isEmpty() ? QString() : QStringLiteral("/dev/") + fixedName;
        return TOpenFailure{TOpenFault::NoSuchPort, PortLabel(portNo, where), where, {}};
    }
    const QString label = PortLabel(portNo, path);
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return TOpenFailure{TOpenFault::NoSuchPort, label, path, {}};
        return TOpenFailure{TOpenFault::SystemError, label, path,
                            QString::fromLocal8Bit(std::strerror(errno))};
    }
    if (!S_ISCHR(info.st_mode)) return TOpenFailure{TOpenFault::NotSerial, label, path, {}};
    return TPortDevice{path, label};
}
