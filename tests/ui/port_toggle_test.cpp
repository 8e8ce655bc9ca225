// The port toggle BitBtn1 against the simulated camera: the dialog, the
// forced package settings, captions, status texts, buttons and Timer1.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <ostream>

#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "tests/support/camera_rig.h"
#include "tests/support/named_case.h"
#include "tests/support/wait.h"
#include "ui/captions.h"
#include "ui/main_window.h"
#include "ui/receive_timer.h"

namespace {

using testsupport::PrintTo;

using testsupport::TCameraRig;

// Clicks BitBtn1 to open and close the port and checks captions, status text, buttons and timer
// after each outcome: opened, closed, or refused because the port does not exist. An opening click
// brings up a modal dialog, which the rig's watcher answers and counts; a closing click shows
// none. The watcher also records the texts of message boxes, which is how the tests read error
// messages. Each test has a rig of its own, so these counts never carry over from another test.
const QString& Closed = Captions::PortClosed;
const QString& Open = Captions::PortOpen;

using testsupport::CommandButtonsDisabled;
using testsupport::CommandButtonsEnabled;

class PortToggleTest : public ::testing::TestWithParam<TModalWatcher::DialogAnswer> {
  protected:
    TCameraRig rig_;
};

// Runs once per dialog answer with identical expectations: the port opens after Cancel just as
// after Ok.
TEST_P(PortToggleTest, OpensWhicheverWayTheDialogIsLeft) {
    TForm1& form = rig_.Form1();
    // Translates the simulator's device path into the number the component works with. The ASSERT
    // below stops the test when no positive number belongs to that path.
    const int portNo = PortNoForDevice(QString::fromStdString(rig_.Sim().SlavePath()));
    ASSERT_GT(portNo, 0);
    form.QzComm1->SetPortNo(portNo);
    // Has to be set before the click, which does not return until the dialog has been answered.
    rig_.Modals().SetDialogAnswer(GetParam());
    form.BitBtn1->click();

    EXPECT_EQ(rig_.Modals().DialogCount(), 1);
    EXPECT_TRUE(rig_.Modals().Boxes().isEmpty());
    EXPECT_TRUE(form.QzComm1->fGetActive());
    EXPECT_EQ(form.BitBtn1->text(), Open);
    // With port number 7 the expected text would be 控制端口:COM7: 115200.
    EXPECT_EQ(form.StatusText(), QStringLiteral("控制端口:COM%1: 115200").arg(portNo));
    EXPECT_TRUE(CommandButtonsEnabled(form));
    EXPECT_TRUE(form.Timer1->Enabled());
    // The package settings forced before the opening.
    EXPECT_TRUE(form.QzComm1->UsePackage());
    EXPECT_EQ(form.QzComm1->PackageSize(), 4096);
    EXPECT_EQ(form.QzComm1->PackageType(), cptFrameTimeout);
    EXPECT_EQ(form.QzComm1->HwOutSize(), 16);
    EXPECT_EQ(form.QzComm1->HwInSize(), 16);
    EXPECT_EQ(form.QzComm1->QueueSize(), 16);
    EXPECT_EQ(form.QzComm1->PackageInterval(), 20);
}

INSTANTIATE_TEST_SUITE_P(Dialog, PortToggleTest,
                         ::testing::Values(TModalWatcher::DialogAnswer::Cancel,
                                           TModalWatcher::DialogAnswer::Ok),
                         [](const auto& info) {
                             return info.param == TModalWatcher::DialogAnswer::Ok ? "Ok" : "Cancel";
                         });

TEST(PortCloseTest, ClosingKeepsTheButtonsAndStopsTheTimer) {
    TCameraRig rig;
    ASSERT_TRUE(rig.OpenPort());
    TForm1& form = rig.Form1();
    form.BitBtn1->click();

    EXPECT_EQ(rig.Modals().DialogCount(), 1);  // no dialog for the closing
    EXPECT_FALSE(form.QzComm1->Active());
    EXPECT_EQ(form.BitBtn1->text(), Closed);
    EXPECT_EQ(form.StatusText(), QStringLiteral("控制端口:串口关闭1"));
    EXPECT_FALSE(form.Timer1->Enabled());
    // The buttons staying enabled is what makes the check below possible, because click() does
    // nothing on a disabled button.
    EXPECT_TRUE(CommandButtonsEnabled(form));
    EXPECT_TRUE(rig.Modals().Boxes().isEmpty());

    // A check now fails at the closed port.
    form.BitBtn2->click();
    EXPECT_EQ(rig.Modals().Texts(), QStringList{QStringLiteral("串口未打开")});
    EXPECT_EQ(rig.Memo2Lines(), QStringList{QStringLiteral("通讯检验：失败")});
    // The frame is logged although the port is closed, and the missing reply is logged as zero
    // bytes.
    EXPECT_EQ(rig.Memo1Lines(), (QStringList{QStringLiteral("SEND CMD: 56 00 11 00"),
                                             QStringLiteral("UART RECEIVE[0 Bytes]: ")}));
    EXPECT_TRUE(CommandButtonsEnabled(form));
}

TEST(PortCloseTest, TheOpeningCanBeRepeatedAfterAClosing) {
    TCameraRig rig;
    ASSERT_TRUE(rig.OpenPort());
    rig.Form1().BitBtn1->click();
    ASSERT_TRUE(rig.OpenPort());
    // One dialog for each OpenPort; the closing click between them adds none.
    EXPECT_EQ(rig.Modals().DialogCount(), 2);
    EXPECT_TRUE(rig.Form1().Timer1->Enabled());
    // A successful check shows that the reopened port really carries data, beyond what the
    // captions say.
    rig.Form1().BitBtn2->click();
    EXPECT_EQ(rig.Memo2Lines(), QStringList{QStringLiteral("通讯检验：成功")});
}

// A port number no device has: what the component says about it.
int MissingPortNo() { return 4999; }

// Tries the opening on a separate device and returns the exception's text, or an empty string when
// the opening succeeds. The test thus compares the window's message with the component's own
// wording instead of a fixed copy.
QString OpeningFailure(int portNo) {
    TQzCommDevice probe;
    probe.SetPortNo(portNo);
    try {
        probe.SetActive(true);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

struct FailedOpeningCase {
    const char* Name;
    // Selects the state before the failure: false is a fresh window with its command buttons
    // disabled, true is a window opened and closed once, whose buttons stayed enabled.
    bool OpenedBefore;
};

class FailedOpeningTest : public ::testing::TestWithParam<FailedOpeningCase> {};

TEST_P(FailedOpeningTest, AMissingPortShowsTheComponentsMessageAndChangesNothing) {
    // The test rests on this number having no device, so it checks that before relying on the
    // failure.
    ASSERT_TRUE(DeviceForPortNo(MissingPortNo()).isEmpty());
    const QString why = OpeningFailure(MissingPortNo());
    ASSERT_FALSE(why.isEmpty());

    TCameraRig rig;
    TForm1& form = rig.Form1();
    if (GetParam().OpenedBefore) {
        ASSERT_TRUE(rig.OpenPort());
        form.BitBtn1->click();
    }
    // Status and timer are compared with their own earlier values, so the same expectations serve
    // both starting states.
    const QString statusBefore = form.StatusText();
    const bool timerBefore = form.Timer1->Enabled();
    // Drops the dialog that OpenPort counted. Without this the AfterAClosing case would see two
    // dialogs where one is expected.
    rig.Modals().Clear();

    form.QzComm1->SetPortNo(MissingPortNo());
    form.BitBtn1->click();

    EXPECT_EQ(rig.Modals().DialogCount(), 1);
    // The window puts the prefix "QzCommDevice: " before the exception's text.
    EXPECT_EQ(rig.Modals().Texts(), QStringList{QStringLiteral("QzCommDevice: ") + why});
    EXPECT_FALSE(form.QzComm1->Active());
    EXPECT_EQ(form.BitBtn1->text(), Closed);
    EXPECT_EQ(form.StatusText(), statusBefore);
    EXPECT_EQ(form.Timer1->Enabled(), timerBefore);
    if (GetParam().OpenedBefore) {
        EXPECT_TRUE(CommandButtonsEnabled(form));
    } else {
        EXPECT_TRUE(CommandButtonsDisabled(form));
    }

    // A further click shows the dialog again.
    form.BitBtn1->click();
    // The dialog coming up again shows that the failed attempt left the toggle closed, so the next
    // click opens instead of closing.
    EXPECT_EQ(rig.Modals().DialogCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(States, FailedOpeningTest,
                         ::testing::Values(FailedOpeningCase{"AtStart", false},
                                           FailedOpeningCase{"AfterAClosing", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
