/*
 * Finds USB devices in sysfs and reads their ids and names. One search starts from a tty's device
 * link, the other from the bus listing; both resolve the links and pass canonical paths to
 * AdapterAt, which climbs by comparing path prefixes and so depends on them. When no USB device is
 * found, Known stays false.
 */
#include "cli/usb_adapter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "serial/port_list.h"

namespace {

bool IsUsbDevice(const QString& dir) {
    return QFileInfo::exists(dir + QStringLiteral("/idVendor")) &&
           QFileInfo::exists(dir + QStringLiteral("/idProduct"));
}

QString CanonicalSys(const QString& sysRoot) { return QDir(sysRoot).canonicalPath(); }

}  // namespace

QString TUsbAdapter::Text() const {
    TAdapterFacts facts;
    facts.Description = Description;
    facts.Manufacturer = Manufacturer;
    facts.VendorId = Vendor.toInt(nullptr, 16);
    facts.ProductId = Product.toInt(nullptr, 16);
    return AdapterDescription(facts);
}

QString SysfsAttribute(const QString& dir, const QString& name) {
    QFile file(dir + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

TUsbAdapter AdapterAt(const QString& dir, const QString& sysRoot) {
    TUsbAdapter adapter;
    // The slash after the root keeps the root itself and folders that merely begin with its name
    // out of the chain.
    for (QString at = dir; at.startsWith(sysRoot + QLatin1Char('/')); at = QFileInfo(at).path())
        adapter.Chain << at;
    for (const QString& at : std::as_const(adapter.Chain)) {
        // The nearest device wins. Without the break, a hub further up, which has ids too, would
        // overwrite it.
        if (!IsUsbDevice(at)) continue;
        adapter.Known = true;
        // The ids are kept in lower case because the rule matching lowers just the pattern for its
        // ENV comparisons.
        adapter.Vendor = SysfsAttribute(at, QStringLiteral("idVendor")).toLower();
        adapter.Product = SysfsAttribute(at, QStringLiteral("idProduct")).toLower();
        adapter.Release = SysfsAttribute(at, QStringLiteral("bcdDevice")).toLower();
        adapter.Description = SysfsAttribute(at, QStringLiteral("product"));
        adapter.Manufacturer = SysfsAttribute(at, QStringLiteral("manufacturer"));
        break;
    }
    return adapter;
}

TUsbAdapter AdapterOfTty(const QString& sysRoot, const QString& deviceName) {
    const QString sys = CanonicalSys(sysRoot);
    if (sys.isEmpty()) return {};
    QString sysName = deviceName;
    // A sysfs folder name cannot contain a slash; the kernel writes '!' in its place.
    sysName.replace(QLatin1Char('/'), QLatin1Char('!'));
    const QString device =
        QFileInfo(sys + QStringLiteral("/class/tty/") + sysName + QStringLiteral("/device"))
            .canonicalFilePath();
    // The path is empty when the link does not exist, as for a tty with no device behind it.
    if (device.isEmpty()) return {};
    return AdapterAt(device, sys);
}

QList<TUsbAdapter> UsbDevices(const QString& sysRoot) {
    QList<TUsbAdapter> adapters;
    const QString sys = CanonicalSys(sysRoot);
    if (sys.isEmpty()) return adapters;
    const QFileInfoList entries =
        QDir(sys + QStringLiteral("/bus/usb/devices"))
            .entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString dir = entry.canonicalFilePath();
        if (dir.isEmpty() || !IsUsbDevice(dir)) continue;
        adapters << AdapterAt(dir, sys);
    }
    return adapters;
}
