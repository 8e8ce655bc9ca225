// The one reading of a typed port name, the labels messages name the port by,
// and what those names open: a real pseudo-terminal, links to it, a plain
// file, and a second program holding the port.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "serial/port_name.h"
#include "serial/port_resolution.h"
#include "serial/qz_comm_device.h"
#include "tests/serial/current_directory.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"

namespace {

using testsupport::PrintTo;

// A pseudo-terminal and the names a user may give it, in a folder that is
// the current directory: "cam" a link to it, "chain" a link to "cam", "gone" a
// link to nothing, "plain" a file.
class PortNameTest : public ::testing::Test {
  protected:
    // The order matters: Here() reads current_, so the folder must be entered before any link is
    // made. A failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        current_ = std::make_unique<TCurrentDirectory>(dir_.path());
        ASSERT_TRUE(current_->Entered());
        ASSERT_TRUE(QFile::link(pty_.SlavePath(), Here("cam")));
        // The target is stored as the bare word "cam", which the system resolves from the folder
        // holding the link. Following "chain" to the terminal therefore takes two steps, the first
        // of them relative.
        ASSERT_TRUE(QFile::link(QStringLiteral("cam"), Here("chain")));
        ASSERT_TRUE(QFile::link(Here("nothing"), Here("gone")));
        QFile plain(Here("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
        // Pseudo-terminals are numbered from 1001, so slave index 6 makes this COM1007.
        portNo_ = 1001 + pty_.SlaveIndex();
    }

    // The absolute path of a name in the folder, as a relative name is read.
    QString Here(const char* name) const {
        // Usable only after SetUp has created current_.
        return current_->Path() + QLatin1Char('/') + QLatin1String(name);
    }
    QString Com() const { return QStringLiteral("COM%1").arg(portNo_); }
    // The pseudo-terminal as a line of "vc0706-cli ports" gives it, under `number`.
    QString ListLine(int number) const {
        // Two spaces part the number, the path and the description. The number is a parameter so
        // that a line can contradict its own path; the program and pid are fixed text and need not
        // match a running process.
        return QStringLiteral("COM%1  %2  pseudo-terminal of vc0706-sim (pid 12)")
            .arg(number)
            .arg(pty_.SlavePath());
    }
    // "cannot open …" when opening the device under `name` fails, else empty.
    static QString OpeningFailure(TQzCommDevice& device, const QString& name) {
        // The name has to be set before activation, which is the step that opens the port.
        device.SetPortName(name);
        try {
            // A refusal arrives as an exception, and its text becomes the result. On success the
            // device is left open for the caller.
            device.SetActive(true);
        } catch (const EQzCommError& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    TPtyPair pty_;
    QTemporaryDir dir_;
    // Declared after dir_, so it is destroyed first, before the temporary folder is removed.
    std::unique_ptr<TCurrentDirectory> current_;
    int portNo_ = 0;
};

// One typed text and the three results expected from reading it. Reading does not open anything,
// so a row may name a port that does not exist.
struct ReadCase {
    const char* Name;
    QString Typed;
    QString Text;  // kept for messages
    // Zero when the text leads to no valid port number.
    int PortNo;
    // Absolute, with links left unfollowed; empty when the text is blank or only a COM number.
    QString Path;
};

// One typed text and the label expected once it is resolved, whether that ends in a device or in a
// failure.
struct LabelCase {
    const char* Name;
    QString Typed;
    QString Label;
    bool Opens;  // the name leads to the pseudo-terminal
};

}  // namespace

TEST_F(PortNameTest, EveryFormIsReadAsItsNumberAndPath) {
    const QString pty = pty_.SlavePath();
    // For port 1007 this is "COM01007", which has the same number but a different text.
    const QString zeros = QStringLiteral("COM0%1").arg(portNo_);
    // A bare COM number is taken as it stands, device or not, and one too large for a port gives
    // 0. In a list line the path decides: ListLine(7) says COM7 but still gives the number of the
    // terminal. Text of neither form is read as a file name in the current directory, so "COM5
    // cam" becomes a path and gives 0 rather than port 5.
    const std::vector<ReadCase> table = {
        {"COM number", Com(), Com(), portNo_, {}},
        {"lower case", Com().toLower(), Com().toLower(), portNo_, {}},
        {"leading zeros", zeros, zeros, portNo_, {}},
        {"leading zeros of a number without a device", "COM01007", "COM01007", 1007, {}},
        {"spaces around", " \tCOM7  ", "COM7", 7, {}},
        {"COM0", "COM0", "COM0", 0, {}},
        {"COM00", "COM00", "COM00", 0, {}},
        {"number beyond any port", "COM99999999999", "COM99999999999", 0, {}},
        {"empty", "", "", 0, {}},
        {"blank", "   ", "", 0, {}},
        {"list line", ListLine(portNo_), ListLine(portNo_), portNo_, pty},
        {"list line, its path counts", ListLine(7), ListLine(7), portNo_, pty},
        {"list line without description", Com() + "  " + pty, Com() + "  " + pty, portNo_, pty},
        {"list line, lower case", ListLine(portNo_).toLower(), ListLine(portNo_).toLower(), portNo_,
         pty},
        {"device path", pty, pty, portNo_, pty},
        {"absolute link", Here("cam"), Here("cam"), portNo_, Here("cam")},
        {"relative link", "cam", "cam", portNo_, Here("cam")},
        {"relative link to a relative link", "chain", "chain", portNo_, Here("chain")},
        {"dangling link", "gone", "gone", 0, Here("gone")},
        {"missing path", Here("missing"), Here("missing"), 0, Here("missing")},
        {"plain file", "plain", "plain", 0, Here("plain")},
        {"garbage", "serial port", "serial port", 0, Here("serial port")},
        {"COM and a word", "COM5 cam", "COM5 cam", 0, Here("COM5 cam")},
        {"COM alone", "COM", "COM", 0, Here("COM")},
    };
    for (const ReadCase& c : table) {
        const TPortName name = ReadPortName(c.Typed);
        EXPECT_EQ(name.Text, c.Text) << c.Name;
        EXPECT_EQ(name.PortNo, c.PortNo) << c.Name;
        // For "cam" this is the path of the link itself, although the number beside it was found
        // by following the link.
        EXPECT_EQ(name.Path, c.Path) << c.Name;
    }
}

TEST_F(PortNameTest, ALabelStartsWithTheTextTypedUnlessThatIsTheNumberOrTheDevice) {
    const QString pty = pty_.SlavePath();
    // With port 1007 on /dev/pts/6 this reads " (COM1007, /dev/pts/6)".
    const QString leadsTo = QStringLiteral(" (%1, %2)").arg(Com(), pty);
    const QString zeros = QStringLiteral("COM0%1").arg(portNo_);
    // Typing "com1007" or the device path adds nothing to number and device, so the label is just
    // "COM1007 (/dev/pts/6)". "COM01007" differs from the number as text, so it is kept in front
    // with both in brackets. Of the failures, only the plain file typed by a relative name shows
    // its full path as well; the dangling link stays as typed.
    const std::vector<LabelCase> table = {
        {"COM number", Com(), Com() + " (" + pty + ")", true},
        {"lower case", Com().toLower(), Com() + " (" + pty + ")", true},
        {"device path", pty, Com() + " (" + pty + ")", true},
        {"leading zeros", zeros, zeros + leadsTo, true},
        {"relative link", "cam", "cam" + leadsTo, true},
        {"absolute link", Here("cam"), Here("cam") + leadsTo, true},
        {"relative link to a relative link", "chain", "chain" + leadsTo, true},
        {"list line", ListLine(portNo_), ListLine(portNo_) + leadsTo, true},
        {"COM0", "COM0", "COM0", false},
        {"dangling link", "gone", "gone", false},
        {"missing path", Here("missing"), Here("missing"), false},
        {"plain file by its path", Here("plain"), Here("plain"), false},
        {"plain file by a relative name", "plain", "plain (" + Here("plain") + ")", false},
    };
    for (const LabelCase& c : table) {
        // The result holds either a device or a failure. It needs a name of its own because the
        // pointers taken below point into it.
        const auto resolved = ResolvePort(ReadPortName(c.Typed));
        if (c.Opens) {
            const auto* device = std::get_if<TPortDevice>(&resolved);
            ASSERT_NE(device, nullptr) << c.Name;
            EXPECT_EQ(device->Label, c.Label) << c.Name;
            // Opened by the device's own path, whatever the name.
            EXPECT_EQ(device->Path, pty) << c.Name;
            EXPECT_EQ(device->PortNo, portNo_) << c.Name;
        } else {
            // A name that leads to no serial device still carries a label, which the error message
            // is built around.
            const auto* failure = std::get_if<TOpenFailure>(&resolved);
            ASSERT_NE(failure, nullptr) << c.Name;
            EXPECT_EQ(failure->Label, c.Label) << c.Name;
        }
    }
}

TEST_F(PortNameTest, EveryNameOfThePortOpensIt) {
    // Seven spellings of one terminal: by number, by path, through links and as a whole list line.
    const QStringList names = {Com(),
                               QStringLiteral("COM0%1").arg(portNo_),
                               pty_.SlavePath(),
                               Here("cam"),
                               "cam",
                               "chain",
                               ListLine(portNo_)};
    for (const QString& name : names) {
        const std::string label = name.toStdString();
        // A new object for each name, so nothing from the previous opening can help the next one.
        TQzCommDevice device;
        EXPECT_EQ(OpeningFailure(device, name), QString()) << label;
        ASSERT_TRUE(device.Active()) << label;
        // The name is kept exactly as it was set, while the number and the device path below come
        // from what it resolved to.
        EXPECT_EQ(device.PortName(), name) << label;
        EXPECT_EQ(device.PortNo(), portNo_) << label;
        EXPECT_EQ(device.DevicePath(), pty_.SlavePath()) << label;
        // The bytes reach this very pseudo-terminal.
        const QByteArray hello = "hello";
        EXPECT_EQ(device.Write(reinterpret_cast<const uint8_t*>(hello.constData()), 5), 5) << label;
        // Read from the other end of the pair, which shows that the right device was opened and
        // not merely one with the expected number.
        EXPECT_EQ(pty_.Receive(5), hello) << label;
        // Lets go of the port before the next name tries to open it.
        device.SetActive(false);
    }
}

TEST_F(PortNameTest, AFailedOpeningNamesWhatWasTyped) {
    struct Case {
        const char* Name;
        QString Typed;
        QString Message;
    };
    // An empty name is reported as COM0, since there is no text to repeat. A missing port and an
    // existing file that is no serial device get different reasons.
    const std::vector<Case> table = {
        {"COM0", "COM0", "cannot open COM0: the port does not exist"},
        {"empty", "", "cannot open COM0: the port does not exist"},
        {"dangling relative link", "gone", "cannot open gone: the port does not exist"},
        {"missing path", Here("missing"),
         "cannot open " + Here("missing") + ": the port does not exist"},
        {"plain file by a relative name", "plain",
         "cannot open plain (" + Here("plain") + "): not a serial device"},
    };
    for (const Case& c : table) {
        TQzCommDevice device;
        EXPECT_EQ(OpeningFailure(device, c.Typed), c.Message) << c.Name;
        // A failed opening must leave the object inactive, not half open.
        EXPECT_FALSE(device.Active()) << c.Name;
    }
}

TEST_F(PortNameTest, APortHeldUnderOneNameIsInUseUnderAnother) {
    TQzCommDevice holder;
    // The holder stays open to the end of the test, so the second opening meets a port that is
    // really taken.
    ASSERT_EQ(OpeningFailure(holder, pty_.SlavePath()), QString());
    TQzCommDevice other;
    const QString refused = OpeningFailure(other, QStringLiteral("cam"));
    // The label shows the link as typed together with the number and device it shares with the
    // holder. What follows "in use" is left unchecked here.
    EXPECT_TRUE(refused.startsWith(QStringLiteral("cannot open cam (%1, %2): the port is in use")
                                       .arg(Com(), pty_.SlavePath())))
        << refused.toStdString();
    EXPECT_FALSE(other.Active());
}

// Root may open a device that another program uses exclusively, so for root
// the lock file is all that keeps two programs off one port: every name of
// the device must lead to the same lock.
TEST_F(PortNameTest, AsRootAPortAnotherProgramHoldsIsRefusedUnderEveryName) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "exclusive use guards the port for other users; only root needs the lock";
    struct Case {
        const char* Name;
        QString HeldAs;  // by the second program
        QString OpenedAs;
    };
    // Each row pairs two different spellings, so a lock tied to the typed text instead of the
    // device would let the second opening through. In the last row, "chain" reaches the device
    // only by way of "cam".
    const std::vector<Case> table = {
        {"held by a link, opened by the device path", "cam", pty_.SlavePath()},
        {"held by the device path, opened by a link", pty_.SlavePath(), "cam"},
        {"held by its number, opened by an absolute link", Com(), Here("cam")},
        {"held by a link, opened by a link to it", "cam", "chain"},
    };
    for (const Case& c : table) {
        QProcess holder;
        // The second program gets relative names such as "cam" as they are, so it has to run in
        // the folder that holds them.
        holder.setWorkingDirectory(current_->Path());
        holder.start(QStringLiteral(PORT_NAME_HOLDER_PROGRAM), {c.HeldAs});
        ASSERT_TRUE(holder.waitForStarted(testsupport::GenerousMs)) << c.Name;
        QByteArray said;
        // The line may arrive in pieces, so output is gathered until the newline. The loop also
        // ends when a wait times out or the program exits, and the assertion below then shows what
        // was received.
        while (!said.contains('\n') && holder.waitForReadyRead(testsupport::GenerousMs))
            said += holder.readAllStandardOutput();
        // Waiting for this line keeps the two programs in order; opening the port before it could
        // succeed simply by being first.
        ASSERT_EQ(said, "holding\n") << c.Name;

        TQzCommDevice device;
        // Only the end of the message is compared, because the label in front varies with the name
        // used. The pid ties the refusal to the very process started above.
        const QString refused = OpeningFailure(device, c.OpenedAs);
        EXPECT_TRUE(
            refused.endsWith(QStringLiteral(": the port is in use by port_name_holder (pid %1)")
                                 .arg(holder.processId())))
            << c.Name << ": " << refused.toStdString();
        EXPECT_FALSE(device.Active()) << c.Name;

        // Once the other program lets go, the same name opens the port.
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(testsupport::GenerousMs)) << c.Name;
        EXPECT_EQ(holder.exitCode(), 0) << c.Name;
        // The same object is used again, so a refused attempt must not stop it from opening the
        // port later.
        EXPECT_EQ(OpeningFailure(device, c.OpenedAs), QString()) << c.Name;
        EXPECT_TRUE(device.Active()) << c.Name;
    }
}
