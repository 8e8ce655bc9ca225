// What the system says about a port: the adapter, its udev rules, the kernel's
// console and a login on it read from a small system tree of the test's own;
// the port's holders on a real pseudo-terminal held by real processes.

#include "cli/port_findings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// The longest wait, in milliseconds, for a helper process to start or to end.
constexpr int StartMs = 15000;

// A system tree in a temporary folder: sysfs for one USB serial adapter
// behind a root hub, udev rules in two folders, programs, and /proc.
class TSystemTree {
  public:
    // Roots is filled in the body, not in an initialiser list: Path() needs dir_, which is
    // declared after Roots and so constructed after it.
    TSystemTree() {
        Roots.Proc = Path("proc");
        Roots.Sys = Path("sys");
        // The /etc folder comes first, as udev lets a rules file there replace one of the same
        // name under /usr/lib. The BrlttyRulesOff case depends on it.
        Roots.UdevRules = {Path("etc/udev/rules.d"), Path("usr/lib/udev/rules.d")};
        Roots.Programs = {Path("usr/bin"), Path("usr/sbin")};
        for (const QString& dir : Roots.UdevRules + Roots.Programs) QDir().mkpath(dir);
        QDir().mkpath(Roots.Proc);
    }

    QString Path(const QString& relative) const { return dir_.filePath(relative); }

    // Creates the folders on the way and replaces an existing file. A failed ASSERT returns from
    // this method only; the test that called it is marked failed but goes on.
    void Write(const QString& relative, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
        file.write(bytes);
    }

    // The target is stored as given and need not be inside the tree, which is how a rules file can
    // point to /dev/null. An existing file at the link's own place makes it fail.
    void Link(const QString& relative, const QString& target) const {
        QDir().mkpath(QFileInfo(Path(relative)).path());
        ASSERT_TRUE(QFile::link(target, Path(relative))) << relative.toStdString();
    }

    // The USB device 1-1 with vendor:product ("1a86:7523"); with its tty
    // ttyUSB0 unless the tty is gone.
    void AddAdapter(const QString& ids, bool withTty) const {
        // The hub has ids of its own, so a walk up from the adapter meets a second idVendor and
        // idProduct pair that must not be mixed with the adapter's.
        const QString hub = QStringLiteral("sys/devices/pci0000:00/usb1");
        Write(hub + "/idVendor", "1d6b\n");
        Write(hub + "/idProduct", "0002\n");
        const QString usb = hub + "/1-1";
        // "1a86:7523" is split at the colon into "1a86" and "7523"; the line feed is there because
        // sysfs ends its values with one.
        Write(usb + "/idVendor", ids.section(':', 0, 0).toLatin1() + '\n');
        Write(usb + "/idProduct", ids.section(':', 1, 1).toLatin1() + '\n');
        Write(usb + "/bcdDevice", "0264\n");
        Write(usb + "/product", "USB Serial\n");
        Link("sys/bus/usb/devices/usb1", Path(hub));
        Link("sys/bus/usb/devices/1-1", Path(usb));
        // Without the tty, only the links under sys/bus/usb/devices still lead to the adapter.
        if (!withTty) return;
        const QString port = usb + "/1-1:1.0/ttyUSB0";
        Write(port + "/tty/ttyUSB0/dev", "188:0\n");
        // The way from a port name to its adapter: sys/class/tty/ttyUSB0 leads to the tty folder,
        // its device link to the port folder, and two folders above that is 1-1 with the ids.
        Link(port + "/tty/ttyUSB0/device", Path(port));
        Link("sys/class/tty/ttyUSB0", Path(port + "/tty/ttyUSB0"));
    }

    void AddProgram(const QString& name) const {
        Write("usr/bin/" + name, "#!/bin/sh\n");
        // A written file is not executable by itself, and a program that cannot be run might not
        // count as installed.
        QFile::setPermissions(Path("usr/bin/" + name), QFile::ReadOwner | QFile::ExeOwner);
    }

    void AddProcess(int pid, const QByteArray& comm, const QByteArrayList& argv) const {
        const QString at = QStringLiteral("proc/%1").arg(pid);
        Write(at + "/comm", comm + '\n');
        // As in the real /proc, each argument ends with a NUL, the last one too: {"a", "b"}
        // becomes a, NUL, b, NUL.
        Write(at + "/cmdline", argv.join('\0') + '\0');
        // The folder stays empty, so the process holds no file and cannot appear as a holder of
        // the port.
        QDir().mkpath(Path(at + "/fd"));
    }

    TSystemRoots Roots;

  private:
    // Removes the whole tree from the disk when the object goes.
    QTemporaryDir dir_;
};

// The table test asks about /dev/ttyUSB0, a path outside the temporary tree, so what these three
// findings say depends on the machine. They are left out of its comparison.
bool AboutTheDevice(const TPortFinding& finding) {
    return finding.Key == QLatin1String("exists") || finding.Key == QLatin1String("access") ||
           finding.Key == QLatin1String("holder");
}

struct Expected {
    const char* Key;
    TFindingLevel Level;
    const char* Says;  // a part of its text
};

struct FindingCase {
    const char* Name;
    const char* Adapter;     // vendor:product
    // No ModemManager finding is expected in this state: PortTakenAway installs it and still lists
    // brltty alone.
    bool TtyGone;            // the tty left, the USB device is still there
    const char* BrlttyRule;  // nullptr: brltty is not installed
    bool BrlttyRulesOff;     // /etc links the rules file to /dev/null
    const char* ModemRule;   // nullptr: ModemManager is not installed
    const char* KernelCommandLine;
    // The terminal the agetty process is given. The process exists in each case, so a value such
    // as ttyS0 checks that a login elsewhere is not reported.
    const char* GettyOn;
    std::vector<Expected> Findings;  // besides exists, access and holder, in order
};

// PRODUCT is vendor/product/release, and the * takes any release. The tree's bcdDevice 0264 makes
// it 1a86/7523/264, which matches.
const char* const Ch340Claim =
    R"(ENV{PRODUCT}=="1a86/7523/*", ENV{BRLTTY_BRAILLE_DRIVER}="bm", GOTO="brltty_usb_run")";
// Fits 0403:6001 only. With the 1a86:7523 adapter it has no effect, so ModemManager gives a Note
// there and an Ok for the FTDI adapter.
const char* const FtdiIgnore =
    R"(ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001", ENV{ID_MM_DEVICE_IGNORE}="1")";

class PortFindingsTable : public testing::TestWithParam<FindingCase> {};

// Builds a tree from the row, asks SystemFindings about the port and compares what is left after
// the device's own findings are taken out, in order.
TEST_P(PortFindingsTable, SaysWhatTheSystemDoesWithThePort) {
    const FindingCase& c = GetParam();
    const TSystemTree tree;
    tree.AddAdapter(QString::fromLatin1(c.Adapter), !c.TtyGone);
    if (c.BrlttyRule != nullptr) {
        tree.AddProgram("brltty");
        // The comment line names 1A86:7523 whatever the rule says, and must not count as a claim:
        // Ch340OnlyBehindAHub has that very adapter and expects "do not claim".
        tree.Write("usr/lib/udev/rules.d/85-brltty.rules",
                   QByteArray("# Device: 1A86:7523\n") + c.BrlttyRule + "\n");
        // The same file name in the /etc folder hides the rules file just written.
        if (c.BrlttyRulesOff) tree.Link("etc/udev/rules.d/85-brltty.rules", "/dev/null");
    }
    if (c.ModemRule != nullptr) {
        tree.AddProgram("ModemManager");
        tree.AddProcess(300, "ModemManager", {"/usr/sbin/ModemManager"});
        tree.Write("usr/lib/udev/rules.d/77-mm-usb-device-blacklist.rules",
                   QByteArray("SUBSYSTEM!=\"usb\", GOTO=\"mm_end\"\n") + c.ModemRule + "\n");
    }
    tree.Write("proc/cmdline", QByteArray(c.KernelCommandLine) + '\n');
    // The terminal stands after the list of rates, among options that hold spaces and commas, so
    // it has to be found as a whole argument.
    tree.AddProcess(4242, "agetty",
                    {"/sbin/agetty", "-o", "-p -- \\u", "--keep-baud", "115200,57600,38400,9600",
                     c.GettyOn, "vt220"});

    const QList<TPortFinding> findings = SystemFindings(QStringLiteral("/dev/ttyUSB0"), tree.Roots);
    // An ASSERT, because first() must not be called on an empty list.
    ASSERT_FALSE(findings.isEmpty());
    EXPECT_EQ(findings.first().Key, QStringLiteral("exists"));
    QList<TPortFinding> rest;
    for (const TPortFinding& finding : findings)
        if (!AboutTheDevice(finding)) rest << finding;
    // Stops on a different count, since the loop uses one index for both lists.
    ASSERT_EQ(rest.size(), static_cast<qsizetype>(c.Findings.size()));
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const Expected& want = c.Findings[static_cast<size_t>(i)];
        EXPECT_EQ(rest[i].Key, QLatin1String(want.Key));
        EXPECT_EQ(rest[i].Level, want.Level) << rest[i].Text.toStdString();
        EXPECT_TRUE(rest[i].Text.contains(QString::fromUtf8(want.Says)))
            << rest[i].Text.toStdString();
    }
}

using L = TFindingLevel;
// The rows differ in what should tip the answer. The rule with "6001|6010" must take 6010 by its
// second alternative; console=ttyS0 must not be held against ttyUSB0; NothingInstalled expects no
// further finding, although an agetty runs on ttyS0.
INSTANTIATE_TEST_SUITE_P(
    System, PortFindingsTable,
    testing::Values(
        FindingCase{"Ch340ClaimedProbedConsoleAndLogin",
                    "1a86:7523",
                    false,
                    Ch340Claim,
                    false,
                    FtdiIgnore,
                    "quiet console=ttyUSB0,115200",
                    "ttyUSB0",
                    {{"brltty", L::Problem, "claim this adapter (USB Serial, 1a86:7523)"},
                     {"modemmanager", L::Note, "ModemManager is running"},
                     {"console", L::Problem, "(console=ttyUSB0,115200 on the kernel's"},
                     {"getty", L::Problem, "agetty (pid 4242) runs a login on ttyUSB0"}}},
        FindingCase{"FtdiLeftAlone",
                    "0403:6001",
                    false,
                    Ch340Claim,
                    false,
                    FtdiIgnore,
                    "console=ttyS0,115200 console=tty0",
                    "ttyS1",
                    {{"brltty", L::Note, "do not claim this adapter (USB Serial, 0403:6001)"},
                     {"modemmanager", L::Ok, "tells it to leave this adapter"}}},
        FindingCase{
            "AttributeRuleWithAlternatives",
            "0403:6010",
            false,
            R"(SUBSYSTEM=="usb", ATTRS{idVendor}=="0403", ATTRS{idProduct}=="6001|6010", GOTO="brltty_run")",
            false,
            nullptr,
            "quiet",
            "ttyS0",
            {{"brltty", L::Problem, "0403:6010"}}},
        // The kernel's PRODUCT has no leading zeros.
        FindingCase{"FtdiByProduct",
                    "0403:6015",
                    false,
                    R"(ENV{PRODUCT}=="403/6015/*", GOTO="brltty_usb_run")",
                    false,
                    nullptr,
                    "quiet",
                    "ttyS0",
                    {{"brltty", L::Problem, "0403:6015"}}},
        // Both ATTRS must hold on one device: the CH340 is behind no such hub.
        FindingCase{
            "Ch340OnlyBehindAHub",
            "1a86:7523",
            false,
            R"(ENV{PRODUCT}=="1a86/7523/*", ATTRS{idVendor}=="1a40", ATTRS{idProduct}=="0101", GOTO="brltty_usb_run")",
            false,
            nullptr,
            "quiet",
            "ttyS0",
            {{"brltty", L::Note, "do not claim"}}},
        FindingCase{"BrlttyRulesSwitchedOff",
                    "1a86:7523",
                    false,
                    Ch340Claim,
                    true,
                    nullptr,
                    "quiet",
                    "ttyS0",
                    {{"brltty", L::Note, "do not claim"}}},
        FindingCase{
            "PortTakenAway",
            "1a86:7523",
            true,
            Ch340Claim,
            false,
            FtdiIgnore,
            "quiet",
            "ttyS0",
            {{"brltty", L::Problem, "claim the adapter plugged in (USB Serial, 1a86:7523)"}}},
        FindingCase{
            "NothingInstalled", "1a86:7523", false, nullptr, false, nullptr, "quiet", "ttyS0", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// When the path is no usable port, that is the only finding: the size of 1 shows that nothing
// about adapters or logins follows it.
TEST(PortFindings, MissingOrNoSerialDevice) {
    const TSystemTree tree;
    const QString missing = tree.Path("ttyUSB9");
    const QList<TPortFinding> none = SystemFindings(missing, tree.Roots);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0].Key, QStringLiteral("exists"));
    EXPECT_EQ(none[0].Level, TFindingLevel::Problem);
    EXPECT_TRUE(none[0].Text.startsWith(missing + QStringLiteral(" does not exist")));

    // An ordinary file gets past the check for existence, so the refusal has to come from its
    // type.
    tree.Write("ttyUSB8", "not a device");
    const QList<TPortFinding> file = SystemFindings(tree.Path("ttyUSB8"), tree.Roots);
    ASSERT_EQ(file.size(), 1);
    EXPECT_EQ(file[0].Level, TFindingLevel::Problem);
    EXPECT_TRUE(file[0].Text.contains(QStringLiteral("is no serial device")));
}

// A pseudo-terminal: this process holds its slave side (the command holds
// the port while it looks), a far end holds both sides; neither is a holder.
// A second program that opens the slave is.
TEST(PortFindings, HoldersAreOtherProgramsOnly) {
    // Close-on-exec keeps the children from inheriting either side by accident, and O_NOCTTY keeps
    // the terminal from becoming this process's controlling one.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The slave can be opened only after grantpt and unlockpt.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied at once.
    const QString slavePath = QString::fromLocal8Bit(::ptsname(master));
    const int slave =
        ::open(QFile::encodeName(slavePath).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);

    QProcess farEnd;
    // Runs in the child between fork and exec, after QProcess has set up its pipes, so these two
    // replace them. The copies dup2 makes lack the close-on-exec flag and survive into sleep.
    farEnd.setChildProcessModifier([master, slave] {
        ::dup2(master, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
    });
    farEnd.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    // Once sleep has started, the child has its copies. The master must stay open until then;
    // closing it afterwards leaves the far end as its only holder, which keeps the terminal alive.
    ASSERT_TRUE(farEnd.waitForStarted(StartMs));
    ::close(master);

    // Without roots of its own this call looks at the real system, where the processes under test
    // are.
    const QList<TPortFinding> alone = SystemFindings(slavePath);
    ASSERT_EQ(alone.size(), 3);
    // Joining the keys checks the three and their order in one comparison.
    EXPECT_EQ(alone[0].Key + alone[1].Key + alone[2].Key, QStringLiteral("existsaccessholder"));
    for (const TPortFinding& finding : alone)
        EXPECT_EQ(finding.Level, TFindingLevel::Ok) << finding.Text.toStdString();

    QProcess holder;
    // This sleep gets the slave alone, without the master, which is what sets it apart from the
    // far end.
    holder.setStandardInputFile(slavePath);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(holder.waitForStarted(StartMs));
    const QList<TPortFinding> held = SystemFindings(slavePath);
    ASSERT_EQ(held.size(), 3);
    EXPECT_EQ(held[2].Key, QStringLiteral("holder"));
    EXPECT_EQ(held[2].Level, TFindingLevel::Problem);
    // The pid is known only at run time, and processId() gives it only while the process runs, so
    // this stands before the kill.
    EXPECT_TRUE(held[2].Text.startsWith(
        QStringLiteral("in use by sleep (pid %1):").arg(holder.processId())))
        << held[2].Text.toStdString();

    // The sleeps would last 600 seconds, long enough to outlive both looks, so they are ended
    // here. Waiting for them collects both before their QProcess objects are destroyed.
    holder.kill();
    farEnd.kill();
    holder.waitForFinished(StartMs);
    farEnd.waitForFinished(StartMs);
    ::close(slave);
}

}  // namespace
