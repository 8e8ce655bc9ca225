// The port settings dialog, driven through its widgets offscreen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "serial/port_name.h"
#include "serial/qz_comm_device.h"
#include "serial/settings_dialog.h"
#include "tests/serial/current_directory.h"
#include "tests/serial/pty_pair.h"
#include "tests/support/wait.h"

namespace {

// Gives null when the dialog has no button box or the box lacks that button. Callers click the
// result directly, so the dialog must have both.
QPushButton* Button(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    return box == nullptr ? nullptr : box->button(which);
}

// Looks for a line edit of that object name first, then for a combo box, so one call serves both
// kinds of field. An unknown name is reported as a failure instead of being passed over, which
// would leave a test checking an unchanged dialog.
void SetField(QDialog* dialog, const QString& name, const QString& text) {
    if (auto* edit = dialog->findChild<QLineEdit*>(name)) {
        edit->setText(text);
    } else if (auto* combo = dialog->findChild<QComboBox*>(name)) {
        // Replaces only the text, as typing would; the combo's current index stays where it was.
        // Picking a list entry needs setCurrentIndex instead.
        combo->setEditText(text);
    } else {
        ADD_FAILURE() << "no field " << name.toStdString();
    }
}

// Chooses by position, counted from 0. A failed ASSERT leaves only this helper, so the calling
// test carries on.
void SetChoice(QDialog* dialog, const char* name, int index) {
    auto* combo = dialog->findChild<QComboBox*>(QLatin1String(name));
    ASSERT_NE(combo, nullptr) << name;
    combo->setCurrentIndex(index);
}

// Runs `drive` on the modal dialog once it is up, while SettingsDialog runs.
bool RunSettingsDialog(TQzCommDevice& device, bool openOnOk,
                       const std::function<void(QDialog*)>& drive) {
    // SettingsDialog does not return until the dialog closes, so the driving has to be arranged
    // beforehand. The dialog's own event loop fires this timer, which looks every 10 ms until a
    // modal dialog is up.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, drive] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        // Stopped before `drive` runs, since key and click handling may process events and a
        // further tick would drive the same dialog twice.
        poll->stop();
        // The timer is still emitting the signal that runs this lambda, so deleting it outright
        // would destroy both while in use. Deletion waits for the event loop.
        poll->deleteLater();
        drive(dialog);
    });
    poll->start();
    // Returns only after `drive` has closed the dialog. That is why the tests call reject() when a
    // key or click meant to close it did not: the run then fails instead of hanging.
    return device.SettingsDialog(nullptr, openOnOk);
}

// A snapshot of the settings the dialog edits. The defaulted comparison covers every member, so a
// single EXPECT_EQ shows whether any of them changed.
struct TStored {
    int PortNo;
    TBaudRate Baud;
    TParity Parity;
    int ByteSize;
    TStopBits StopBits;
    TFlowControl FlowControl;
    int AutoAnswer;
    int InBufSize;
    int OutBufSize;
    bool operator==(const TStored&) const = default;
};

TStored Stored(const TQzCommDevice& d) {
    // The order must follow TStored's members. Several are plain ints, so swapping two of them,
    // such as the buffer sizes, would still compile.
    return {d.PortNo(),      d.Baud(),       d.Parity(),    d.ByteSize(),  d.StopBits(),
            d.FlowControl(), d.AutoAnswer(), d.InBufSize(), d.OutBufSize()};
}

// Changes all nine fields: port `portText`, 9600, even, 6 bits, 2 stop bits,
// Xon/Xoff, auto answer 17, buffers 5000 and 6000.
void ChangeEveryField(QDialog* dialog, const QString& portText) {
    SetField(dialog, QStringLiteral("port"), portText);
    // Position 6 is 9600 because the rates start at 110: 110, 300, 600, 1200, 2400, 4800, 9600.
    // The other choices are positions too, so reordering a list in the dialog changes what these
    // lines select.
    SetChoice(dialog, "baud", 6);
    SetChoice(dialog, "parity", 2);
    SetChoice(dialog, "byteSize", 1);
    SetChoice(dialog, "stopBits", 2);
    SetChoice(dialog, "flowControl", 2);
    SetField(dialog, QStringLiteral("autoAnswer"), QStringLiteral("17"));
    SetField(dialog, QStringLiteral("inBufSize"), QStringLiteral("5000"));
    SetField(dialog, QStringLiteral("outBufSize"), QStringLiteral("6000"));
}

}  // namespace

TEST(SettingsDialogTest, RefusesEmptyOrOutOfRangeFieldsAndNamesThem) {
    TPtyPair pty;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyV1"));
    ASSERT_TRUE(QFile::link(pty.SlavePath(), link));
    const QString regular = dir.filePath(QStringLiteral("plain"));
    {
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A symbolic link can be made to a target that does not exist, so this succeeds and leaves
    // "gone" dangling.
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("gone"))));
    // Relative names are read against the folder.
    const TCurrentDirectory current(dir.path());
    ASSERT_TRUE(current.Entered());
    // Shaped like an entry of the port list. Pseudo-terminal k has the number 1001 + k, so
    // /dev/pts/4 reads as COM1005. The program and pid are invented, and the row using this text
    // is still accepted, so the description need not match the real holder.
    const QString listLine = QStringLiteral("COM%1  %2  pseudo-terminal of vc0706-sim (pid 12)")
                                 .arg(1001 + pty.SlaveIndex())
                                 .arg(pty.SlavePath());
    // Where a pulled adapter's device was.
    const QString vanished = dir.filePath(QStringLiteral("ttyUSB9"));
    struct Case {
        const char* Field;
        QString Text;
        bool Accepted;
        std::string Named;  // the field's name in the message when refused
    };
    // Limits are tested from both sides: 4095 and 4096, 1048576 and 1048577, 255 and 256, 0 and
    // -1. Accepted rows leave the last column empty, as it is read only after a refusal.
    const std::vector<Case> table = {
        {"inBufSize", "4095", false, "输入缓冲"},
        {"inBufSize", "4096", true, ""},
        {"inBufSize", "", false, "输入缓冲"},
        {"inBufSize", "4k", false, "输入缓冲"},
        {"outBufSize", "4095", false, "输出缓冲"},
        {"outBufSize", "4096", true, ""},
        {"outBufSize", " ", false, "输出缓冲"},
        {"outBufSize", "1048576", true, ""},
        {"outBufSize", "1048577", false, "输出缓冲"},
        {"inBufSize", "1073741824", false, "输入缓冲"},
        {"autoAnswer", "256", false, "自动应答"},
        {"autoAnswer", "255", true, ""},
        {"autoAnswer", "0", true, ""},
        {"autoAnswer", "-1", false, "自动应答"},
        {"autoAnswer", "", false, "自动应答"},
        {"port", "", false, "端口"},
        {"port", "COM7", true, ""},
        {"port", "com12", true, ""},
        {"port", "COM0", false, "端口"},
        {"port", "serial", false, "端口"},
        {"port", pty.SlavePath(), true, ""},
        {"port", link, true, ""},
        {"port", regular, false, "端口"},
        {"port", "COM01007", true, ""},
        {"port", "ttyV1", true, ""},
        {"port", listLine, true, ""},
        // The message names what was typed, and tells a missing device (a
        // dangling link, a path whose device went away) from something else.
        {"port", "gone", false, "端口：“gone”不存在"},
        {"port", vanished, false, "端口：“" + vanished.toStdString() + "”不存在"},
        {"port", "plain", false, "端口：“plain”不是串口"},
    };
    TQzCommDevice device;
    for (const Case& c : table) {
        const std::string label = std::string(c.Field) + "=" + c.Text.toStdString();
        // A new dialog for each row, so no message or result carries over from the row before.
        // LoadFrom fills the other fields from the device, which leaves the field under test as
        // the only one that can cause a refusal.
        TQzCommSettingsDialog dialog;
        dialog.LoadFrom(device);
        dialog.show();
        SetField(&dialog, QLatin1String(c.Field), c.Text);
        Button(&dialog, QDialogButtonBox::Ok)->click();
        const QString message = dialog.findChild<QLabel*>(QStringLiteral("message"))->text();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Accepted) << label;
        // A refused dialog has to stay open so that the user can correct the field. The check
        // means something only because show() was called; a dialog that was never shown is
        // invisible either way.
        EXPECT_EQ(dialog.isVisible(), !c.Accepted) << label;
        if (c.Accepted) {
            EXPECT_TRUE(message.isEmpty()) << label << ": " << message.toStdString();
        } else {
            // Most rows look only for the field's name, while the last three hold the whole
            // sentence, so rewording those messages in the dialog breaks them.
            EXPECT_TRUE(message.contains(QString::fromStdString(c.Named)))
                << label << ": " << message.toStdString();
        }
    }
}

// Too small and too large both get the whole range, never "at least 4096"
// for a value that is too large.
TEST(SettingsDialogTest, ABufferSizeOutsideItsRangeGetsAMessageNamingTheRange) {
    TQzCommDevice device;
    // One value lies just below the range and the other far above it, and both must give exactly
    // the same text.
    for (const QString& text : {QStringLiteral("4095"), QStringLiteral("1073741824")}) {
        TQzCommSettingsDialog dialog;
        dialog.LoadFrom(device);
        dialog.show();
        SetField(&dialog, QStringLiteral("outBufSize"), text);
        Button(&dialog, QDialogButtonBox::Ok)->click();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << text.toStdString();
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("message"))->text(),
                  QStringLiteral("输出缓冲：须为 4096 到 1048576 之间的整数"))
            << text.toStdString();
    }
    // 8192 is what a new device starts with, as nothing in this test sets the size.
    EXPECT_EQ(device.OutBufSize(), 8192) << "a refused value is not stored";
}

TEST(SettingsDialogTest, ShowsTheDeviceValuesAndListsPortsByNumber) {
    TQzCommDevice device;
    device.SetPortNo(3);
    device.SetBaud(br57600);
    device.SetStopBits(sbTwoStopBits);
    device.SetAutoAnswer(9);
    TQzCommSettingsDialog dialog;
    dialog.LoadFrom(device);
    auto* port = dialog.findChild<QComboBox*>(QStringLiteral("port"));
    ASSERT_NE(port, nullptr);
    // The field may show a whole list entry, with a path and description after the number, so the
    // text is parsed rather than compared with "COM3".
    EXPECT_EQ(ReadPortName(port->currentText()).PortNo, 3);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("baud"))->currentText(), "57600");
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("stopBits"))->currentText(), "2");
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("autoAnswer"))->text(), "9");
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("inBufSize"))->text(), "8192");
    ASSERT_GE(port->count(), 1);
    // Starting at 0 with a strict comparison demands that numbers begin at 1 or higher, rise, and
    // never repeat. An entry without data reads as 0 and fails too.
    int previous = 0;
    for (int i = 0; i < port->count(); ++i) {
        // Each entry stands for the number it shows.
        const QString item = port->itemText(i);
        const int number = port->itemData(i).toInt();
        const QString com = QStringLiteral("COM%1").arg(number);
        // The two spaces end the number. Without them an entry for COM10 would pass as one for
        // COM1.
        EXPECT_TRUE(item == com || item.startsWith(com + QStringLiteral("  ")))
            << item.toStdString();
        EXPECT_GT(number, previous) << item.toStdString();
        previous = number;
    }
    // Later tests send their keys to dialog->focusWidget() and rely on it being the port field.
    EXPECT_EQ(dialog.focusWidget(), port);
}

TEST(SettingsDialogTest, OkStoresTheNineSettingsAndCancelStoresNothing) {
    TPtyPair pty;
    const int ptyNo = 1001 + pty.SlaveIndex();
    // Must agree with ChangeEveryField value by value and with TStored's member order. The port is
    // typed as a path but read back as a number, 1005 for /dev/pts/4.
    const TStored changed{ptyNo, br9600, ptEvenParity, 6, sbTwoStopBits, fcXonXoff, 17, 5000, 6000};

    TQzCommDevice cancelled;
    const TStored before = Stored(cancelled);
    // Every field is changed before Cancel is pressed, so a value written to the device too early
    // would show in the comparison with `before`.
    EXPECT_FALSE(RunSettingsDialog(cancelled, false, [&](QDialog* dialog) {
        ChangeEveryField(dialog, pty.SlavePath());
        Button(dialog, QDialogButtonBox::Cancel)->click();
    }));
    EXPECT_EQ(Stored(cancelled), before);

    // A second device, still at its initial values, so nothing from the cancelled run can help
    // this one pass.
    TQzCommDevice accepted;
    // Opening is not requested: a pseudo-terminal takes only 8 data bits without parity, and these
    // settings ask for 6 with even parity.
    EXPECT_TRUE(RunSettingsDialog(accepted, false, [&](QDialog* dialog) {
        ChangeEveryField(dialog, pty.SlavePath());
        Button(dialog, QDialogButtonBox::Ok)->click();
    }));
    EXPECT_EQ(Stored(accepted), changed);
    EXPECT_FALSE(accepted.Active());
}

TEST(SettingsDialogTest, PortStateAfterOk) {
    struct Case {
        const char* Name;
        bool OpenBefore;
        bool OpenOnOk;
        bool OpenAfter;
    };
    // The last row matters because setting a line parameter closes an open port. The device must
    // still end up open after OK, although `openOnOk` is false.
    const std::vector<Case> table = {
        {"closed, stays closed", false, false, false},
        {"closed, opened on OK", false, true, true},
        {"open, stays open", true, false, true},
    };
    for (const Case& c : table) {
        TPtyPair pty;
        TQzCommDevice device;
        device.SetPortName(pty.SlavePath());
        if (c.OpenBefore) device.SetActive(true);
        const bool result = RunSettingsDialog(device, c.OpenOnOk, [&](QDialog* dialog) {
            SetField(dialog, QStringLiteral("port"), pty.SlavePath());
            // Enter in the focused port field presses OK.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            // The key is handled before keyClick returns, so a dialog still visible here has not
            // taken Enter as OK.
            if (dialog->isVisible()) {
                ADD_FAILURE() << c.Name << ": Enter did not close the dialog";
                dialog->reject();
            }
        });
        EXPECT_TRUE(result) << c.Name;
        EXPECT_EQ(device.Active(), c.OpenAfter) << c.Name;
        EXPECT_EQ(device.PortNo(), 1001 + pty.SlaveIndex()) << c.Name;
    }
}

TEST(SettingsDialogTest, TypedComNameAndOneEnterPressOk) {
    TPtyPair pty;
    TQzCommDevice device;
    const int portNo = 1001 + pty.SlaveIndex();
    const bool result = RunSettingsDialog(device, false, [&](QDialog* dialog) {
        QWidget* field = dialog->focusWidget();
        // Selects the loaded text so that the typing replaces it instead of being added to it.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        // Typed as a person does: the name matches a list entry, which must not
        // turn the Enter into accepting a completion.
        QTest::keyClicks(field, QStringLiteral("COM%1").arg(portNo));
        QTest::keyClick(field, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "one Enter did not close the dialog";
            dialog->reject();
        }
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(device.PortNo(), portNo);
}

TEST(SettingsDialogTest, ListsAPseudoTerminalByItsProgramAndOpensAStableNameTypedIn) {
    // This test holds the master side; the port list test names vc0706-sim.
    TPtyPair pty;
    // The pseudo-terminal has to exist before the dialog opens, because its entry is looked for in
    // the list gathered there.
    const int portNo = 1001 + pty.SlaveIndex();
    QTemporaryDir byId;
    ASSERT_TRUE(byId.isValid());
    const QString stable =
        byId.filePath(QStringLiteral("usb-Maker_Bridge_Adapter_0042-if00-port0"));
    ASSERT_TRUE(QFile::link(pty.SlavePath(), stable));

    TQzCommDevice device;
    QStringList listed;
    // With `openOnOk` true, the link's name must not only pass the dialog's check but also open
    // the device behind it.
    const bool result = RunSettingsDialog(device, true, [&](QDialog* dialog) {
        auto* port = dialog->findChild<QComboBox*>(QStringLiteral("port"));
        for (int i = 0; i < port->count(); ++i) {
            listed << port->itemText(i);
            // The open list shows whole entries.
            EXPECT_GT(port->view()->minimumWidth(),
                      port->fontMetrics().horizontalAdvance(port->itemText(i)));
        }
        QWidget* field = dialog->focusWidget();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, stable);
        QTest::keyClick(field, Qt::Key_Return);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "Enter did not close the dialog";
            dialog->reject();
        }
    });
    // The holder named in the entry is this process, which has the master open. The program name
    // is therefore the test binary's own, and renaming the binary breaks this expectation.
    EXPECT_TRUE(
        listed.contains(QStringLiteral("COM%1  %2  pseudo-terminal of serial_dialog_test (pid %3)")
                            .arg(portNo)
                            .arg(pty.SlavePath())
                            .arg(::getpid())))
        << listed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(result);
    EXPECT_TRUE(device.Active());
    // The link carries no number itself; this one comes from the pseudo-terminal it points to.
    EXPECT_EQ(device.PortNo(), portNo);
}

TEST(SettingsDialogTest, AnEntryIsStoredByNumberAndATypedNameAsTyped) {
    TPtyPair pty;
    const int portNo = 1001 + pty.SlaveIndex();
    const QString com = QStringLiteral("COM%1").arg(portNo);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::link(pty.SlavePath(), dir.filePath(QStringLiteral("cam"))));
    const TCurrentDirectory current(dir.path());
    ASSERT_TRUE(current.Entered());
    struct Case {
        const char* Name;
        QString Typed;     // empty: the pseudo-terminal's entry is picked from the list
        QString PortName;  // the component's name afterwards
    };
    // All four rows lead to the same device and number, and only the stored name differs. With
    // number 1005, the list entry is stored as COM1005 while the typed COM01005 keeps its zero.
    const std::vector<Case> table = {
        {"entry of the list", {}, com},
        {"relative link", "cam", "cam"},
        {"leading zeros", QStringLiteral("COM0%1").arg(portNo),
         QStringLiteral("COM0%1").arg(portNo)},
        {"device path", pty.SlavePath(), pty.SlavePath()},
    };
    for (const Case& c : table) {
        TQzCommDevice device;
        QString entry;
        const bool result = RunSettingsDialog(device, true, [&](QDialog* dialog) {
            auto* port = dialog->findChild<QComboBox*>(QStringLiteral("port"));
            for (int i = 0; i < port->count(); ++i) {
                if (port->itemText(i).startsWith(com + QStringLiteral("  "))) {
                    // Noted in typed rows as well, so each row also checks that the
                    // pseudo-terminal is listed. The first row needs the text again for the
                    // comparison with the reopened dialog.
                    entry = port->itemText(i);
                    // Selecting by index makes this a choice from the list. Setting the same text
                    // through SetField would count as typing.
                    if (c.Typed.isEmpty()) port->setCurrentIndex(i);
                }
            }
            if (!c.Typed.isEmpty()) SetField(dialog, QStringLiteral("port"), c.Typed);
            Button(dialog, QDialogButtonBox::Ok)->click();
            if (dialog->isVisible()) {
                ADD_FAILURE() << c.Name << ": OK did not close the dialog";
                dialog->reject();
            }
        });
        EXPECT_TRUE(result) << c.Name;
        EXPECT_FALSE(entry.isEmpty()) << c.Name << ": the pseudo-terminal is not listed";
        EXPECT_TRUE(device.Active()) << c.Name;
        EXPECT_EQ(device.PortNo(), portNo) << c.Name;
        // The number alone cannot tell the rows apart; this is the check that separates a picked
        // entry from a typed name.
        EXPECT_EQ(device.PortName(), c.PortName) << c.Name;

        // Shown again as it was chosen: the entry, or the name as typed.
        TQzCommSettingsDialog again;
        again.LoadFrom(device);
        EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("port"))->currentText(),
                  c.Typed.isEmpty() ? entry : c.Typed)
            << c.Name;
    }
}

TEST(SettingsDialogTest, ALinkTypedInLeadsWhereItPointsAtEachOpening) {
    // As a by-id link follows an adapter plugged in again under another name.
    TPtyPair first;
    // Both pseudo-terminals are held at once, so their paths and numbers are sure to differ.
    TPtyPair second;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("cam"));
    ASSERT_TRUE(QFile::link(first.SlavePath(), link));
    const TCurrentDirectory current(dir.path());
    ASSERT_TRUE(current.Entered());

    TQzCommDevice device;
    EXPECT_TRUE(RunSettingsDialog(device, true, [&](QDialog* dialog) {
        SetField(dialog, QStringLiteral("port"), QStringLiteral("cam"));
        Button(dialog, QDialogButtonBox::Ok)->click();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "OK did not close the dialog";
            dialog->reject();
        }
    }));
    ASSERT_TRUE(device.Active());
    EXPECT_EQ(device.PortNo(), 1001 + first.SlaveIndex());

    device.SetActive(false);
    // QFile::link does not replace an existing file, so the old link has to go first. The port is
    // closed at this point, and no open device is affected by the change.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(second.SlavePath(), link));
    // No name is set again, so the device has only the kept "cam" to go by. Had the first opening
    // stored the resolved path or number instead, this would open `first` again.
    device.SetActive(true);
    ASSERT_TRUE(device.Active());
    EXPECT_EQ(device.PortNo(), 1001 + second.SlaveIndex());
    const QByteArray hello = "hello";
    // Bytes reaching the second master show which line is really open, beyond the number the
    // device reports.
    EXPECT_EQ(device.Write(reinterpret_cast<const uint8_t*>(hello.constData()), 5), 5);
    EXPECT_EQ(second.Receive(5), hello);
    // Waits out the full 300 ms when nothing comes, giving stray bytes time to show up on the old
    // line.
    EXPECT_EQ(first.Receive(1, 300), QByteArray());
}
