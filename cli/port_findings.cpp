#include "cli/port_findings.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>
#include <optional>

#include "serial/device_access.h"
#include "serial/open_failure.h"
#include "serial/port_list.h"
#include "serial/process_table.h"

namespace {

const QString DevPrefix = QStringLiteral("/dev/");
const QString PtsPrefix = QStringLiteral("/dev/pts/");

TPortFinding Finding(TFindingLevel level, const char* key, const QString& text) {
    return {level, QString::fromLatin1(key), text};
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The device's name below /dev ("ttyUSB0", "pts/3"); the file name elsewhere.
QString DeviceName(const QString& devicePath) {
    return devicePath.startsWith(DevPrefix) ? devicePath.mid(DevPrefix.size())
                                            : QFileInfo(devicePath).fileName();
}

int PtsIndex(const QString& devicePath) {
    if (!devicePath.startsWith(PtsPrefix)) return -1;
    bool ok = false;
    const int index = devicePath.mid(PtsPrefix.size()).toInt(&ok);
    return ok ? index : -1;
}

// --- the adapter, as sysfs shows it ---------------------------------------

struct TUsbAdapter {
    bool Known = false;
    QString Vendor;   // idVendor, e.g. "1a86"
    QString Product;  // idProduct, e.g. "7523"
    QString Release;  // bcdDevice, e.g. "0264"
    QString Description;
    QString Manufacturer;
    // The folders udev's ATTRS look at: the device's own and every one above
    // it inside the sysfs root, nearest first.
    QStringList Chain;

    QString Text() const {
        TAdapterFacts facts;
        facts.Description = Description;
        facts.Manufacturer = Manufacturer;
        facts.VendorId = Vendor.toInt(nullptr, 16);
        facts.ProductId = Product.toInt(nullptr, 16);
        return AdapterDescription(facts);
    }
};

QString Attribute(const QString& dir, const QString& name) {
    return QString::fromUtf8(ReadAll(dir + QLatin1Char('/') + name)).trimmed();
}

bool IsUsbDevice(const QString& dir) {
    return QFileInfo::exists(dir + QStringLiteral("/idVendor")) &&
           QFileInfo::exists(dir + QStringLiteral("/idProduct"));
}

// The USB device at or above dir (a canonical path inside sysRoot).
TUsbAdapter AdapterAt(const QString& dir, const QString& sysRoot) {
    TUsbAdapter adapter;
    for (QString at = dir; at.startsWith(sysRoot + QLatin1Char('/')); at = QFileInfo(at).path())
        adapter.Chain << at;
    for (const QString& at : std::as_const(adapter.Chain)) {
        if (!IsUsbDevice(at)) continue;
        adapter.Known = true;
        adapter.Vendor = Attribute(at, QStringLiteral("idVendor")).toLower();
        adapter.Product = Attribute(at, QStringLiteral("idProduct")).toLower();
        adapter.Release = Attribute(at, QStringLiteral("bcdDevice")).toLower();
        adapter.Description = Attribute(at, QStringLiteral("product"));
        adapter.Manufacturer = Attribute(at, QStringLiteral("manufacturer"));
        break;
    }
    return adapter;
}

QString CanonicalSys(const TSystemRoots& roots) { return QDir(roots.Sys).canonicalPath(); }

// The adapter behind a tty: class/tty/<name>/device leads into the device
// tree, the USB device is the nearest folder above with idVendor and idProduct.
TUsbAdapter AdapterOfTty(const TSystemRoots& roots, const QString& deviceName) {
    const QString sys = CanonicalSys(roots);
    if (sys.isEmpty()) return {};
    QString sysName = deviceName;
    sysName.replace(QLatin1Char('/'), QLatin1Char('!'));
    const QString device =
        QFileInfo(sys + QStringLiteral("/class/tty/") + sysName + QStringLiteral("/device"))
            .canonicalFilePath();
    if (device.isEmpty()) return {};
    return AdapterAt(device, sys);
}

// Every USB device sysfs lists (bus/usb/devices holds the devices and their
// interfaces; only the devices have idVendor).
QList<TUsbAdapter> UsbDevices(const TSystemRoots& roots) {
    QList<TUsbAdapter> adapters;
    const QString sys = CanonicalSys(roots);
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

// --- udev rules ------------------------------------------------------------

struct TRuleTerm {
    QString Key;        // "ATTRS", "ENV", "SUBSYSTEM", ...
    QString Attribute;  // what is in the braces, e.g. "idVendor"
    QString Operator;   // "==", "!=", "=", "+=", ":=", "-="
    QString Value;
};

struct TRuleFile {
    QString Path;
    QList<QList<TRuleTerm>> Lines;
};

QList<TRuleTerm> ParseRuleLine(const QString& line) {
    static const QRegularExpression Term(
        QStringLiteral(R"re(([A-Za-z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)")re"));
    QList<TRuleTerm> terms;
    for (auto it = Term.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        terms.append({match.captured(1), match.captured(2), match.captured(3), match.captured(4)});
    }
    return terms;
}

// The rules udev uses: each file name once, from the first folder that has
// it (so a link to /dev/null there switches that name off).
// Sorted by file name, as udev reads them.
QList<TRuleFile> EffectiveRules(const TSystemRoots& roots) {
    std::map<QString, QString> byName;
    for (const QString& dir : roots.UdevRules) {
        const QFileInfoList files = QDir(dir).entryInfoList(
            {QStringLiteral("*.rules")}, QDir::Files | QDir::System | QDir::NoDotAndDotDot);
        for (const QFileInfo& file : files) byName.try_emplace(file.fileName(), file.filePath());
    }
    QList<TRuleFile> rules;
    for (const auto& [name, path] : byName) {
        TRuleFile file{path, {}};
        // A line ending in a backslash goes on in the next one.
        const QString text = QString::fromUtf8(ReadAll(path))
                                 .replace(QRegularExpression(QStringLiteral("\\\\\\n")), QString());
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            file.Lines << ParseRuleLine(line);
        }
        rules << file;
    }
    return rules;
}

// udev's patterns: shell globs, with '|' between alternatives.
bool GlobMatches(const QString& pattern, const QString& value) {
    const QByteArray text = value.toUtf8();
    for (const QString& alternative : pattern.split(QLatin1Char('|'))) {
        if (::fnmatch(alternative.toUtf8().constData(), text.constData(), 0) == 0) return true;
    }
    return false;
}

bool IsComparison(const TRuleTerm& term) {
    return term.Operator == QLatin1String("==") || term.Operator == QLatin1String("!=");
}

bool IsIdAttribute(const QString& name) {
    return name == QLatin1String("idVendor") || name == QLatin1String("idProduct");
}

bool IsDeviceTerm(const TRuleTerm& term) {
    return term.Key == QLatin1String("ATTRS") || term.Key == QLatin1String("ATTR");
}

// The adapter's value of an ENV key udev sets from it; none for other keys.
std::optional<QString> EnvValue(const QString& key, const TUsbAdapter& adapter) {
    if (key == QLatin1String("PRODUCT")) {
        // The kernel writes it in hex without leading zeros: "1a86/7523/264".
        const auto bare = [](const QString& hex) {
            return QString::number(hex.toUInt(nullptr, 16), 16);
        };
        return bare(adapter.Vendor) + QLatin1Char('/') + bare(adapter.Product) + QLatin1Char('/') +
               bare(adapter.Release);
    }
    if (key == QLatin1String("ID_VENDOR_ID")) return adapter.Vendor;
    if (key == QLatin1String("ID_MODEL_ID")) return adapter.Product;
    return std::nullopt;
}

bool TermHolds(const TRuleTerm& term, const std::optional<QString>& value) {
    const bool matches = value.has_value() && GlobMatches(term.Value, *value);
    return term.Operator == QLatin1String("==") ? matches : !matches;
}

// The line picks out this adapter: it compares the vendor or product id with
// this one's, and every comparison it makes of the adapter holds (the ATTRS
// ones all on the same folder, as udev takes them). Comparisons of things
// other than the adapter (ACTION, SUBSYSTEM, ...) are taken to hold.
bool LineNamesAdapter(const QList<TRuleTerm>& terms, const TUsbAdapter& adapter) {
    bool namesIds = false;
    QList<TRuleTerm> deviceTerms;
    for (const TRuleTerm& term : terms) {
        if (!IsComparison(term)) continue;
        const bool positive = term.Operator == QLatin1String("==");
        if (IsDeviceTerm(term)) {
            deviceTerms << term;
            if (positive && IsIdAttribute(term.Attribute)) namesIds = true;
        } else if (term.Key == QLatin1String("ENV")) {
            const std::optional<QString> value = EnvValue(term.Attribute, adapter);
            if (!value.has_value()) continue;
            if (positive) namesIds = true;
            if (!TermHolds({term.Key, term.Attribute, term.Operator, term.Value.toLower()}, value))
                return false;
        }
    }
    if (!namesIds) return false;
    if (deviceTerms.isEmpty()) return true;
    return std::any_of(adapter.Chain.begin(), adapter.Chain.end(), [&](const QString& dir) {
        return std::all_of(deviceTerms.begin(), deviceTerms.end(), [&](const TRuleTerm& term) {
            const QString path = dir + QLatin1Char('/') + term.Attribute;
            std::optional<QString> value;
            if (QFileInfo::exists(path)) value = Attribute(dir, term.Attribute);
            if (!IsIdAttribute(term.Attribute)) return TermHolds(term, value);
            if (value.has_value()) value = value->toLower();
            return TermHolds({term.Key, term.Attribute, term.Operator, term.Value.toLower()},
                             value);
        });
    });
}

// The first rule file whose lines pick out the adapter, among those the
// filter takes; empty when none does.
template <typename Filter>
QString RuleFileNaming(const QList<TRuleFile>& rules, const TUsbAdapter& adapter,
                       Filter lineCounts) {
    for (const TRuleFile& file : rules) {
        for (const QList<TRuleTerm>& line : file.Lines) {
            if (lineCounts(file, line) && LineNamesAdapter(line, adapter)) return file.Path;
        }
    }
    return {};
}

bool IsBrlttyFile(const TRuleFile& file) {
    return QFileInfo(file.Path).fileName().contains(QLatin1String("brltty"));
}

// The line tells ModemManager to keep off the device or port.
bool SetsModemManagerIgnore(const QList<TRuleTerm>& terms) {
    static const QSet<QString> Keys = {QStringLiteral("ID_MM_DEVICE_IGNORE"),
                                       QStringLiteral("ID_MM_PORT_IGNORE"),
                                       QStringLiteral("ID_MM_TTY_MANUAL_SCAN_ONLY")};
    return std::any_of(terms.begin(), terms.end(), [](const TRuleTerm& term) {
        return term.Key == QLatin1String("ENV") && Keys.contains(term.Attribute) &&
               (term.Operator == QLatin1String("=") || term.Operator == QLatin1String(":=")) &&
               term.Value == QLatin1String("1");
    });
}

// --- processes -------------------------------------------------------------

bool Installed(const TSystemRoots& roots, const QString& program) {
    return std::any_of(roots.Programs.begin(), roots.Programs.end(), [&](const QString& dir) {
        const QFileInfo file(dir + QLatin1Char('/') + program);
        return file.isFile() && file.isExecutable();
    });
}

struct TProcess {
    qint64 Pid = 0;
    QString Name;
};

// The other processes, by name: this one is left out, the command itself
// holds the port while it looks.
QList<TProcess> OtherProcesses(const TSystemRoots& roots) {
    QList<TProcess> processes;
    const qint64 self = ::getpid();
    for (const qint64 pid : ProcessIds(roots.Proc)) {
        if (pid == self) continue;
        const QString name = ProcessName(pid, roots.Proc);
        if (!name.isEmpty()) processes.append({pid, name});
    }
    return processes;
}

bool HasOpen(const TSystemRoots& roots, qint64 pid, const QString& devicePath) {
    const QList<TOpenFile> files = OpenFiles(pid, roots.Proc);
    return std::any_of(files.begin(), files.end(),
                       [&](const TOpenFile& file) { return file.Target == devicePath; });
}

QStringList Arguments(const TSystemRoots& roots, qint64 pid) {
    const QByteArray cmdline =
        ReadAll(roots.Proc + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/cmdline"));
    QStringList arguments;
    for (const QByteArray& argument : cmdline.split('\0'))
        if (!argument.isEmpty()) arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

// --- the findings ----------------------------------------------------------

TPortFinding AccessFinding(const QString& devicePath) {
    if (MayReadAndWrite(devicePath))
        return Finding(TFindingLevel::Ok, "access",
                       QStringLiteral("this user may read and write it"));
    return Finding(TFindingLevel::Problem, "access",
                   OpenFailureText({TOpenFault::AccessDenied, devicePath, devicePath, {}}));
}

// Processes with the device open; on a pseudo-terminal the one on its master
// side is its far end, not a holder.
TPortFinding HolderFinding(const QString& devicePath, const TSystemRoots& roots,
                           const QList<TProcess>& processes) {
    const int ptsIndex = PtsIndex(devicePath);
    QStringList holders;
    for (const TProcess& process : processes) {
        bool holds = false;
        bool farEnd = false;
        for (const TOpenFile& file : OpenFiles(process.Pid, roots.Proc)) {
            if (file.Target == devicePath) holds = true;
            if (ptsIndex >= 0 && PtyMasterIndex(process.Pid, file, roots.Proc) == ptsIndex)
                farEnd = true;
        }
        if (holds && !farEnd)
            holders << QStringLiteral("%1 (pid %2)").arg(process.Name).arg(process.Pid);
    }
    if (holders.isEmpty()) {
        return Finding(TFindingLevel::Ok, "holder",
                       QStringLiteral("no other program this user may look at has it open"));
    }
    return Finding(TFindingLevel::Problem, "holder",
                   QStringLiteral("in use by %1: it takes the camera's replies; close it first")
                       .arg(holders.join(QStringLiteral(", "))));
}

QString SwitchOffHint(const TSystemRoots& roots, const QString& rulesPath) {
    const QString first =
        roots.UdevRules.isEmpty() ? QStringLiteral("/etc/udev/rules.d") : roots.UdevRules.first();
    return QStringLiteral(
               "sudo apt remove brltty, or switch its rules off with sudo ln -s "
               "/dev/null %1/%2; then replug the adapter")
        .arg(first, QFileInfo(rulesPath).fileName());
}

std::optional<TPortFinding> BrlttyFinding(const TSystemRoots& roots, bool deviceExists,
                                          const TUsbAdapter& adapter,
                                          const QList<TRuleFile>& rules) {
    if (!Installed(roots, QStringLiteral("brltty"))) return std::nullopt;
    const auto brlttyLine = [](const TRuleFile& file, const QList<TRuleTerm>&) {
        return IsBrlttyFile(file);
    };
    if (adapter.Known) {
        const QString file = RuleFileNaming(rules, adapter, brlttyLine);
        if (file.isEmpty()) {
            return Finding(TFindingLevel::Note, "brltty",
                           QStringLiteral("brltty is installed; its rules do not claim this "
                                          "adapter (%1)")
                               .arg(adapter.Text()));
        }
        return Finding(TFindingLevel::Problem, "brltty",
                       QStringLiteral("brltty is installed and its rules in %1 claim this adapter "
                                      "(%2): it takes the port away; %3")
                           .arg(file, adapter.Text(), SwitchOffHint(roots, file)));
    }
    if (deviceExists) return std::nullopt;
    // The port is gone: an adapter brltty claims has lost its tty to it.
    for (const TUsbAdapter& plugged : UsbDevices(roots)) {
        const QString file = RuleFileNaming(rules, plugged, brlttyLine);
        if (file.isEmpty()) continue;
        return Finding(TFindingLevel::Problem, "brltty",
                       QStringLiteral("brltty is installed and its rules in %1 claim the adapter "
                                      "plugged in (%2): it took the port away; %3")
                           .arg(file, plugged.Text(), SwitchOffHint(roots, file)));
    }
    return std::nullopt;
}

std::optional<TPortFinding> ModemManagerFinding(const TSystemRoots& roots,
                                                const TUsbAdapter& adapter,
                                                const QList<TRuleFile>& rules,
                                                const QList<TProcess>& processes) {
    if (!adapter.Known || !Installed(roots, QStringLiteral("ModemManager"))) return std::nullopt;
    const QString file =
        RuleFileNaming(rules, adapter, [](const TRuleFile&, const QList<TRuleTerm>& line) {
            return SetsModemManagerIgnore(line);
        });
    if (!file.isEmpty()) {
        return Finding(TFindingLevel::Ok, "modemmanager",
                       QStringLiteral("ModemManager is installed; a rule in %1 tells it to leave "
                                      "this adapter (%2) alone")
                           .arg(file, adapter.Text()));
    }
    const bool running = std::any_of(processes.begin(), processes.end(), [](const TProcess& p) {
        return p.Name == QLatin1String("ModemManager");
    });
    return Finding(
        TFindingLevel::Note, "modemmanager",
        QStringLiteral("%1 and no rule tells it to leave this adapter (%2) alone: it may probe "
                       "the port with modem commands when the adapter appears; to keep it off, "
                       "put ATTRS{idVendor}==\"%3\", ATTRS{idProduct}==\"%4\", "
                       "ENV{ID_MM_DEVICE_IGNORE}=\"1\" into a file in /etc/udev/rules.d and "
                       "replug the adapter")
            .arg(running ? QStringLiteral("ModemManager is running")
                         : QStringLiteral("ModemManager is installed (not running now)"),
                 adapter.Text(), adapter.Vendor, adapter.Product));
}

std::optional<TPortFinding> ConsoleFinding(const TSystemRoots& roots, const QString& devicePath,
                                           const QString& deviceName) {
    const QString cmdline =
        QString::fromLocal8Bit(ReadAll(roots.Proc + QStringLiteral("/cmdline")));
    for (const QString& word : cmdline.split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (!word.startsWith(QLatin1String("console="))) continue;
        const QString name = word.mid(8).section(QLatin1Char(','), 0, 0);
        // "serial0" and the like are links to the real device.
        const bool here =
            name == deviceName || QFileInfo(DevPrefix + name).canonicalFilePath() == devicePath;
        if (!here) continue;
        return Finding(TFindingLevel::Problem, "console",
                       QStringLiteral("the kernel's console is on %1 (%2 on the kernel's command "
                                      "line): the kernel writes its messages onto the camera's "
                                      "line; take %2 off the kernel's command line "
                                      "(GRUB_CMDLINE_LINUX in /etc/default/grub, then sudo "
                                      "update-grub; cmdline.txt on a Raspberry Pi) and reboot")
                           .arg(deviceName, word));
    }
    return std::nullopt;
}

QList<TPortFinding> GettyFindings(const TSystemRoots& roots, const QString& devicePath,
                                  const QString& deviceName, const QList<TProcess>& processes) {
    QList<TPortFinding> findings;
    const QStringList names = {deviceName, DevPrefix + deviceName, devicePath};
    for (const TProcess& process : processes) {
        if (!process.Name.contains(QLatin1String("getty"), Qt::CaseInsensitive)) continue;
        const QStringList arguments = Arguments(roots, process.Pid);
        const bool named = std::any_of(arguments.begin(), arguments.end(),
                                       [&](const QString& a) { return names.contains(a); });
        if (!named && !HasOpen(roots, process.Pid, devicePath)) continue;
        findings << Finding(TFindingLevel::Problem, "getty",
                            QStringLiteral("%1 (pid %2) runs a login on %3: it answers what the "
                                           "camera sends; sudo systemctl disable --now "
                                           "serial-getty@%3.service")
                                .arg(process.Name)
                                .arg(process.Pid)
                                .arg(deviceName));
    }
    return findings;
}

}  // namespace

QList<TPortFinding> SystemFindings(const QString& devicePath, const TSystemRoots& roots) {
    QList<TPortFinding> findings;
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(devicePath).constData(), &info) == 0;
    const bool serial = exists && S_ISCHR(info.st_mode);
    if (!exists) {
        findings << Finding(TFindingLevel::Problem, "exists",
                            QStringLiteral("%1 does not exist: plug the adapter in, or name the "
                                           "port it has now (vc0706-cli ports lists them)")
                                .arg(devicePath));
    } else if (!serial) {
        findings << Finding(TFindingLevel::Problem, "exists",
                            QStringLiteral("%1 is no serial device: name the adapter's port "
                                           "(vc0706-cli ports lists them)")
                                .arg(devicePath));
    } else {
        findings << Finding(TFindingLevel::Ok, "exists",
                            QStringLiteral("%1 exists").arg(devicePath));
    }

    const bool pseudoTerminal = PtsIndex(devicePath) >= 0;
    // Read once, only when some finding needs them.
    std::optional<QList<TProcess>> processes;
    const auto others = [&]() -> const QList<TProcess>& {
        if (!processes) processes = OtherProcesses(roots);
        return *processes;
    };
    if (serial) {
        findings << AccessFinding(devicePath);
        findings << HolderFinding(devicePath, roots, others());
    }
    if (pseudoTerminal) return findings;

    const QString deviceName = DeviceName(devicePath);
    const TUsbAdapter adapter = AdapterOfTty(roots, deviceName);
    const QList<TRuleFile> rules = EffectiveRules(roots);
    if (auto brltty = BrlttyFinding(roots, exists, adapter, rules)) findings << *brltty;
    if (auto modems = ModemManagerFinding(roots, adapter, rules, others())) findings << *modems;
    if (auto console = ConsoleFinding(roots, devicePath, deviceName)) findings << *console;
    findings << GettyFindings(roots, devicePath, deviceName, others());
    return findings;
}
