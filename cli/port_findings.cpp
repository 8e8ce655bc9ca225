/*
 * Looks at the system around a serial port and lists what could keep the camera from being heard,
 * each finding with a level, a key and a text that says what to do. SystemFindings runs the checks
 * from the device outwards: whether it exists, access, other holders, then udev rules, the
 * kernel's console and login programs. The checks read through the folders in TSystemRoots and
 * change nothing; the cures are commands in the text for the person to run. Process names are
 * gathered once and shared, so the checks that use them judge the same list.
 */
#include "cli/port_findings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "cli/udev_rules.h"
#include "cli/usb_adapter.h"
#include "serial/device_access.h"
#include "serial/open_failure.h"
#include "serial/process_table.h"

namespace {

const QString DevPrefix = QStringLiteral("/dev/");
const QString PtsPrefix = QStringLiteral("/dev/pts/");

// The key is a fixed word that names the check, while the text is free to change with the case.
TPortFinding Finding(TFindingLevel level, const char* key, const QString& text) {
    return {level, QString::fromLatin1(key), text};
}

// A file that cannot be opened and an empty one look the same to the callers: both simply yield
// nothing to match.
QByteArray ReadProcFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The device's name below /dev ("ttyUSB0", "pts/3"); the file name elsewhere.
QString DeviceName(const QString& devicePath) {
    return devicePath.startsWith(DevPrefix) ? devicePath.mid(DevPrefix.size())
                                            : QFileInfo(devicePath).fileName();
}

// The N of "/dev/pts/N", or -1 for any other path, including "/dev/pts/ptmx", whose last part is
// no number. SystemFindings also uses it to tell a pseudo-terminal from a real port.
int PtsIndex(const QString& devicePath) {
    if (!devicePath.startsWith(PtsPrefix)) return -1;
    bool ok = false;
    const int index = devicePath.mid(PtsPrefix.size()).toInt(&ok);
    return ok ? index : -1;
}

// --- processes -------------------------------------------------------------

bool Installed(const TSystemRoots& roots, const QString& program) {
    // A program counts as installed when one of the listed folders holds an executable file of
    // that name; nothing is run to find out.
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

// The match is by text, so devicePath has to be the device's own path, not a link to it.
bool HasOpen(const TSystemRoots& roots, qint64 pid, const QString& devicePath) {
    const QList<TOpenFile> files = OpenFiles(pid, roots.Proc);
    return std::any_of(files.begin(), files.end(),
                       [&](const TOpenFile& file) { return file.Target == devicePath; });
}

QStringList Arguments(const TSystemRoots& roots, qint64 pid) {
    const QByteArray cmdline = ReadProcFile(roots.Proc + QLatin1Char('/') + QString::number(pid) +
                                            QStringLiteral("/cmdline"));
    QStringList arguments;
    // The kernel ends each argument with a NUL, so the split leaves an empty last part. Dropping
    // empty parts loses the positions, which GettyFindings does not need.
    for (const QByteArray& argument : cmdline.split('\0'))
        if (!argument.isEmpty()) arguments << QString::fromLocal8Bit(argument);
    return arguments;
}

// --- the findings ----------------------------------------------------------

TPortFinding AccessFinding(const QString& devicePath) {
    // The refusal is worded by OpenFailureText, from a fault filled in here by hand, so it reads
    // like the message for an open that was denied.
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
    // On a real port this is -1 and no process can count as the far end.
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
        // Both flags are gathered over all of a process's files before this is decided, because a
        // program that serves a pseudo-terminal may keep its slave side open too and must still
        // not be named as a holder.
        if (holds && !farEnd)
            holders << QStringLiteral("%1 (pid %2)").arg(process.Name).arg(process.Pid);
    }
    // The text speaks only of programs this user may look at, because the open files of other
    // users' processes are normally hidden from an ordinary user.
    if (holders.isEmpty()) {
        return Finding(TFindingLevel::Ok, "holder",
                       QStringLiteral("no other program this user may look at has it open"));
    }
    return Finding(TFindingLevel::Problem, "holder",
                   QStringLiteral("in use by %1: it takes the camera's replies; close it first")
                       .arg(holders.join(QStringLiteral(", "))));
}

// udev lets a file in /etc/udev/rules.d replace one of the same name in the system's folders, and
// a link to /dev/null makes it empty. For "/usr/lib/udev/rules.d/x.rules" and a first folder of
// "/etc/udev/rules.d" the link becomes "/etc/udev/rules.d/x.rules".
QString SwitchOffHint(const TSystemRoots& roots, const QString& rulesPath) {
    const QString first =
        roots.UdevRules.isEmpty() ? QStringLiteral("/etc/udev/rules.d") : roots.UdevRules.first();
    return QStringLiteral(
               "sudo apt remove brltty, or switch its rules off with sudo ln -s "
               "/dev/null %1/%2; then replug the adapter")
        .arg(first, QFileInfo(rulesPath).fileName());
}

// Three cases once brltty is installed. With the adapter known, its rules either claim it (a
// problem) or do not (a note). With the port there but no adapter known, there is nothing to
// compare and no finding. With the port gone, the USB devices still plugged in are searched
// instead.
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
    for (const TUsbAdapter& plugged : UsbDevices(roots.Sys)) {
        // The first claimed device is reported and ends the search. The text says "the adapter
        // plugged in", since the missing port cannot be tied to a particular device.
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
    // Without a known adapter there are no vendor and product numbers to look up or to put into
    // the suggested rule.
    if (!adapter.Known || !Installed(roots, QStringLiteral("ModemManager"))) return std::nullopt;
    // Unlike the brltty check, which picks rules by their file, this one looks at the terms of the
    // line and accepts it from any file.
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
    // Running or not changes only the opening words. The level stays a note either way, because an
    // installed ModemManager may be started later.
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

// Searches the kernel's command line for a console on this port. The port need not exist, as a
// word that names it outright still matches.
std::optional<TPortFinding> ConsoleFinding(const TSystemRoots& roots, const QString& devicePath,
                                           const QString& deviceName) {
    const QString cmdline =
        QString::fromLocal8Bit(ReadProcFile(roots.Proc + QStringLiteral("/cmdline")));
    // Splitting at white space also takes off the newline at the end of the file.
    for (const QString& word : cmdline.split(QRegularExpression(QStringLiteral("\\s+")))) {
        if (!word.startsWith(QLatin1String("console="))) continue;
        // Skips the 8 characters of "console=" and stops at the comma before the line settings:
        // "console=ttyS0,115200n8" gives "ttyS0".
        const QString name = word.mid(8).section(QLatin1Char(','), 0, 0);
        // "serial0" and the like are links to the real device.
        const bool here =
            name == deviceName || QFileInfo(DevPrefix + name).canonicalFilePath() == devicePath;
        if (!here) continue;
        // The text quotes the whole word, settings included, since that is what has to be taken
        // off the command line.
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
    // A login program may be given the bare name or the full path, so each spelling is accepted.
    // For a device below /dev the last two are the same.
    const QStringList names = {deviceName, DevPrefix + deviceName, devicePath};
    for (const TProcess& process : processes) {
        // A part of the name is enough, so that variants such as agetty and mingetty are found.
        if (!process.Name.contains(QLatin1String("getty"), Qt::CaseInsensitive)) continue;
        const QStringList arguments = Arguments(roots, process.Pid);
        const bool named = std::any_of(arguments.begin(), arguments.end(),
                                       [&](const QString& a) { return names.contains(a); });
        // The arguments are tried first because they can usually be read for any process, while
        // the open files of a login program run by root are hidden from an ordinary user. Either
        // sign is enough.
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

// The order of the findings is fixed, and the "exists" one always comes first. devicePath should
// be the resolved device, not a link: the checks below compare it as text with open files and
// canonical paths.
QList<TPortFinding> SystemFindings(const QString& devicePath, const TSystemRoots& roots) {
    QList<TPortFinding> findings;
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(devicePath).constData(), &info) == 0;
    // S_ISCHR holds for pseudo-terminals too, so they get the access and holder checks like a real
    // port.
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
    // The list is filled at most once and then handed out by reference, so the reference stays
    // good for the rest of this call.
    const auto others = [&]() -> const QList<TProcess>& {
        if (!processes) processes = OtherProcesses(roots);
        return *processes;
    };
    // Access and holders mean something only for a device that is there; a missing one goes
    // straight on to the checks that may explain why it is gone.
    if (serial) {
        findings << AccessFinding(devicePath);
        findings << HolderFinding(devicePath, roots, others());
    }
    // A pseudo-terminal has no USB adapter behind it, so the checks of rules, console and logins
    // are left out, even when its path does not exist.
    if (pseudoTerminal) return findings;

    const QString deviceName = DeviceName(devicePath);
    const TUsbAdapter adapter = AdapterOfTty(roots.Sys, deviceName);
    const QList<TRuleFile> rules = EffectiveRules(roots.UdevRules);
    // This runs for a missing port as well, and exists decides whether brltty is suspected of
    // having taken it.
    if (auto brltty = BrlttyFinding(roots, exists, adapter, rules)) findings << *brltty;
    if (auto modems = ModemManagerFinding(roots, adapter, rules, others())) findings << *modems;
    if (auto console = ConsoleFinding(roots, devicePath, deviceName)) findings << *console;
    // A login program whose open files this user can see may appear twice, as a holder above and
    // here with the command that stops it.
    findings << GettyFindings(roots, devicePath, deviceName, others());
    return findings;
}
