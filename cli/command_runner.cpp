#include "cli/command_runner.h"

#include <QFile>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "camera/camera_commands.h"
#include "camera/camera_link.h"
#include "camera/hex_line.h"
#include "camera/hex_text.h"
#include "camera/link_observer.h"
#include "camera/module_settings.h"
#include "camera/protocol.h"
#include "camera/receive_link.h"
#include "camera/snapshot.h"
#include "cli/boot_text.h"
#include "cli/camera_probe.h"
#include "cli/capture_text.h"
#include "cli/module_restart.h"
#include "cli/setting_words.h"
#include "cli/standard_output.h"
#include "platform/app_services.h"

namespace {

using namespace Vc0706;

// Polls of 10 ms: a raw send's reply must begin within a second (as a
// command's), and it is over after 100 ms of silence.
constexpr uint16_t ReplyStartPolls = 100;
constexpr uint16_t ReplyQuietPolls = 10;
// Polls of one wait for a motion report, between the checks for Ctrl-C.
constexpr uint16_t MotionWaitPolls = 100;

double SecondsFigure(uint32_t ms) { return ms / 1000.0; }

TCommandResult Succeeded(const QString& name, const QString& text = {},
                         const QJsonObject& figures = {}) {
    return OkResult(name, text, figures);
}

TCommandResult Failed(const QString& name, const QString& reason, const QJsonObject& figures = {}) {
    return FailedResult(name, reason, figures);
}

// Cut short by a termination signal.
TCommandResult Stopped(const QString& name, const QString& reason,
                       const QJsonObject& figures = {}) {
    TCommandResult result = FailedResult(name, reason, figures);
    result.Interrupted = true;
    return result;
}

// What each token of a send line that is not a plain byte in hexadecimal is
// sent as, by the monitor's rule: "OO" (no digit) as 00, "5G" as 05 (the
// digits before the rest), "156" or "-1" as the value's low byte.
QStringList HexTokenWarnings(const QString& line) {
    QStringList warnings;
    for (const QStringView token : HexLine::LineTokens(line)) {
        const int32_t value = HexLine::TokenValue(token);
        const QString sent =
            QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        const qsizetype length = HexLine::NumberLength(token);
        if (length == 0)
            warnings.append(
                QStringLiteral("\"%1\" is not hexadecimal; sent as %2").arg(token, sent));
        else if (length < token.size())
            warnings.append(QStringLiteral("\"%1\" is not hexadecimal after \"%2\"; sent as %3")
                                .arg(token, token.first(length), sent));
        else if (value < 0 || value > 0xFF)
            warnings.append(
                QStringLiteral("\"%1\" is not a byte (00 to FF); sent as %2").arg(token, sent));
    }
    return warnings;
}

}  // namespace

void TCommandRunner::SetLine(const QString& port, int baud, bool pinned, bool probed) {
    port_ = port;
    baud_ = baud;
    rateUnconfirmed_ = !probed;
    ratePinned_ = pinned;
    rateNamed_ = !pinned && baud != DefaultRate;
}

TCommandResult TCommandRunner::Run(const TCliCommand& command) {
    unanswered_ = false;
    TCommandResult result = RunCommand(command);
    const bool rateInDoubt = rateUnconfirmed_ && unanswered_ && !result.Ok && !result.Interrupted;
    // baud names the rate itself.
    AddLine(result, !rateInDoubt && command.Kind != TCliCommandKind::Baud);
    if (rateInDoubt) result.Text += QStringLiteral(" at %1 baud").arg(baud_);
    rateUnconfirmed_ = false;
    return result;
}

void TCommandRunner::AddLine(TCommandResult& result, bool nameRate) const {
    if (!port_.isEmpty()) result.Figures.insert(QStringLiteral("port"), port_);
    if (baud_ > 0) result.Figures.insert(QStringLiteral("baud"), baud_);
    if (nameRate && rateNamed_)
        result.Text += (result.Text.isEmpty() ? QString() : QStringLiteral(" ")) +
                       QStringLiteral("(%1 baud)").arg(baud_);
}

void TCommandRunner::Report(TCommandResult result) {
    AddLine(result, true);
    if (resultSink_)
        resultSink_(result);
    else
        notices_.append(result);
}

TCommandResult TCommandRunner::RunCommand(const TCliCommand& command) {
    switch (command.Kind) {
        case TCliCommandKind::Check:
            return Check();
        case TCliCommandKind::Reset:
            return Reset();
        case TCliCommandKind::Snapshot:
            return Snapshot(command);
        case TCliCommandKind::Tune:
            return Tune(command.Count);
        case TCliCommandKind::Resolution:
            return Resolution();
        case TCliCommandKind::Motion:
            return Motion(command);
        case TCliCommandKind::Send:
            return Send(command.HexLine);
        case TCliCommandKind::Info:
            return Info(command.Picture);
        case TCliCommandKind::Size:
            return Size(command.Size);
        case TCliCommandKind::Compression:
            return Compression(static_cast<uint8_t>(command.Value), command.Stored);
        case TCliCommandKind::Baud:
            return Baud(command.Value, command.Stored);
        case TCliCommandKind::Id:
            return Id(static_cast<uint8_t>(command.Value));
        case TCliCommandKind::Colour:
            return Colour(command.Colour);
        case TCliCommandKind::Tv:
            return Tv(command.TvOn);
        case TCliCommandKind::RegisterRead:
            return RegisterRead(command.DataType, command.Address, command.Count);
        case TCliCommandKind::RegisterWrite:
            return RegisterWrite(command.DataType, command.Address, command.HexLine, command.Force);
        case TCliCommandKind::EepromSave:
            return EepromSave(command.OutputFile);
        case TCliCommandKind::EepromRestore:
            return EepromRestore(command.OutputFile, command.Force);
    }
    return Failed(CommandName(command.Kind), QStringLiteral("unknown command"));
}

QString TCommandRunner::ReplyFault(int expected) {
    unanswered_ = true;
    const int32_t received = link_.ReceivedCount();
    if (!link_.Comm().fGetActive()) return QStringLiteral("the port closed");
    if (received <= 0) return QStringLiteral("no reply");
    if (received < expected)
        return QStringLiteral("short reply: %1 of %2 bytes").arg(received).arg(expected);
    return QStringLiteral("wrong reply: ") +
           HexText(link_.ReceiveBuffer(), std::min<int>(received, Protocol::ReplyHeaderSize));
}

TCommandResult TCommandRunner::Check() {
    const QString name = QStringLiteral("check");
    if (!link_.CheckCommunication()) return Failed(name, ReplyFault(Protocol::CheckReplySize));
    // The version text follows the header; its length is the header's last byte.
    const int available = link_.ReceivedCount() - Protocol::ReplyHeaderSize;
    const int length =
        std::min<int>(link_.ReceiveBuffer()[Protocol::ReplyHeaderSize - 1], available);
    const QString version =
        QString::fromLatin1(
            reinterpret_cast<const char*>(link_.ReceivedAt(Protocol::ReplyHeaderSize)),
            std::max(length, 0))
            .simplified();
    return Succeeded(name, version, {{QStringLiteral("version"), version}});
}

TCommandResult TCommandRunner::Reset() {
    const QString name = QStringLiteral("reset");
    // The camera comes back at the rate stored in it, not at one switched to
    // for the session (a pinned rate is kept): the port goes there and the
    // boot text is awaited to its end, none of it taken for the next reply.
    // Real modules take up to about 2 s, longer than a fixed pause would wait.
    const int stored = ratePinned_ ? 0 : StoredRate();
    const int bootRate = stored > 0 ? stored : baud_;
    TBootText boot;
    const uint32_t start = platform::GetTickCount();
    const TRestartEnd end = RestartModule(link_, bootRate, BootTextWaitMs, &boot);
    const uint32_t bootMs = platform::GetTickCount() - start;
    switch (end) {
        case TRestartEnd::NotReset:
            return Failed(name, ReplyFault(Protocol::ReplyHeaderSize));
        case TRestartEnd::PortFailed:
            return Failed(name,
                          QStringLiteral("the port could not be opened at %1 baud").arg(bootRate));
        case TRestartEnd::Ready:
        case TRestartEnd::Unended:
            break;
    }
    baud_ = bootRate;
    rateNamed_ = !ratePinned_ && baud_ != DefaultRate;
    if (!ratePinned_ && !interrupted_ && !AskVersion(link_).Ok()) FindRateAgain();
    // What the boot text told, for scripts; the line stays as it was.
    QJsonObject figures{{QStringLiteral("ready"), end == TRestartEnd::Ready}};
    if (end == TRestartEnd::Ready)
        figures.insert(QStringLiteral("ready_seconds"), SecondsFigure(bootMs));
    if (!boot.Version.isEmpty()) figures.insert(QStringLiteral("boot_version"), boot.Version);
    if (boot.VideoLines > 0) figures.insert(QStringLiteral("video_lines"), boot.VideoLines);
    return Succeeded(name, {}, figures);
}

bool TCommandRunner::FindRateAgain() {
    const TRateSearch search = FindRate(link_);
    if (search.Found >= 0) {
        baud_ = search.Probes[search.Found].Baud;
        rateNamed_ = baud_ != DefaultRate;
    }
    StayOpenAtRate(link_, baud_);
    return search.Found >= 0;
}

QList<TCommandResult> TCommandRunner::TakeNotices() {
    QList<TCommandResult> notices;
    notices.swap(notices_);
    return notices;
}

TCommandResult TCommandRunner::Resolution() {
    const QString name = QStringLiteral("resolution");
    QStringList refused;
    int written = 0;
    for (const TRegisterWrite& write : ResolutionWrites) {
        if (interrupted_) return Stopped(name, QStringLiteral("interrupted"));
        if (link_.WriteCameraData(Protocol::WriteChipRegister, write.Address, sizeof write.Value,
                                  write.Value)) {
            ++written;
        } else {
            refused.append(AddressText(write.Address) + QStringLiteral(" (") +
                           ReplyFault(Protocol::ReplyHeaderSize) + QLatin1Char(')'));
        }
    }
    // One write answered: the rate is not what failed.
    if (written > 0) unanswered_ = false;
    const QJsonObject figures{{QStringLiteral("written"), written}};
    if (!refused.isEmpty())
        return Failed(name, QStringLiteral("not written: ") + refused.join(QStringLiteral(", ")),
                      figures);
    return Succeeded(name, QStringLiteral("%1 registers").arg(written), figures);
}

TCommandResult TCommandRunner::Motion(const TCliCommand& command) {
    const QString name = QStringLiteral("motion");
    const int count = command.Count;
    TQzCommDevice& comm = link_.Comm();
    if (!link_.SetMotionDetection(Protocol::MotionOn)) {
        unanswered_ = true;
        return Failed(name, QStringLiteral("motion detection was not switched on"));
    }

    // Rounded up, so that the shortest timeout is not taken for none.
    const auto limitMs = static_cast<uint32_t>(std::ceil(command.TimeoutSeconds * 1000));
    const uint32_t start = platform::GetTickCount();
    int reports = 0;
    bool timedOut = false;
    int pictures = 0;
    int failedPictures = 0;
    QString captureFault;   // why the wait did not go on after a report
    bool detecting = true;  // false while paused for a picture
    QHash<QByteArray, int> used;
    while (reports < count && !interrupted_ && comm.fGetActive()) {
        uint16_t polls = MotionWaitPolls;
        if (limitMs > 0) {
            const uint32_t waited = platform::GetTickCount() - start;
            if (waited >= limitMs) {
                timedOut = true;
                break;
            }
            // The last wait ends with the time limit.
            polls = static_cast<uint16_t>(std::min<uint32_t>(polls, (limitMs - waited + 9) / 10));
        }
        if (!link_.WaitMotionDetected(polls)) continue;
        ++reports;
        if (!command.Capture) continue;
        // Detection is off during the download, whose replies its reports
        // would fall among, and on again for the next report.
        if (!PauseMotion()) {
            captureFault =
                QStringLiteral("motion detection was not switched off for picture %1").arg(reports);
            break;
        }
        detecting = false;
        ++pictures;
        if (!SeriesPicture(command, reports, count, used).Ok) ++failedPictures;
        if (reports == count || interrupted_ || !comm.fGetActive()) break;
        detecting = true;  // unacknowledged too: it may be on all the same
        if (!link_.SetMotionDetection(Protocol::MotionOn)) {
            captureFault =
                QStringLiteral("motion detection was not switched on again after picture %1")
                    .arg(reports);
            break;
        }
    }
    const uint32_t ms = platform::GetTickCount() - start;
    const bool switchedOff =
        !detecting || (comm.fGetActive() && link_.SetMotionDetection(Protocol::MotionOff));

    QJsonObject figures{{QStringLiteral("reports"), reports},
                        {QStringLiteral("seconds"), SecondsFigure(ms)}};
    QString pictureTally;
    if (command.Capture) {
        figures.insert(QStringLiteral("pictures"), pictures);
        figures.insert(QStringLiteral("failed"), failedPictures);
        pictureTally =
            (pictures == 1 ? QStringLiteral(", 1 picture")
                           : QStringLiteral(", %1 pictures").arg(pictures)) +
            (failedPictures > 0 ? QStringLiteral(", %1 failed").arg(failedPictures) : QString());
    }
    const QString tally = QStringLiteral("%1 of %2 reports").arg(reports).arg(count) + pictureTally;
    if (interrupted_) return Stopped(name, QStringLiteral("interrupted after ") + tally, figures);
    if (!comm.fGetActive())
        return Failed(name, QStringLiteral("the port closed after ") + tally, figures);
    if (!captureFault.isEmpty())
        return Failed(name, captureFault + QStringLiteral(": ") + tally, figures);
    if (timedOut)
        return Failed(name, QStringLiteral("timed out after %1: %2").arg(SecondsText(ms), tally),
                      figures);
    const QString text =
        QStringLiteral("%1 %2 %3")
            .arg(reports)
            .arg(reports == 1 ? QStringLiteral("report") : QStringLiteral("reports"),
                 SecondsText(ms)) +
        pictureTally;
    if (!switchedOff)
        return Failed(name, text + QStringLiteral(", but detection was not switched off"), figures);
    if (failedPictures > 0) return Failed(name, text, figures);
    return Succeeded(name, text, figures);
}

bool TCommandRunner::PauseMotion() {
    // Rounds of 100 ms for the line to fall quiet; a line that never does is given up.
    constexpr int MaxQuietRounds = 30;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (link_.SetMotionDetection(Protocol::MotionOff)) return true;
        if (!link_.Comm().fGetActive()) return false;
        // A report came where a reply was awaited: what is still on its way is dropped.
        link_.ClearReceived();
        for (int round = 0, heard = -1; round < MaxQuietRounds && heard != link_.ReceivedCount();
             ++round) {
            heard = link_.ReceivedCount();
            link_.AwaitCount(static_cast<uint16_t>(heard + 1), ReplyQuietPolls);
        }
        link_.ClearReceived();
    }
    return false;
}

TCommandResult TCommandRunner::Send(const QString& hexLine) {
    const QString name = QStringLiteral("send");
    TQzCommDevice& comm = link_.Comm();
    const std::vector<uint8_t> bytes = HexLine::LineBytes(hexLine);
    const QString sentText = HexText(bytes.data(), static_cast<int>(bytes.size()));
    const QStringList warnings = HexTokenWarnings(hexLine);
    // The warnings stay with whatever result the command ends in.
    const auto withWarnings = [&warnings](TCommandResult result) {
        result.Warnings = warnings;
        return result;
    };
    link_.ClearReceived();

    int queued = 0;
    bool refused = false;
    HexLine::SendLine(hexLine, [&](const uint8_t* package, int length) {
        const int taken = WriteWaitingForRoom(comm, package, length);
        if (length > 0 && taken == 0) refused = true;
        queued += taken;
        return taken;
    });
    link_.Observer().CommandLogAdd(QStringLiteral("SEND CMD: ") + sentText);
    if (refused) {
        return withWarnings(Failed(
            name, comm.fGetActive()
                      ? QStringLiteral("the port took %1 of %2 bytes").arg(queued).arg(bytes.size())
                      : QStringLiteral("the port closed")));
    }
    if (!WriteAndDrain(comm, [] {}))
        return withWarnings(
            Failed(name, QStringLiteral("the bytes did not go out: the line is held")));

    // The reply: whatever comes until the line has been quiet for a while.
    link_.AwaitCount(1, ReplyStartPolls);
    for (;;) {
        const int32_t heard = link_.ReceivedCount();
        if (heard == 0 || heard >= ReceiveBufferSize || interrupted_ || !comm.fGetActive()) break;
        link_.AwaitCount(static_cast<uint16_t>(heard + 1), ReplyQuietPolls);
        if (link_.ReceivedCount() == heard) break;
    }
    const int32_t received = link_.ReceivedCount();
    link_.LogReceived(static_cast<int16_t>(received));
    const QString reply = HexText(link_.ReceiveBuffer(), received);
    const QJsonObject figures{{QStringLiteral("sent"), sentText},
                              {QStringLiteral("reply"), reply},
                              {QStringLiteral("bytes"), static_cast<int>(received)}};
    if (interrupted_) return withWarnings(Stopped(name, QStringLiteral("interrupted"), figures));
    if (received == 0) {
        unanswered_ = true;
        return withWarnings(Failed(name, QStringLiteral("no reply"), figures));
    }
    // A reply in the module's shape, 76 <id> <code> <status> <length>, is a
    // refusal when its status is not 0; other bytes are shown as they came.
    const uint8_t* heard = link_.ReceiveBuffer();
    if (received >= 4 && heard[0] == Protocol::ReplyMark && heard[3] != 0)
        return withWarnings(
            Failed(name, StatusText(heard[3]) + QStringLiteral(" in reply ") + reply, figures));
    return withWarnings(Succeeded(name, reply, figures));
}
