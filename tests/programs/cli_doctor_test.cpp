// vc0706-cli doctor: what it concludes from what a port gives back, and the
// command end to end against vc0706-sim as a program set up the ways a real
// module goes wrong (its rate, its serial number, a broken RX wire), against a
// pseudo-terminal nobody answers on, and with the camera switched off and on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonObject>
#include <QProcess>
#include <atomic>
#include <thread>

#include "cli/boot_text.h"
#include "cli/doctor_verdict.h"
#include "tests/programs/cli_process.h"
#include "tests/support/common/sim_program.h"
#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// ---- the boot text ----------------------------------------------------------

TEST(BootText, FoundWithItsVersionAndVideoLines) {
    // The bytes hold the version line, two lines with no field checked here, the line count and
    // the closing line. The 525 comes back as a number in VideoLines, and "Init end" is what sets
    // Ended.
    const auto ntsc = FindBootText(QByteArrayLiteral(
        "VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n525\r\nInit end\r\n"));
    ASSERT_TRUE(ntsc);
    EXPECT_EQ(ntsc->Version, QStringLiteral("VC0703 1.00"));
    EXPECT_EQ(ntsc->VideoLines, 525);
    EXPECT_TRUE(ntsc->Ended);
    // No version line here: the text is still recognised from its line count and end, although
    // bytes that are not text come first, as happens when listening begins in the middle of a
    // transmission. The escape \xF8 stops before the g because g is not a hexadecimal digit.
    const auto pal = FindBootText(QByteArrayLiteral("\x01\xF8garbage\r\n625\r\nInit end\r\n"));
    ASSERT_TRUE(pal);
    EXPECT_EQ(pal->VideoLines, 625);
    // The description leaves out the version when none was heard, so it begins with the line
    // count.
    EXPECT_EQ(BootTextDescription(*pal), QStringLiteral("625 lines (PAL video out), Init end"));
    // Cut before its end: still the camera's, but not ready yet.
    const auto cut = FindBootText(QByteArrayLiteral("VC0706 1.00\r\nCtrl in"));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(cut->Ended);
}

TEST(BootText, NotFoundInOtherBytes) {
    // None of these may pass for a boot text: nothing at all, plain noise, a line count standing
    // alone, another device's login prompt, and words that merely resemble the camera's.
    // QByteArrayLiteral takes the length from the literal, so the noise keeps its zero bytes.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArrayLiteral("\x00\xF8\x80\x00"), QByteArrayLiteral("525\r\n"),
          QByteArrayLiteral("login: "), QByteArrayLiteral("v 1.00 Init")})
        EXPECT_FALSE(FindBootText(bytes)) << bytes.toHex(' ').toStdString();
}

// ---- the verdict --------------------------------------------------------------

TRateProbe Probe(int baud, TRateAnswer answer, const QByteArray& heard = {}) {
    TRateProbe probe;
    probe.Baud = baud;
    probe.Answer = answer;
    probe.Heard = heard;
    return probe;
}

// One row of evidence and the verdict it must lead to. Says is only a part of the expected text,
// so wording around it can change without touching the row.
struct VerdictCase {
    const char* Name;
    TDoctorEvidence Evidence;
    // Handed to the judge apart from the evidence: without listening, a silent port gets the
    // advice to try --listen; after listening in vain, it gets the wires to check.
    bool Listened;
    TDoctorVerdictKind Kind;
    const char* Says;
};

// OpenError and Found keep their defaults, which stand for a port that opened and a camera that
// was not found. Rows that need either set it afterwards.
TDoctorEvidence Evidence(QList<TRateProbe> probes, QList<TListenResult> listens = {}) {
    TDoctorEvidence evidence;
    evidence.Probes = std::move(probes);
    evidence.Listens = std::move(listens);
    return evidence;
}

const QByteArray Boot = QByteArrayLiteral("VC0703 1.00\r\n525\r\nInit end\r\n");

class DoctorVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(DoctorVerdict, NamesTheLikeliestFault) {
    const VerdictCase& c = GetParam();
    const TDoctorVerdict verdict = JudgeDoctorEvidence(c.Evidence, c.Listened);
    // The kinds are compared through their keys, the same words the JSON output carries for a
    // verdict.
    EXPECT_EQ(VerdictKey(verdict.Kind), VerdictKey(c.Kind));
    EXPECT_TRUE(verdict.Text.contains(QLatin1String(c.Says))) << verdict.Text.toStdString();
}

// A lambda called on the spot, since the constant needs one more field after Evidence() has built
// it. The silent probe at 115200 stays in, so the row also shows that a camera found at 38400
// outweighs silence at another rate.
const TDoctorEvidence FoundAtId5 = [] {
    TDoctorEvidence e = Evidence({Probe(115200, TRateAnswer::Silent)});
    e.Found = TFoundCamera{38400, 5, QStringLiteral("VC0703 1.00")};
    return e;
}();
// Nothing was probed because the port never opened; the error alone must decide the verdict.
const TDoctorEvidence NotOpened = [] {
    TDoctorEvidence e;
    e.OpenError = QStringLiteral("cannot open COM0: the port does not exist");
    return e;
}();
// Three bytes with a zero in the middle. Built from a plain char pointer, the array would end at
// that zero and hold one byte.
const QByteArray Noise = QByteArrayLiteral("\xF8\x00\x80");

// The rows also fix which evidence wins. In BootButNoReply noise came at 115200 and a boot text at
// 38400, and the boot text decides. In GarbledWhileListening the probe was silent, yet noise heard
// at 9600 is enough for Garbled. A garbled verdict lists only the rates where bytes came, so 38400
// is missing between 115200 and 57600.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorVerdict,
    testing::Values(
        VerdictCase{"Found", FoundAtId5, false, TDoctorVerdictKind::Found,
                    "found: VC0703 1.00 at 38400 baud, serial number 5: vc0706-cli finds this "
                    "rate by itself; in the window pick 38400 in the port dialog; give vc0706-cli "
                    "--id 5"},
        VerdictCase{"NotOpened", NotOpened, false, TDoctorVerdictKind::NotOpened,
                    "cannot open: cannot open COM0"},
        VerdictCase{"RepliedWrongly",
                    Evidence({Probe(115200, TRateAnswer::Replied, "\x76\x00\x11\x01\x00")}), false,
                    TDoctorVerdictKind::RepliesWrongly, "at 115200 baud something answers"},
        // The boot text shows power and a working TX: the camera does not hear.
        VerdictCase{
            "BootButNoReply",
            Evidence({Probe(115200, TRateAnswer::Silent), Probe(38400, TRateAnswer::Silent)},
                     {{115200, Noise, std::nullopt}, {38400, Boot, FindBootText(Boot)}}),
            true, TDoctorVerdictKind::DoesNotHear,
            "boot text came at 38400 baud) but answers no command: check the wire from "
            "the adapter's TX to the camera's RX"},
        VerdictCase{
            "Garbled",
            Evidence({Probe(115200, TRateAnswer::Garbled, Noise), Probe(38400, TRateAnswer::Silent),
                      Probe(57600, TRateAnswer::Garbled, Noise)}),
            false, TDoctorVerdictKind::Garbled,
            "bytes came back at 115200, 57600 baud but no reply at any rate: the signal "
            "levels are wrong (an RS-232 board"},
        VerdictCase{"GarbledWhileListening",
                    Evidence({Probe(115200, TRateAnswer::Silent)}, {{9600, Noise, std::nullopt}}),
                    true, TDoctorVerdictKind::Garbled, "bytes came back at 9600 baud"},
        VerdictCase{"Silent", Evidence({Probe(115200, TRateAnswer::Silent)}), false,
                    TDoctorVerdictKind::Silent, "(--listen 5 listens for its boot text"},
        VerdictCase{"SilentAfterListening",
                    Evidence({Probe(115200, TRateAnswer::Silent)}, {{9600, {}, {}}}), true,
                    TDoctorVerdictKind::Silent,
                    "the wire from its TX to the adapter's RX, the common ground, and that this "
                    "is the camera's port"}));

// ---- end to end ---------------------------------------------------------------

QString LastLine(const QString& out) { return out.trimmed().section(QLatin1Char('\n'), -1); }

struct FoundCase {
    const char* Name;
    QStringList SimArguments;
    QStringList BeforeDoctor;  // a vc0706-cli run that sets the camera up first
    QString Verdict;
};

class DoctorFinds : public testing::TestWithParam<FoundCase> {};

TEST_P(DoctorFinds, TheCameraAtItsRateAndSerialNumber) {
    const FoundCase& c = GetParam();
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start(c.SimArguments)) << sim.Output().toStdString();
    // The set-up run talks to the same simulator process, so what it changes is still in force
    // when doctor starts. At57600By1C1C sends its command at 38400 and doctor must then find the
    // camera at 57600; 57,971 baud is about 0.6 % above that.
    if (!c.BeforeDoctor.isEmpty()) {
        const clitest::TCliRun setUp =
            clitest::RunCli(QStringList{QStringLiteral("--port"), sim.Device()} + c.BeforeDoctor);
        ASSERT_EQ(setUp.ExitCode, 0) << setUp.Out.toStdString() << setUp.Err.toStdString();
    }
    // Neither --baud nor --id is given: doctor has to find both by itself.
    const clitest::TCliRun run = clitest::RunCli({"doctor", "--port", sim.Device()});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    // Only the start is compared, because advice on how to use the rate and number found follows
    // on the same line.
    EXPECT_TRUE(LastLine(run.Out).startsWith(QStringLiteral("verdict: found: ") + c.Verdict))
        << run.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoctorFinds,
    testing::Values(
        FoundCase{
            "At115200", {"--baud", "115200"}, {}, "VC0703 1.00 at 115200 baud, serial number 0"},
        FoundCase{"At38400", {"--baud", "38400"}, {}, "VC0703 1.00 at 38400 baud, serial number 0"},
        FoundCase{"At57600", {"--baud", "57600"}, {}, "VC0703 1.00 at 57600 baud, serial number 0"},
        // The divider most documents give, 57,971 baud: a 57600 port takes it.
        FoundCase{"At57600By1C1C",
                  {"--baud", "38400"},
                  {"--baud", "38400", "send", "56", "00", "24", "03", "01", "1C", "1C"},
                  "VC0703 1.00 at 57600 baud, serial number 0"},
        FoundCase{"At19200", {"--baud", "19200"}, {}, "VC0703 1.00 at 19200 baud, serial number 0"},
        FoundCase{"At9600", {"--baud", "9600"}, {}, "VC0703 1.00 at 9600 baud, serial number 0"},
        FoundCase{"SerialNumber5At38400",
                  {"--baud", "38400", "--id", "5"},
                  {},
                  "VC0703 1.00 at 38400 baud, serial number 5"},
        FoundCase{"SerialNumber255At9600",
                  {"--baud", "9600", "--id", "255"},
                  {},
                  "VC0703 1.00 at 9600 baud, serial number 255"}));

// A pseudo-terminal whose far end reads everything and never answers.
class SilentLine {
  public:
    // On a failure the constructor returns with an empty path and no thread, so a test must check
    // Path() before using the line.
    SilentLine() {
        // O_NOCTTY keeps the terminal from becoming the test's controlling one. O_CLOEXEC keeps
        // the master end out of the programs the test starts, sleep and vc0706-cli.
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // ptsname may return a static buffer, so the name is copied at once.
        path_ = QString::fromLocal8Bit(::ptsname(master_));
        // Draining the line keeps the terminal's buffer from filling up, which could block
        // doctor's writes: its search covers 255 serial numbers at 5 rates, 1275 combinations.
        reader_ = std::thread([this] {
            char sink[4096];
            while (!stop_) {
                // The 50 ms limit lets the loop look at stop_ again on a quiet line, which bounds
                // how long the destructor waits.
                pollfd fd{master_, POLLIN, 0};
                // poll also reports a hang-up, though only POLLIN is asked for, and read then
                // fails at once. The pause of 10 ms keeps that from becoming a busy loop.
                if (::poll(&fd, 1, 50) > 0 && ::read(master_, sink, sizeof sink) < 0)
                    ::usleep(10'000);  // no slave open yet
            }
        });
    }
    // The order matters: the thread must have ended before the descriptor is closed, or it could
    // poll a number that is closed or already reused. After a failed constructor there is no
    // thread to join.
    ~SilentLine() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) ::close(master_);
    }
    QString Path() const { return path_; }

  private:
    int master_ = -1;
    QString path_;
    // Written by the destroying thread while the reader checks it, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// Another program holding the line is named, and the verdict points at it.
TEST(Doctor, ALineNobodyAnswersOnIsSilent) {
    SilentLine line;
    ASSERT_FALSE(line.Path().isEmpty());
    QProcess holder;
    // As its standard input, sleep keeps the slave side open without reading from it, which makes
    // it the holder doctor should name.
    holder.setStandardInputFile(line.Path());
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    // Taken while sleep still runs: QProcess gives 0 once the process has ended.
    const qint64 holderPid = holder.processId();
    const clitest::TCliRun run = clitest::RunCli({"doctor", "--port", line.Path()});
    // The holder is ended and reaped before the assertions, any of which may leave the test early.
    holder.kill();
    holder.waitForFinished();
    ASSERT_TRUE(run.Finished);
    // Status 1 is a diagnosis other than a found camera; found gives 0, and a port that cannot be
    // opened gives 3.
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("holder: in use by sleep (pid %1)").arg(holderPid)))
        << run.Out.toStdString();
    EXPECT_TRUE(LastLine(run.Out).startsWith(QStringLiteral("verdict: silent: nothing came back")))
        << run.Out.toStdString();
    EXPECT_TRUE(LastLine(run.Out).endsWith(
        QStringLiteral("; but first mend what is said above of: holder")))
        << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("rate: 9600 baud: nothing came back")));
    EXPECT_TRUE(
        run.Out.contains(QStringLiteral("no other serial number answered at 115200, 38400, "
                                        "57600, 19200, 9600 baud")));
    // How long the search takes is said before it starts.
    EXPECT_TRUE(
        run.Err.contains(QStringLiteral("asking the other 255 serial numbers at 5 rates (about")))
        << run.Err.toStdString();
}

TEST(Doctor, APortThatCannotBeOpenedGivesStatus3AndJson) {
    const QDateTime from = QDateTime::currentDateTimeUtc();
    const clitest::TCliRun run =
        clitest::RunCli({"--json", "doctor", "--port", "/nonexistent/ttyUSB9"});
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 3) << run.Out.toStdString();
    const QList<QJsonObject> objects =
        clitest::JsonLines(run.Out, from, QDateTime::currentDateTimeUtc());
    // back() below is undefined on an empty list, so this has to stop the test.
    ASSERT_FALSE(objects.isEmpty());
    for (const QJsonObject& object : objects) {
        EXPECT_EQ(object.value(QStringLiteral("name")).toString(), QStringLiteral("doctor"));
        EXPECT_EQ(object.value(QStringLiteral("port")).toString(),
                  QStringLiteral("/nonexistent/ttyUSB9"));
    }
    // The verdict comes last in JSON as it does in the text output.
    const QJsonObject& last = objects.back();
    EXPECT_EQ(last.value(QStringLiteral("key")).toString(), QStringLiteral("verdict"));
    EXPECT_EQ(last.value(QStringLiteral("verdict")).toString(), QStringLiteral("not-opened"));
}

// The doctor run as a person runs it with --listen: at each prompt to switch
// the camera off and on, the camera is switched off and on once.
struct PowerCycledRun {
    // Stays -1 unless the program ended by itself, so a crash or a kill cannot be taken for one of
    // doctor's statuses.
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs the program while watching its standard error, and answers prompts by power cycling the
// simulator, which must already be started.
PowerCycledRun RunWhilePowerCycling(testsupport::TSimProgram& sim, const QStringList& arguments) {
    static const QString Prompt = QStringLiteral("switch the camera off and on now");
    QProcess cli;
    cli.start(QStringLiteral(VC0706_CLI_PROGRAM), arguments);
    PowerCycledRun run;
    int cycles = 0;
    // 2400 waits of 50 ms give the program about 120 s before it is killed.
    for (int i = 0; i < 2400 && !cli.waitForFinished(50); ++i) {
        run.Err += QString::fromUtf8(cli.readAllStandardError());
        // Prompts are counted in the whole text so far, so one split between two reads is still
        // seen, and none is answered twice. If two arrive together, the count is 2 against 0
        // cycles and the loop runs twice.
        for (; cycles < run.Err.count(Prompt); ++cycles) sim.PowerCycle();
    }
    if (cli.state() != QProcess::NotRunning) cli.kill();
    cli.waitForFinished(5000);
    run.Out = QString::fromUtf8(cli.readAllStandardOutput());
    // Adds what was written after the loop's last read.
    run.Err += QString::fromUtf8(cli.readAllStandardError());
    run.ExitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    return run;
}

TEST(Doctor, ListeningFindsTheRateOfTheBootText) {
    testsupport::TSimProgram sim;
    ASSERT_TRUE(sim.Start({"--baud", "38400", "--video", "625"})) << sim.Output().toStdString();
    const PowerCycledRun run =
        RunWhilePowerCycling(sim, {"doctor", "--listen", "1", "--port", sim.Device()});
    EXPECT_EQ(run.ExitCode, 0) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(
        QStringLiteral("listen: 38400 baud: boot text: VC0703 1.00, 625 lines (PAL video out), "
                       "Init end")))
        << run.Out.toStdString();
    // The boot text was sent at 38400, so listening at 115200 must not claim to have read it.
    EXPECT_FALSE(run.Out.contains(QStringLiteral("listen: 115200 baud: boot text")));
    EXPECT_TRUE(run.Err.contains(QStringLiteral("switch the camera off and on now")));
    EXPECT_TRUE(
        LastLine(run.Out).startsWith(QStringLiteral("verdict: found: VC0703 1.00 at 38400")))
        << run.Out.toStdString();
}

TEST(Doctor, ABootTextWithoutRepliesIsACameraThatDoesNotHear) {
    testsupport::TSimProgram sim;
    // With --no-rx the simulator still sends its boot text but answers no command, the end-to-end
    // counterpart of the BootButNoReply row.
    ASSERT_TRUE(sim.Start({"--baud", "38400", "--no-rx"})) << sim.Output().toStdString();
    const PowerCycledRun run =
        RunWhilePowerCycling(sim, {"doctor", "--listen", "1", "--port", sim.Device()});
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString();
    EXPECT_TRUE(LastLine(run.Out).startsWith(QStringLiteral(
        "verdict: does not hear: the camera starts (its boot text came at 38400 baud)")))
        << run.Out.toStdString();
}

}  // namespace
