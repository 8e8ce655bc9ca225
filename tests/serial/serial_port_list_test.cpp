// The COM numbering rule and the port list, on real device nodes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <tuple>
#include <vector>

#include "serial/port_list.h"
#include "serial/port_name_rule.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/common/sim_program.h"

namespace {

// Returns a pointer into the caller's list, so that list must outlive every use of the entry. A
// path that is not listed gives nullptr, which tests check before they read a field.
const TPortEntry* FindPath(const QList<TPortEntry>& list, const QString& path) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const TPortEntry& e) { return e.DevicePath == path; });
    return it == list.end() ? nullptr : &*it;
}

}  // namespace

TEST(PortNameRuleTest, FixedBlocksAndTheirEdges) {
    // Each family of names owns one block of numbers: ttyS starts at 1, ttyUSB at 101, ttyACM at
    // 201, ttyAMA at 301 and pts/ at 1001. A block's end is strict: ttyUSB99 gives 200, while
    // ttyUSB100 would run into 201, the number of ttyACM0, and so gives 0. Zero stands for no
    // fixed number, also for spellings such as ttyS01 that would otherwise share a number with
    // ttyS1.
    const std::vector<std::pair<const char*, int>> table = {
        {"ttyS0", 1},      {"ttyS3", 4},     {"ttyS99", 100},  {"ttyS100", 0},     {"ttyUSB0", 101},
        {"ttyUSB99", 200}, {"ttyUSB100", 0}, {"ttyACM0", 201}, {"ttyACM2", 203},   {"ttyAMA0", 301},
        {"ttyAMA99", 400}, {"pts/0", 1001},  {"pts/7", 1008},  {"pts/3999", 5000}, {"pts/4000", 0},
        {"ttyS01", 0},     {"ttyS", 0},      {"tty0", 0},      {"pts/ptmx", 0},    {"ttyUSB-1", 0},
        {"xttyS0", 0},     {"ttyS0x", 0},    {"", 0},
    };
    for (const auto& [name, number] : table) {
        EXPECT_EQ(FixedPortNoForName(QString::fromLatin1(name)), number) << name;
        // Only a positive number can be turned back into its name, since many names share 0.
        if (number > 0) {
            EXPECT_EQ(NameForFixedPortNo(number), QString::fromLatin1(name)) << name;
        }
    }
    // These sit below the first block, at both ends of the gap between ttyAMA99 (400) and pts/0
    // (1001), and past pts/3999 (5000).
    for (int outside : {0, -1, 401, 1000, 5001, 9999}) {
        EXPECT_TRUE(NameForFixedPortNo(outside).isEmpty()) << outside;
    }
}

TEST(PortListTest, AFreePseudoTerminalIsListedUnderItsNumber) {
    TPtyPair pty;
    // The pts block starts at 1001, so slave index 7 is expected as COM1008.
    const int expected = 1001 + pty.SlaveIndex();
    const QList<TPortEntry> list = ListSerialPorts();
    const TPortEntry* entry = FindPath(list, pty.SlavePath());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->PortNo, expected);
    // Only the start is compared, because the description that follows depends on the program
    // holding the far end.
    EXPECT_TRUE(entry->DisplayName().startsWith(
        QStringLiteral("COM%1  %2").arg(expected).arg(pty.SlavePath())))
        << entry->DisplayName().toStdString();
    // The whole list is checked, whatever other ports the machine has; the order is ascending by
    // number.
    EXPECT_TRUE(std::is_sorted(
        list.begin(), list.end(),
        [](const TPortEntry& a, const TPortEntry& b) { return a.PortNo < b.PortNo; }));
    EXPECT_EQ(DeviceForPortNo(expected), pty.SlavePath());
}

TEST(PortListTest, AControllingTerminalIsNotListed) {
    TPtyPair pty;
    // The pipe tells the parent when the child has the terminal open; a listing taken earlier
    // could still find it free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // Converted before the fork, so the child needs nothing but plain system calls.
    const QByteArray slave = pty.SlavePath().toLocal8Bit();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A new session whose first terminal opened becomes its controlling one.
        ::setsid();
        // Opened without O_NOCTTY, which is what lets a session leader gain the terminal as its
        // controlling one. The descriptor stays open while the child pauses.
        const int fd = ::open(slave.constData(), O_RDWR);
        // A failed open is reported as '0', so the parent stops at its assertion instead of
        // waiting for a byte.
        const char ok = fd >= 0 ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = '0';
    // Blocks until the child has tried to open the terminal.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    // Taken while the child is still paused. The child is then killed and reaped before the
    // results are checked, so the second listing below runs after the session has ended.
    const QList<TPortEntry> list = ListSerialPorts();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(FindPath(list, pty.SlavePath()), nullptr);
    // Once the session is gone the terminal is free again.
    EXPECT_NE(FindPath(ListSerialPorts(), pty.SlavePath()), nullptr);
}

TEST(PortListTest, PathsResolveToTheDeviceNumber) {
    TPtyPair pty;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The link's own name belongs to none of the fixed blocks, so the expected number can only
    // come from the device it leads to.
    const QString link = dir.filePath(QStringLiteral("ttyV0"));
    ASSERT_TRUE(QFile::link(pty.SlavePath(), link));
    const QString regular = dir.filePath(QStringLiteral("plain"));
    {
        // The inner scope closes the file; only its existence as a regular file matters.
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const int ptyNo = 1001 + pty.SlaveIndex();
    EXPECT_EQ(PortNoForDevice(pty.SlavePath()), ptyNo);
    EXPECT_EQ(PortNoForDevice(link), ptyNo);
    // A regular file and a missing path both give 0, the value for no port.
    EXPECT_EQ(PortNoForDevice(regular), 0);
    EXPECT_EQ(PortNoForDevice(dir.filePath(QStringLiteral("missing"))), 0);

    // A character device outside the fixed blocks gets a free number, the
    // same one each time, and the number leads back to it.
    const int other = PortNoForDevice(QStringLiteral("/dev/null"));
    EXPECT_GE(other, FirstFreePortNo);
    EXPECT_EQ(PortNoForDevice(QStringLiteral("/dev/null")), other);
    EXPECT_EQ(DeviceForPortNo(other), QStringLiteral("/dev/null"));
    // A second character device must not share the number already given to /dev/null.
    EXPECT_NE(PortNoForDevice(QStringLiteral("/dev/zero")), other);
}

TEST(PortListTest, ChoicesAreTheEntriesOrCom1ToCom4) {
    // The second entry has a null description, so its choice must end at the path, without
    // trailing spaces.
    const QList<TPortEntry> two = {{1, QStringLiteral("/dev/ttyS0"), QStringLiteral("16550A")},
                                   {1003, QStringLiteral("/dev/pts/2"), QString()}};
    // An empty list falls back to four bare COM names; otherwise each entry gives one line, joined
    // by double spaces.
    const std::vector<std::pair<QList<TPortEntry>, QStringList>> table = {
        {{}, {"COM1", "COM2", "COM3", "COM4"}},
        {two, {"COM1  /dev/ttyS0  16550A", "COM1003  /dev/pts/2"}},
    };
    for (const auto& [entries, expected] : table) {
        EXPECT_EQ(PortChoices(entries), expected) << entries.size();
    }
}

TEST(PortListTest, AdapterFactsMakeOneDescription) {
    // Parts are joined by commas and empty ones drop out. The two ids appear as four lower-case
    // hex digits each, so 0x067b becomes 067b, and -1 leaves them out. Facts with nothing set give
    // an empty text.
    const std::vector<std::pair<TAdapterFacts, const char*>> table = {
        {{"FT232R USB UART", "FTDI", 0x0403, 0x6001, "A50285BI"},
         "FT232R USB UART, FTDI, 0403:6001, serial A50285BI"},
        {{"USB Serial", "QinHeng Electronics", 0x1a86, 0x7523, ""},
         "USB Serial, QinHeng Electronics, 1a86:7523"},
        // The manufacturer is left out where the description names it.
        {{"Prolific USB-Serial Controller", "Prolific", 0x067b, 0x2303, ""},
         "Prolific USB-Serial Controller, 067b:2303"},
        {{"", "", -1, -1, "0001"}, "serial 0001"},
        {{"ttyS0", "", -1, -1, ""}, "ttyS0"},
        {{}, ""},
    };
    for (const auto& [facts, expected] : table) {
        EXPECT_EQ(AdapterDescription(facts).toStdString(), expected);
    }
}

TEST(PortListTest, ALinkInTheStableNamesFolderDescribesItsDevice) {
    TPtyPair named;
    TPtyPair other;
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString stable = QStringLiteral("usb-Maker_Bridge_Adapter_0042-if00-port0");
    ASSERT_TRUE(QFile::link(named.SlavePath(), byId.filePath(stable)));
    // Neither a link to nothing nor a plain file names anything.
    ASSERT_TRUE(QFile::link(byId.filePath(QStringLiteral("gone")),
                            byId.filePath(QStringLiteral("usb-dangling"))));
    QFile plain(byId.filePath(QStringLiteral("usb-plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    // The folder is passed in, so the names come from the links made above and not from the
    // machine's own adapters.
    const QList<TPortEntry> list = ListSerialPorts(byId.path());
    const TPortEntry* entry = FindPath(list, named.SlavePath());
    ASSERT_NE(entry, nullptr);
    // The link's file name replaces the pseudo-terminal description entirely.
    EXPECT_EQ(entry->DisplayName(),
              QStringLiteral("COM%1  %2  %3").arg(entry->PortNo).arg(named.SlavePath(), stable));
    // No link leads to this terminal, so it keeps the description made from its far end.
    const TPortEntry* unnamed = FindPath(list, other.SlavePath());
    ASSERT_NE(unnamed, nullptr);
    EXPECT_TRUE(unnamed->Description.startsWith(QLatin1String("pseudo-terminal")));
}

TEST(PortListTest, APseudoTerminalIsNamedAfterTheProgramOnItsFarEnd) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({})) << sim.Output().toStdString();
    TPtyPair ours;
    const QList<TPortEntry> list = ListSerialPorts();
    // The simulator holds the far end of its own device, while this test process holds that of the
    // second. The second row therefore depends on the name of the test executable, which is longer
    // than the 15 characters Linux keeps as a process's short name, so a cut name would not match.
    const std::vector<std::tuple<QString, QString, qint64>> table = {
        {sim.Device(), QStringLiteral("vc0706-sim"), sim.Pid()},
        {ours.SlavePath(), QStringLiteral("serial_port_list_test"), ::getpid()},
    };
    for (const auto& [device, program, pid] : table) {
        const TPortEntry* entry = FindPath(list, device);
        ASSERT_NE(entry, nullptr) << device.toStdString();
        EXPECT_EQ(entry->Description,
                  QStringLiteral("pseudo-terminal of %1 (pid %2)").arg(program).arg(pid));
    }
}
