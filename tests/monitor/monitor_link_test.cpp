// The monitor window with the real main window, serial component and receive
// poll, against the simulated camera on a pseudo-terminal.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "camera/receive_link.h"
#include "serial/qz_comm_device.h"
#include "tests/support/camera_rig.h"
#include "tests/support/memo_lines.h"
#include "tests/support/wait.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace {

using testsupport::Lines;
using testsupport::WaitFor;

// The command asking for the firmware version, and the camera's answer.
const QString VersionCommand = QStringLiteral("56 00 11 00");
const QString VersionAnswer = QStringLiteral("76 00 11 00 0B 56 43 30 37 30 33 20 31 2E 30 30");

class MonitorLink : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.OpenPort());
        rig_.Form1().BitBtn6->click();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2()));
        rig_.Sim().ClearFrames();
    }

    TForm2& Form2() { return rig_.Form2(); }
    QStringList MonitorLines() { return Lines(Form2().Memo1); }

    void Send(const QString& line) {
        Form2().Edit1->setText(line);
        QTest::mouseClick(Form2().BitBtn1, Qt::LeftButton);
    }

    // Sends the version command and waits for its answer line, which is then
    // expected to be the display's only line and the sim's only frame: so
    // nothing before it was sent or shown.
    void ExpectOnlyTheVersionExchangeAfter() {
        Send(VersionCommand);
        ASSERT_TRUE(WaitFor([&] { return !MonitorLines().isEmpty(); }));
        EXPECT_EQ(rig_.FramesHex(), QStringList{VersionCommand});
        EXPECT_TRUE(rig_.Sim().Discarded().empty());
        EXPECT_EQ(MonitorLines(), QStringList{VersionAnswer});
    }

    testsupport::TCameraRig rig_;
};

class MonitorLinkLines : public MonitorLink, public testing::WithParamInterface<const char*> {};

TEST_P(MonitorLinkLines, CommandGoesOutAsOnePackageAndItsAnswerBecomesOneLine) {
    const QString line = QString::fromLatin1(GetParam());
    const QStringList commandLog = rig_.Memo1Lines();
    const int32_t receivedBefore = rig_.Form1().Link().ReceivedCount();

    Send(line);

    ASSERT_TRUE(WaitFor([&] { return !MonitorLines().isEmpty(); }));
    testsupport::Pump(300);  // room for a second line or frame, which must not come
    EXPECT_EQ(rig_.FramesHex(), QStringList{VersionCommand});
    EXPECT_TRUE(rig_.Sim().Discarded().empty());
    EXPECT_EQ(MonitorLines(), QStringList{VersionAnswer});
    EXPECT_EQ(rig_.Form1().Link().ReceivedCount() - receivedBefore, 16);
    EXPECT_EQ(Form2().Edit1->text(), line);
    EXPECT_EQ(rig_.Memo1Lines(), commandLog);  // nothing logged in the main window
}

INSTANTIATE_TEST_SUITE_P(Lines, MonitorLinkLines,
                         testing::Values("56 00 11 00", "  56   00 11 00 ", "\t56 0X0 0x11 -0\r"));

class MonitorLinkEmptyLines : public MonitorLink,
                              public testing::WithParamInterface<const char*> {};

TEST_P(MonitorLinkEmptyLines, LineWithoutTokensSendsAndShowsNothing) {
    Send(QString::fromLatin1(GetParam()));
    ExpectOnlyTheVersionExchangeAfter();
}

INSTANTIATE_TEST_SUITE_P(Lines, MonitorLinkEmptyLines, testing::Values("", "    ", " \t \r\n "));

TEST_F(MonitorLink, ClosedPortSendsNothingAndShowsNothing) {
    rig_.Form1().BitBtn1->click();  // closes the port
    ASSERT_FALSE(rig_.Form1().QzComm1->fGetActive());

    Send(VersionCommand);
    testsupport::Pump(300);
    EXPECT_TRUE(rig_.Modals().Boxes().isEmpty()) << rig_.Modals().Texts().join(u'|').toStdString();
    EXPECT_EQ(Form2().Edit1->text(), VersionCommand);
    EXPECT_TRUE(MonitorLines().isEmpty());

    // Nothing was kept back for later either: after reopening, the next send
    // is the first thing the camera hears.
    ASSERT_TRUE(rig_.OpenPort());
    ExpectOnlyTheVersionExchangeAfter();
    EXPECT_TRUE(rig_.Modals().Boxes().isEmpty());
}

TEST_F(MonitorLink, HiddenWindowGetsNoLinesAndShowsItsOwnAgainUntilCleared) {
    Send(VersionCommand);
    ASSERT_TRUE(WaitFor([&] { return !MonitorLines().isEmpty(); }));

    Form2().windowHandle()->close();  // the close box
    ASSERT_TRUE(WaitFor([&] { return !Form2().isVisible(); }));

    // The main window's communication check gets its answer while the
    // monitor is hidden: the accumulator has it, the display does not.
    rig_.Form1().BitBtn2->click();
    EXPECT_EQ(rig_.Memo2Lines().value(rig_.Memo2Lines().size() - 1),
              QStringLiteral("通讯检验：成功"));
    EXPECT_EQ(rig_.Form1().Link().ReceivedCount(), 16);

    rig_.Form1().BitBtn6->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form2()));
    EXPECT_EQ(MonitorLines(), QStringList{VersionAnswer});
    EXPECT_EQ(Form2().Edit1->text(), VersionCommand);

    QTest::mouseClick(Form2().BitBtn2, Qt::LeftButton);  // "清空"
    EXPECT_TRUE(MonitorLines().isEmpty());

    // Visible again, the next answer is shown.
    rig_.Form1().BitBtn2->click();
    ASSERT_TRUE(WaitFor([&] { return !MonitorLines().isEmpty(); }));
    EXPECT_EQ(MonitorLines(), QStringList{VersionAnswer});
}

// Lines longer than a package, than the 8192-byte output queue and than
// QLineEdit's default limit of 32767 characters.
class MonitorLinkLongLines : public MonitorLink, public testing::WithParamInterface<int> {};

TEST_P(MonitorLinkLongLines, ArriveWholeAndInOrder) {
    // Commands of four and five bytes in turn, so that frames straddle the
    // package boundaries: 9 tokens and 27 characters a pair.
    const int pairs = GetParam();
    const QString frameLength = QStringLiteral("56 00 34 01 00");
    QStringList tokens;
    QStringList expected;
    for (int pair = 0; pair < pairs; ++pair) {
        tokens << VersionCommand << frameLength;
        expected << VersionCommand << frameLength;
    }
    const QString line = tokens.join(QLatin1Char(' '));

    Send(line);

    EXPECT_EQ(Form2().Edit1->text(), line) << "the line field cut the line";
    EXPECT_TRUE(
        WaitFor([&] { return rig_.Sim().Frames().size() >= size_t(expected.size()); }, 60000))
        << rig_.Sim().Frames().size();
    const QStringList frames = rig_.FramesHex();
    ASSERT_EQ(frames.size(), expected.size());
    for (qsizetype i = 0; i < frames.size(); ++i)
        ASSERT_EQ(frames[i], expected[i]) << "frame " << i;
    EXPECT_TRUE(rig_.Sim().Discarded().empty());
    EXPECT_TRUE(rig_.Modals().Boxes().isEmpty()) << rig_.Modals().Texts().join(u'|').toStdString();
}

// 5004, 9000 and 11700 tokens (35100 characters).
INSTANTIATE_TEST_SUITE_P(Lines, MonitorLinkLongLines, testing::Values(556, 1000, 1300));

// The port closed by a click handled while the send waits for room: the line
// is cut, and the user is told so.
TEST_F(MonitorLink, ALineThePortStopsTakingIsReportedAsCut) {
    QStringList tokens;
    for (int i = 0; i < 20000; ++i) tokens << QStringLiteral("AA");
    // The first dispatch comes when the output queue is full, in the send's wait.
    QTimer::singleShot(0, [this] { rig_.Form1().BitBtn1->click(); });

    Send(tokens.join(QLatin1Char(' ')));

    ASSERT_FALSE(rig_.Form1().QzComm1->fGetActive());
    ASSERT_EQ(rig_.Modals().Texts().size(), 1);
    static const QRegularExpression Cut(
        QStringLiteral("^the line was cut after (\\d+) bytes: the port took no more$"));
    const QRegularExpressionMatch match = Cut.match(rig_.Modals().Texts().front());
    ASSERT_TRUE(match.hasMatch()) << rig_.Modals().Texts().front().toStdString();
    const int sent = match.captured(1).toInt();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 20000);
}

}  // namespace
