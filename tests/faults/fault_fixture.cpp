/*
 * Runs the main window against a simulated camera and holds the checks that follow a fault.
 * StartRig builds the rig, opens the port and attaches a capture checker; a test then causes its
 * fault and calls ExpectRecovered or single checks. Form, Sim and Captures need StartRig to have
 * run. Sim changes its target once a hung-up camera has been replaced, so it is asked anew each
 * time and its result should not be kept across a reopening.
 */
#include "tests/faults/fault_fixture.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "serial/port_list.h"
#include "serial/qz_comm_device.h"
#include "tests/faults/process_meter.h"
#include "tests/support/wait.h"
#include "ui/image_paths.h"
#include "ui/main_window.h"
#include "ui/monitor_window.h"

namespace faulttest {

const QString PortNotOpenBox = QStringLiteral("串口未打开");

bool IsPortLostBox(const QString& text) {
    return text.startsWith(QStringLiteral("QzCommDevice: ")) &&
           text.endsWith(
               QStringLiteral(": the device went away (unplugged, or its far end closed)"));
}

void TFaultTest::SetUp() {
    ASSERT_TRUE(startDir_.Enter());
    // The window writes its image to this global path; if it differed, the checker would read
    // another file.
    ASSERT_EQ(::ImageFilePath, ImagePath());
}

void TFaultTest::TearDown() {
    // The checker lets go of the memo before the rig destroys it, and the replacement camera goes
    // last because the rig's port may still be connected to it.
    checker_.reset();
    rig_.reset();
    replacement_.reset();
}

void TFaultTest::StartRig(sim::TSimOptions options) {
    // Copied before the move below, since a replacement camera is built from the same options.
    options_ = options;
    rig_ = std::make_unique<testsupport::TCameraRig>(std::move(options));
    ASSERT_TRUE(rig_->OpenPort());
    Sim().ClearFrames();
    checker_ = std::make_unique<TCaptureChecker>(
        Form().Memo2, [this] { return Sim().FrameBuffer(); }, ImagePath());
}

TForm1& TFaultTest::Form() { return rig_->Form1(); }

// The rig keeps its own camera even after a hang-up; the replacement just takes precedence.
sim::TSimCamera& TFaultTest::Sim() { return replacement_ ? *replacement_ : rig_->Sim(); }

QString TFaultTest::ImagePath() const { return startDir_.ImagePath(); }

bool TFaultTest::ImageFileExists() const { return startDir_.ImageFileExists(); }

std::unique_ptr<TFaultScript> TFaultTest::NewScript() {
    return std::make_unique<TFaultScript>(ScriptLimitMs, [this] {
        Form().BitBtn7->setText(ContinuousIdle);
        Form().BitBtn5->setText(MotionIdle);
    });
}

int TFaultTest::FramesSent(const QString& frameHex) {
    return static_cast<int>(rig_->FramesHex().count(frameHex));
}

bool TFaultTest::MotionSwitchedOn() {
    const QStringList log = rig_->Memo1Lines();
    const qsizetype sent = log.indexOf(QStringLiteral("SEND CMD: 56 00 37 01 01"));
    // The reply line is logged when the wait ends, even for no bytes, so a line after the command
    // shows that the exchange is over. With the command at index 4, the log needs at least 6
    // lines.
    return sent >= 0 && sent + 1 < log.size();
}

QStringList TFaultTest::ResultLines() { return rig_->Memo2Lines(); }

bool TFaultTest::MonitorShown() { return rig_->Form2().isVisible(); }

void TFaultTest::ExpectClickTakesEffect() {
    // Hidden first, so that a monitor left open earlier cannot pass for the effect of this click.
    rig_->Form2().hide();
    Form().BitBtn6->click();
    EXPECT_TRUE(MonitorShown()) << "the monitor button had no effect";
    rig_->Form2().hide();
}

void TFaultTest::ExpectQuiet(const char* when) {
    // Measured over one second: the limit of 30 % stands for 300 ms of processor time.
    const double percent = CpuPercentWhilePumping(1000);
    std::printf("[ cpu      ] %s: %.1f %% of one core\n", when, percent);
    EXPECT_LT(percent, QuietCpuLimitPercent) << when;
}

void TFaultTest::ExpectCompletedCapturesExact() {
    // The last capture has no successor to trigger its comparison, so it is made here.
    Captures().Finish();
    EXPECT_TRUE(Captures().Mismatches().isEmpty())
        << Captures().Mismatches().join(QLatin1Char('\n')).toStdString();
    std::printf("[ captures ] started %d, completed %d (compared %d), abandoned %d\n",
                Captures().Started(), Captures().Completed(), Captures().Compared(),
                Captures().Abandoned());
}

void TFaultTest::ExpectOnlyPortClosedBoxes() {
    for (const TSeenBox& box : Rig().Modals().Boxes()) {
        EXPECT_TRUE(box.Text == PortNotOpenBox || IsPortLostBox(box.Text))
            << box.Text.toStdString() << ", box titled " << box.Title.toStdString();
    }
}

void TFaultTest::ExpectWorksAfterReopen() {
    // The caption tells the state the toggle shows; a click while it says open closes the port.
    // The asserts below then require caption and device to agree.
    if (Form().BitBtn1->text() == Captions::PortOpen) Form().BitBtn1->click();
    ASSERT_EQ(Form().BitBtn1->text(), Captions::PortClosed);
    ASSERT_FALSE(Form().QzComm1->Active());

    if (Sim().HungUp()) {
        // The camera closed its end: plug in another one.
        replacement_.reset();
        replacement_ = std::make_unique<sim::TSimCamera>(options_);
        ASSERT_NO_THROW(replacement_->Start());
    }
    // From here Sim is the replacement, if one was made. Faults left over would otherwise disturb
    // the checks below.
    Sim().ClearFaults();
    Sim().ClearFrames();
    Form().QzComm1->SetPortNo(PortNoForDevice(QString::fromStdString(Sim().SlavePath())));
    Rig().Modals().SetDialogAnswer(TModalWatcher::DialogAnswer::Cancel);
    Form().BitBtn1->click();
    ASSERT_TRUE(Form().QzComm1->Active()) << "the port did not open again";
    ASSERT_EQ(Form().BitBtn1->text(), Captions::PortOpen);

    Form().BitBtn2->click();
    const QStringList results = Rig().Memo2Lines();
    ASSERT_FALSE(results.isEmpty());
    EXPECT_EQ(results.last(), QStringLiteral("通讯检验：成功"))
        << Rig().Memo1Lines().join(QLatin1Char('\n')).toStdString();

    // At 2048 bytes a chunk, 5000 bytes make two whole chunks and a last one of 904, so both sizes
    // are exercised.
    const std::vector<uint8_t> frame = DistinctBytes(5000, 77);
    Sim().SetFrameBuffer(frame);
    Form().BitBtn9->click();
    Captures().Finish();
    // Read directly as well, because the checker alone would not notice a click that started no
    // capture.
    const std::vector<uint8_t> file = FileBytes(ImagePath());
    EXPECT_TRUE(file == frame) << "snapshot after reopening: "
                               << DescribeDifference(file, frame).toStdString();
}

// Reopening comes last since it clears the faults, may change the camera and adds a capture of its
// own.
void TFaultTest::ExpectRecovered() {
    {
        SCOPED_TRACE("responsive");
        ExpectClickTakesEffect();
    }
    ExpectQuiet("after the fault");
    ExpectCompletedCapturesExact();
    ExpectOnlyPortClosedBoxes();
    {
        SCOPED_TRACE("after closing and opening the port");
        ExpectWorksAfterReopen();
    }
}

}  // namespace faulttest
