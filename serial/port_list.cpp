#include "serial/port_list.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>
#include <algorithm>
#include <map>
#include <mutex>

#include "serial/port_name_rule.h"

namespace {

const QString kDevPrefix = QStringLiteral("/dev/");

// Devices outside the fixed blocks, numbered from 5001 on in the order this
// run first sees them.
struct TExtraNumbers {
    std::mutex Mutex;
    std::map<QString, int> ByPath;
    int Next = kFirstFreePortNo;
};

TExtraNumbers& ExtraNumbers() {
    static TExtraNumbers numbers;
    return numbers;
}

bool IsCharDevice(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The pts indexes some process has as its controlling terminal, read from
// field 7 (tty_nr) of /proc/<pid>/stat.
QSet<int> ControllingPtsIndexes() {
    QSet<int> indexes;
    const QStringList pids =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold blanks; fields after it are plain.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0) continue;
        const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
        // After ")": state, ppid, pgrp, session, tty_nr.
        if (fields.size() < 5) continue;
        const long ttyNr = fields[4].toLong();
        if (ttyNr == 0) continue;
        const long major = (ttyNr >> 8) & 0xfff;
        const long minor = (ttyNr & 0xff) | ((ttyNr >> 12) & 0xfff00);
        // Unix98 pty slaves use majors 136..143, 256 minors each.
        if (major >= 136 && major <= 143)
            indexes.insert(static_cast<int>((major - 136) * 256 + minor));
    }
    return indexes;
}

QList<TPortEntry> FreePseudoTerminals() {
    QList<TPortEntry> entries;
    const QSet<int> taken = ControllingPtsIndexes();
    const QStringList names =
        QDir(QStringLiteral("/dev/pts")).entryList(QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const int index = name.toInt(&numeric);
        if (!numeric || taken.contains(index)) continue;
        const QString path = QStringLiteral("/dev/pts/") + name;
        const int portNo = PortNoForDevice(path);
        if (portNo > 0) entries.append({portNo, path, QStringLiteral("pseudo-terminal")});
    }
    return entries;
}

}  // namespace

QString TPortEntry::DisplayName() const {
    QString text = QStringLiteral("COM%1  %2").arg(PortNo).arg(DevicePath);
    if (!Description.isEmpty()) text += QStringLiteral("  ") + Description;
    return text;
}

QList<TPortEntry> ListSerialPorts() {
    QList<TPortEntry> entries;
    QSet<QString> seen;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = QFileInfo(info.systemLocation()).canonicalFilePath();
        const int portNo = PortNoForDevice(path);
        if (portNo <= 0 || seen.contains(path)) continue;
        seen.insert(path);
        QString description = info.description();
        if (!info.manufacturer().isEmpty() && !description.contains(info.manufacturer()))
            description = (description + QLatin1Char(' ') + info.manufacturer()).trimmed();
        entries.append({portNo, path, description});
    }
    for (const TPortEntry& entry : FreePseudoTerminals()) {
        if (seen.contains(entry.DevicePath)) continue;
        seen.insert(entry.DevicePath);
        entries.append(entry);
    }
    std::sort(entries.begin(), entries.end(),
              [](const TPortEntry& a, const TPortEntry& b) { return a.PortNo < b.PortNo; });
    return entries;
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
    if (resolved.isEmpty() || !IsCharDevice(resolved)) return 0;
    if (resolved.startsWith(kDevPrefix)) {
        const int fixed = FixedPortNoForName(resolved.mid(kDevPrefix.size()));
        if (fixed > 0) return fixed;
    }
    TExtraNumbers& extra = ExtraNumbers();
    std::lock_guard lock(extra.Mutex);
    auto [it, inserted] = extra.ByPath.try_emplace(resolved, extra.Next);
    if (inserted) ++extra.Next;
    return it->second;
}

QString DeviceForPortNo(int portNo) {
    const QString fixedName = NameForFixedPortNo(portNo);
    if (!fixedName.isEmpty()) {
        const QString path = kDevPrefix + fixedName;
        return IsCharDevice(path) ? path : QString();
    }
    TExtraNumbers& extra = ExtraNumbers();
    std::lock_guard lock(extra.Mutex);
    for (const auto& [path, number] : extra.ByPath) {
        if (number == portNo) return IsCharDevice(path) ? path : QString();
    }
    return {};
}
