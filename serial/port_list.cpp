/*
 * Lists the ports and translates between COM numbers and device paths. Paths are resolved to the
 * device itself before they are numbered, so a link and its target share one number. Names covered
 * by the fixed rule get their number from it; other character devices are entered in a table on
 * first sight. Those numbers hold for this run alone, and DeviceForPortNo finds such a device only
 * after PortNoForDevice has met it.
 */
#include "serial/port_list.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <mutex>

#include "serial/port_name_rule.h"
#include "serial/process_table.h"

namespace {

const QString DevPrefix = QStringLiteral("/dev/");

// Devices outside the fixed blocks, numbered from 5001 on in the order this
// run first sees them.
struct TExtraNumbers {
    // Guards ByPath and Next together, so that two threads cannot give one number to two devices.
    std::mutex Mutex;
    // Entries are not removed: a device unplugged and back under the same path keeps its number.
    std::map<QString, int> ByPath;
    int Next = FirstFreePortNo;
};

TExtraNumbers& ExtraNumbers() {
    // Made on first use; the language guarantees that this happens once, even with several threads
    // calling.
    static TExtraNumbers numbers;
    return numbers;
}

bool IsCharDevice(const QString& path) {
    struct stat info {};
    // stat follows links, so a link to a character device passes as well.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The pts indexes some process has as its controlling terminal.
QSet<int> ControllingPtsIndexes() {
    QSet<int> indexes;
    for (const qint64 pid : ProcessIds()) {
        const int index = ControllingPtsIndex(pid);
        if (index >= 0) indexes.insert(index);
    }
    return indexes;
}

QString PseudoTerminalDescription(int index, const QHash<int, qint64>& masterHolders) {
    const auto holder = masterHolders.constFind(index);
    if (holder != masterHolders.constEnd()) {
        const QString name = ProcessName(holder.value());
        // Without a name, the plain description below is used.
        if (!name.isEmpty())
            return QStringLiteral("pseudo-terminal of %1 (pid %2)").arg(name).arg(holder.value());
    }
    return QStringLiteral("pseudo-terminal");
}

QList<TPortEntry> FreePseudoTerminals() {
    QList<TPortEntry> entries;
    // A pseudo-terminal that controls some process's session, such as a shell's in a terminal
    // window, serves as a terminal and is not offered as a port.
    const QSet<int> taken = ControllingPtsIndexes();
    const QStringList names =
        QDir(QStringLiteral("/dev/pts")).entryList(QDir::System | QDir::NoDotAndDotDot);
    // Looked up only when there is a free one: it reads every open file.
    QHash<int, qint64> masterHolders;
    bool holdersKnown = false;
    for (const QString& name : names) {
        bool numeric = false;
        const int index = name.toInt(&numeric);
        // Names that are no number, such as ptmx, are skipped too.
        if (!numeric || taken.contains(index)) continue;
        const QString path = QStringLiteral("/dev/pts/") + name;
        const int portNo = PortNoForDevice(path);
        // The node may have vanished since the folder was read; it then has no number.
        if (portNo <= 0) continue;
        if (!holdersKnown) {
            masterHolders = PtyMasterHolders();
            holdersKnown = true;
        }
        entries.append({portNo, path, PseudoTerminalDescription(index, masterHolders)});
    }
    return entries;
}

// Device path -> the name of a link in the folder that points at it.
QHash<QString, QString> StableNames(const QString& byIdDir) {
    QHash<QString, QString> names;
    // QDir::System is needed because links to device nodes count as system files. Sorting by name
    // decides which link wins when several lead to one device.
    const QFileInfoList links =
        QDir(byIdDir).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& link : links) {
        if (!link.isSymLink()) continue;
        const QString target = link.canonicalFilePath();
        // The target is empty for a dangling link. The first link stored for a device is kept.
        if (!target.isEmpty() && !names.contains(target)) names.insert(target, link.fileName());
    }
    return names;
}

}  // namespace

QString TPortEntry::DisplayName() const {
    QString text = QStringLiteral("COM%1  %2").arg(PortNo).arg(DevicePath);
    if (!Description.isEmpty()) text += QStringLiteral("  ") + Description;
    return text;
}

QString AdapterDescription(const TAdapterFacts& facts) {
    QStringList parts;
    if (!facts.Description.isEmpty()) parts << facts.Description;
    // An empty description contains no manufacturer, so the manufacturer is then shown on its own.
    if (!facts.Manufacturer.isEmpty() && !facts.Description.contains(facts.Manufacturer))
        parts << facts.Manufacturer;
    // The ids appear as a pair or not at all, in hexadecimal padded to four digits: 0x403 and
    // 0x6001 give "0403:6001".
    if (facts.VendorId >= 0 && facts.ProductId >= 0) {
        parts << QStringLiteral("%1:%2")
                     .arg(facts.VendorId, 4, 16, QLatin1Char('0'))
                     .arg(facts.ProductId, 4, 16, QLatin1Char('0'));
    }
    if (!facts.SerialNumber.isEmpty()) parts << QStringLiteral("serial ") + facts.SerialNumber;
    return parts.join(QStringLiteral(", "));
}

// Collects the adapters Qt reports, then the free pseudo-terminals, then replaces descriptions by
// link names and sorts. The set of resolved paths keeps a device from appearing twice.
QList<TPortEntry> ListSerialPorts(const QString& byIdDir) {
    QList<TPortEntry> entries;
    QSet<QString> seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = QFileInfo(info.systemLocation()).canonicalFilePath();
        const int portNo = PortNoForDevice(path);
        // Drops entries whose path leads to no character device.
        if (portNo <= 0 || seen.contains(path)) continue;
        seen.insert(path);
        TAdapterFacts facts;
        facts.Description = info.description();
        facts.Manufacturer = info.manufacturer();
        // Unless both ids are known, both stay at -1 and AdapterDescription leaves them out.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            facts.VendorId = info.vendorIdentifier();
            facts.ProductId = info.productIdentifier();
        }
        facts.SerialNumber = info.serialNumber();
        entries.append({portNo, path, AdapterDescription(facts)});
    }
    for (const TPortEntry& entry : FreePseudoTerminals()) {
        if (seen.contains(entry.DevicePath)) continue;
        seen.insert(entry.DevicePath);
        entries.append(entry);
    }
    const QHash<QString, QString> stableNames = StableNames(byIdDir);
    // Runs after both sources are in, so a link's name takes precedence over whatever description
    // the entry had.
    for (TPortEntry& entry : entries) {
        const auto name = stableNames.constFind(entry.DevicePath);
        if (name != stableNames.constEnd()) entry.Description = name.value();
    }
    std::sort(entries.begin(), entries.end(),
              [](const TPortEntry& a, const TPortEntry& b) { return a.PortNo < b.PortNo; });
    return entries;
}

QString StableNameOf(const QString& devicePath, const QString& byIdDir) {
    const QString device = QFileInfo(devicePath).canonicalFilePath();
    if (device.isEmpty()) return {};
    return StableNames(byIdDir).value(device);
}

QStringList PortChoices(const QList<TPortEntry>& ports) {
    QStringList choices;
    for (const TPortEntry& entry : ports) choices << entry.DisplayName();
    if (choices.isEmpty()) {
        for (int n = 1; n <= 4; ++n) choices << QStringLiteral("COM%1").arg(n);
    }
    return choices;
}

int PortNoForDevice(const QString& path) {
    const QString resolved = QFileInfo(path).canonicalFilePath();
    // The resolved path is empty when nothing exists there.
    if (resolved.isEmpty() || !IsCharDevice(resolved)) return 0;
    if (resolved.startsWith(DevPrefix)) {
        // The rule works on the name below /dev: "/dev/ttyUSB0" is looked up as "ttyUSB0" and
        // gives 101.
        const int fixed = FixedPortNoForName(resolved.mid(DevPrefix.size()));
        if (fixed > 0) return fixed;
    }
    TExtraNumbers& extra = ExtraNumbers();
    std::lock_guard lock(extra.Mutex);
    // try_emplace leaves an existing entry untouched, so a known device gets its old number back.
    // The first such device gets 5001 and the next 5002; asking again for the first returns 5001
    // and does not advance Next.
    auto [it, inserted] = extra.ByPath.try_emplace(resolved, extra.Next);
    if (inserted) ++extra.Next;
    return it->second;
}

QString DeviceForPortNo(int portNo) {
    const QString fixedName = NameForFixedPortNo(portNo);
    // A number with a fixed name is settled here, present or not; the table is not asked.
    if (!fixedName.isEmpty()) {
        const QString path = DevPrefix + fixedName;
        return IsCharDevice(path) ? path : QString();
    }
    TExtraNumbers& extra = ExtraNumbers();
    std::lock_guard lock(extra.Mutex);
    // The table is keyed by path, so finding a number means going through it. The device is tested
    // again, since it may have been unplugged after it was numbered.
    for (const auto& [path, number] : extra.ByPath) {
        if (number == portNo) return IsCharDevice(path) ? path : QString();
    }
    return {};
}
