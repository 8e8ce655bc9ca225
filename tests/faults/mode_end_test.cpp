// The two modes end by themselves when the camera goes away under them
// (vc0706-sim, a program of its own, is killed) and continuous capture when
// the image file cannot be created: each after one box, never a box a pass;
// a camera gone leaves the port closed and the command buttons off.
// A close request while a mode runs stops it and closes the window.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#include "tests/support/common/sim_program.h"
#include "tests/support/memo_lines.h"
#include "tests/support/named_case.h"
#include "tests/support/start_directory.h"
#include "tests/support/tool_windows.h"
#include "ui/captions.h"
#include "ui/main_window.h"

namespace faulttest {
namespace {

using testsupport::PrintTo;

// Generous: the mode ends about a second after the fault.
constexpr qint64 EndLimitMs = 20000;
constexpr int WatchdogMs = 90000;

class ModeEndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(startDir_.Enter());
        ASSERT_TRUE(sim_.Start({})) << sim_.Output().toStdString();
        ASSERT_TRUE(windows_.OpenPort(sim_.Device()));
        windows_.Modals().Clear();
        // Should a mode not end, its loop is ended so that the test can fail.
        watchdog_.setSingleShot(true);
        QObject::connect(&watchdog_, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the mode did not end";
            Form().BitBtn7->setText(Captions::ContinuousIdle);
            Form().BitBtn5->setText(Captions::MotionIdle);
        });
        watchdog_.start(WatchdogMs);
    }

    TForm1& Form() { return windows_.Form1(); }

    // Runs the fault once the line appears in the box, and times the rest of the mode.
    void AtLine(QPlainTextEdit* memo, const QString& prefix, std::function<void()> fault) {
        testsupport::WhenLineAppears(memo, prefix, [this, fault] {
            fault();
            sinceFault_.start();
        });
    }

    // boxText empty: the box of a lost port, after which the port is closed
    // and the command buttons stay off; else that box, and the buttons back.
    void ExpectEndedWithOneBox(const QString& boxText = {}) {
        ASSERT_TRUE(sinceFault_.isValid()) << "the fault was never made";
        std::printf("[ ended    ] %lld ms after the fault\n",
                    static_cast<long long>(sinceFault_.elapsed()));
        EXPECT_LT(sinceFault_.elapsed(), EndLimitMs);
        const QStringList boxes = windows_.Modals().Texts();
        const bool lost = boxText.isEmpty();
        if (lost) {
            ASSERT_EQ(boxes.size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("QzCommDevice: ")) &&
                        boxes[0].contains(sim_.Device()))
                << boxes[0].toStdString();
            EXPECT_EQ(Form().BitBtn1->text(), Captions::PortClosed);
        } else {
            EXPECT_EQ(boxes, QStringList{boxText});
        }
        EXPECT_EQ(Form().BitBtn7->text(), Captions::ContinuousIdle);
        EXPECT_EQ(Form().BitBtn5->text(), Captions::MotionIdle);
        const bool on = Form().BitBtn9->isEnabled() && Form().BitBtn7->isEnabled() &&
                        Form().BitBtn2->isEnabled();
        EXPECT_EQ(on, !lost) << "the command buttons are " << (on ? "on" : "off");
    }

    testsupport::TStartDirectory startDir_;
    testsupport::TSimProgram sim_;
    testsupport::TToolWindows windows_;
    QTimer watchdog_;
    QElapsedTimer sinceFault_;
};

TEST_F(ModeEndTest, ContinuousCaptureEndsWhenTheCameraIsKilled) {
    AtLine(Form().Memo2, QStringLiteral("read 2048"), [this] { sim_.Kill(); });
    Form().BitBtn7->click();
    ExpectEndedWithOneBox();
}

TEST_F(ModeEndTest, MotionDetectionEndsWhenTheCameraIsKilled) {
    AtLine(Form().Memo1, QStringLiteral("UART RECEIVE"), [this] {
        // The switch-on exchange is under way.
        QTimer::singleShot(300, [this] { sim_.Kill(); });
    });
    Form().BitBtn5->click();
    ExpectEndedWithOneBox();
}

TEST_F(ModeEndTest, ContinuousCaptureEndsWhenTheImageFileCannotBeCreated) {
    // A directory in the file's place stops anyone, root too.
    ASSERT_TRUE(QDir().mkdir(startDir_.ImagePath()));
    sinceFault_.start();
    Form().BitBtn7->click();
    ExpectEndedWithOneBox(QStringLiteral("建立临时文件失败!"));
}

struct TCloseCase {
    const char* Name;
    QPushButton* TForm1::*Mode;
    QString RunningLine;  // Memo1 holds it once the mode is well under way
};

class CloseDuringModeTest : public ModeEndTest, public ::testing::WithParamInterface<TCloseCase> {};

TEST_P(CloseDuringModeTest, StopsTheModeAndClosesTheWindow) {
    const TCloseCase& c = GetParam();
    Form().show();
    AtLine(Form().Memo1, c.RunningLine, [this] { Form().close(); });
    (Form().*c.Mode)->click();
    ASSERT_TRUE(sinceFault_.isValid());
    EXPECT_LT(sinceFault_.elapsed(), EndLimitMs);
    EXPECT_EQ(Form().BitBtn7->text(), Captions::ContinuousIdle);
    EXPECT_EQ(Form().BitBtn5->text(), Captions::MotionIdle);
    EXPECT_FALSE(Form().isVisible()) << "the window closes once the mode has returned";
    EXPECT_TRUE(windows_.Modals().Boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, CloseDuringModeTest,
    ::testing::Values(TCloseCase{"ContinuousCapture", &TForm1::BitBtn7,
                                 QStringLiteral("SEND CMD: 56 00 32 0C 00 0A 00 00 08 00")},
                      TCloseCase{"MotionDetection", &TForm1::BitBtn5,
                                 QStringLiteral("SEND CMD: 56 00 37 01 01")}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace faulttest
