// The snapshot: the picture downloaded by the plan the options make, checked
// whole before it is written, and with --fast the line raised to 115200 for
// the download and put back at every way out. A series takes such pictures
// one by one, each named by the pattern.

#include <QFile>
#include <algorithm>
#include <chrono>

#include "camera/camera_link.h"
#include "camera/module_exchange.h"
#include "camera/module_settings.h"
#include "camera/picture_file.h"
#include "cli/camera_probe.h"
#include "cli/capture_text.h"
#include "cli/command_runner.h"
#include "cli/picture_name_pattern.h"
#include "cli/picture_verdict.h"
#include "cli/setting_words.h"
#include "cli/standard_output.h"
#include "platform/app_services.h"
#include "serial/qz_comm_device.h"

using namespace Vc0706;

namespace {

// The delay word is one 16-bit value built from the protocol's high and low byte. Besides serving
// as the fallback in WayOf, it is what Download leaves on the link after each picture.
constexpr int DefaultDelayWord = Protocol::ReadDelayHigh << 8 | Protocol::ReadDelayLow;
// --fast: the rate a slower camera is raised to for the download, the read
// it starts with (halved while the camera refuses it) and its delay word.
constexpr int FastRate = DefaultRate;
constexpr uint32_t FastChunk = 8192;
constexpr int FastDelayWord = 10;  // 0.1 ms

}  // namespace

// Settles each setting in the same order: an explicit option first, then the --fast value, then
// the plain default. A Chunk of 0 means not given, while for DelayWord only a negative value does,
// because a delay of 0 is a valid request.
TDownloadWay TCommandRunner::WayOf(const TCliCommand& command) {
    TDownloadWay way;
    way.Chunk = command.Chunk > 0 ? command.Chunk : command.Fast ? FastChunk : Protocol::ChunkSize;
    way.DelayWord = command.DelayWord >= 0 ? command.DelayWord
                    : command.Fast         ? FastDelayWord
                                           : DefaultDelayWord;
    way.Fast = command.Fast;
    // Only the chunk that --fast picked by itself may be halved; a size the user asked for is kept
    // as asked.
    way.ShrinkOnRefusal = command.Fast && command.Chunk == 0;
    // The larger of the two rates, so --fast never slows the line: a session at 38400 aims for
    // 115200, and one already at or above FastRate stays where it is.
    way.Rate = command.Fast ? std::max(baud_, FastRate) : baud_;
    return way;
}

// Runs one capture with the shared link's package interval and read delay changed for its
// duration. Both are put back before the result is returned, so a new early exit between the
// setting and the restoring would leak them into later commands.
TCaptureResult TCommandRunner::Download(const QByteArray& fileName, uint8_t freeze,
                                        const TDownloadWay& way) {
    TCapturePlan plan;
    plan.Chunk = way.Chunk;
    // Larger reads than the accumulator holds need the whole-reply reader.
    plan.WholeReplies = way.Fast || way.Chunk > Protocol::ChunkSize;
    plan.ShrinkOnRefusal = way.ShrinkOnRefusal;
    // The QByteArray one: jpeg/picture_check.h declares another CheckPicture.
    plan.Check = [](const QByteArray& picture) { return CheckPicture(picture); };
    TQzCommDevice& comm = link_.Comm();
    const int interval = comm.PackageInterval();
    // Whole replies are taken as soon as their bytes are in, not at a silence.
    if (plan.WholeReplies) comm.SetPackageInterval(0);
    link_.SetReadDelay(static_cast<uint16_t>(way.DelayWord));
    TCaptureResult result = link_.CaptureImageToFile(fileName, freeze, plan);
    link_.SetReadDelay(static_cast<uint16_t>(DefaultDelayWord));
    comm.SetPackageInterval(interval);
    return result;
}

// Returns an empty string when the camera was heard at the new rate, otherwise the reason in
// words; TakePicture then goes on at the old rate.
QString TCommandRunner::RaiseRate(int rate) {
    const std::optional<TRateDivider> divider = DividerOfRate(rate);
    // The present rate needs a divider too, although only the new one is being set: PutRateBack
    // dereferences the divider of the old rate without a check.
    if (!divider || !DividerOfRate(baud_)) return QStringLiteral("no divider for the change");
    const int before = baud_;
    const TRateChange change = ChangeSessionRate(rate);
    switch (change.End) {
        case TRateChangeEnd::Heard:
            return {};
        case TRateChangeEnd::Refused:
            return ReplyFaultText(change.Reply);
        case TRateChangeEnd::PortFailed:
            return QStringLiteral("the port cannot follow: ") + change.PortFailure;
        case TRateChangeEnd::NotHeard:
            break;
    }
    // Not heard at the new rate: the camera may never have changed.
    MoveLineTo(before);
    return QStringLiteral("no answer at %1").arg(RateText(rate));
}

// Tells the camera first, while both ends still talk at the raised rate, and only then moves the
// port. The reply to the change is not judged at once: a version answer at the old rate settles
// it, even if that reply was lost on the way. Empty means success.
QString TCommandRunner::PutRateBack(int before, bool named) {
    const TModuleReply change = SetSessionRate(link_, *DividerOfRate(before));
    const int raised = baud_;
    const QString failed = MoveLineTo(before);
    if (!failed.isEmpty()) return QStringLiteral("the port cannot follow: ") + failed;
    // Back where it was, the rate is named on the result lines as it was before.
    rateNamed_ = named;
    if (AskVersion(link_).Ok()) return {};
    // Still at the raised rate, if the change never reached it.
    if (!change.Ok() && MoveLineTo(raised).isEmpty() && AskVersion(link_).Ok())
        return QStringLiteral("the camera stays at %1 (%2)")
            .arg(RateText(raised), ReplyFaultText(change));
    return QStringLiteral("no answer at %1 after the download").arg(RateText(before));
}

TCommandResult TCommandRunner::Snapshot(const TCliCommand& command) {
    // A Count of 0 is a single picture; its name is still built with number 1, as the first of a
    // series would be.
    if (command.Count > 0) return SnapshotSeries(command);
    return TakePicture(command, PictureNameNow(command.OutputFile, 1));
}

// Each picture is reported by SeriesPicture as it ends, so the result returned here carries only
// the totals. A failed picture does not end the series; an interrupt or a closed port does.
TCommandResult TCommandRunner::SnapshotSeries(const TCliCommand& command) {
    using TClock = std::chrono::steady_clock;
    const QString name = QStringLiteral("snapshot");
    const int count = command.Count;
    const auto every = std::chrono::duration_cast<TClock::duration>(
        std::chrono::duration<double>(command.EverySeconds));
    // File name to the number of the picture that first claimed it.
    QHash<QByteArray, int> used;
    int taken = 0;
    int failed = 0;
    // Due at once, so the first picture does not wait for the interval.
    TClock::time_point next = TClock::now();
    while (taken < count && !interrupted_ && link_.Comm().fGetActive()) {
        // The wait for the next start, in steps that let Ctrl-C end it.
        for (auto now = TClock::now(); now < next && !interrupted_; now = TClock::now()) {
            // Rounded up, so that a remainder of 0.4 ms becomes a 1 ms wait and not a wait of 0.
            // With 250 ms left the steps are 100, 100 and 50.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
            TCameraLink::PumpDelay(static_cast<uint32_t>(std::min<int64_t>(left, 100)));
        }
        // An interrupt during the wait must leave before the count goes up, or a picture never
        // begun would be in the tally.
        if (interrupted_) break;
        // From this start to the next; a picture that took longer has the next begin at once.
        next = TClock::now() + every;
        // Counts pictures begun, whether or not they succeed; numbers therefore start at 1, which
        // SeriesPicture's lookup relies on.
        ++taken;
        if (!SeriesPicture(command, taken, count, used).Ok) ++failed;
    }

    const QJsonObject figures{{QStringLiteral("pictures"), taken},
                              {QStringLiteral("failed"), failed}};
    QString tally = QStringLiteral("%1 of %2 pictures").arg(taken).arg(count);
    if (failed > 0) tally += QStringLiteral(", %1 failed").arg(failed);
    // Tested before the shortfall below, since an interrupt usually leaves taken under count as
    // well and would be reported as a closed port.
    if (interrupted_) {
        TCommandResult stopped = FailedResult(name, QStringLiteral("after ") + tally, figures);
        stopped.Interrupted = true;
        return stopped;
    }
    if (taken < count)
        return FailedResult(name, QStringLiteral("the port closed after ") + tally, figures);
    // Here the first figure is the successes: 5 begun with 2 failed reads "3 of 5 pictures, 2
    // failed".
    if (failed > 0)
        return FailedResult(name,
                            QStringLiteral("%1 of %2 pictures, %3 failed")
                                .arg(taken - failed)
                                .arg(count)
                                .arg(failed),
                            figures);
    return OkResult(name, tally, figures);
}

TCommandResult TCommandRunner::SeriesPicture(const TCliCommand& command, int number, int count,
                                             QHash<QByteArray, int>& used) {
    const QByteArray fileName = PictureNameNow(command.OutputFile, number);
    TCommandResult picture;
    // A name not yet in the hash gives 0, which no picture has as its number.
    if (const int earlier = used.value(fileName); earlier > 0) {
        // The pattern's fields did not change since: it would replace that picture.
        const QString file = QFile::decodeName(fileName);
        picture =
            FailedResult(QStringLiteral("snapshot"),
                         QStringLiteral("picture %1 of %2: not taken: %3 is picture %4's name")
                             .arg(number)
                             .arg(count)
                             .arg(file)
                             .arg(earlier),
                         {{QStringLiteral("n"), number}, {QStringLiteral("file"), file}});
    } else {
        // Claimed before the download, so a picture that fails keeps its name from later ones too.
        used.insert(fileName, number);
        picture = TakePicture(command, fileName, number, count);
    }
    Report(picture);
    return picture;
}

// Raises the rate if asked, downloads, puts the rate back and only then builds the result, so a
// failed or stopped download also passes the restoring step. A number of 0 marks a single picture,
// which gets no "picture 1 of 5" prefix and no "n" figure.
TCommandResult TCommandRunner::TakePicture(const TCliCommand& command, const QByteArray& fileName,
                                           int number, int count) {
    const QString name = QStringLiteral("snapshot");
    const QString file = QFile::decodeName(fileName);
    const QByteArray keepBad = command.KeepBad.isEmpty()
                                   ? QByteArray()
                                   : PictureNameNow(command.KeepBad, std::max(number, 1));
    const uint8_t freeze = command.Next ? Protocol::FreezeNextFrame : Protocol::FreezeFrame;
    TDownloadWay way = WayOf(command);
    const int before = baud_;
    const bool named = rateNamed_;
    QStringList details;
    if (way.Rate != before) {
        // A camera that cannot be raised still gets its picture: the reason becomes a detail, and
        // way.Rate returns to the old rate so that the figures name the one really used.
        const QString notRaised = RaiseRate(way.Rate);
        if (!notRaised.isEmpty()) {
            details.append(QStringLiteral("not raised to %1: %2, so at %3")
                               .arg(RateText(way.Rate), notRaised, RateText(before)));
            way.Rate = before;
        }
    }
    const uint32_t start = platform::GetTickCount();
    const TCaptureResult result = Download(PicturePath(fileName), freeze, way);
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32 ms. The rate changes on either side are not in this time.
    const uint32_t ms = platform::GetTickCount() - start;
    QString notBack;
    // Judged by the line's actual rate, not by whether raising was reported as a success.
    if (baud_ != before) notBack = PutRateBack(before, named);
    // Covers the raise that failed and came back to the old rate, where PutRateBack is not called.
    if (baud_ == before) rateNamed_ = named;

    // The chunk is taken from the result, as it may have been halved from the one planned; the
    // delay word 10 is shown as 0.1 ms.
    QJsonObject figures{{QStringLiteral("file"), file},
                        {QStringLiteral("chunk"), static_cast<qint64>(result.Chunk)},
                        {QStringLiteral("delay_ms"), way.DelayWord / 100.0},
                        {QStringLiteral("download_baud"), way.Rate},
                        {QStringLiteral("reads"), result.Reads},
                        {QStringLiteral("retries"), result.Retries},
                        {QStringLiteral("reread_chunks"), result.Rereads}};
    if (way.Fast || result.Rereads > 0 || result.Retries > 0)
        details.append(DownloadDetails(result, way));
    if (!notBack.isEmpty()) {
        details.append(
            QStringLiteral("the rate not put back to %1: %2").arg(RateText(before), notBack));
        figures.insert(QStringLiteral("rate_restored"), false);
    }
    if (!keepBad.isEmpty() && !result.Picture.isEmpty())
        details.append(KeepBadPicture(keepBad, result.Picture));
    if (number > 0) figures.insert(QStringLiteral("n"), number);

    TCommandResult outcome;
    // A completed picture counts as success only if the rate is back as well; otherwise the file
    // is reported with its size, but as a failure.
    if (result.End == TCaptureEnd::Completed && notBack.isEmpty()) {
        figures.insert(QStringLiteral("bytes"), static_cast<qint64>(result.Length));
        figures.insert(QStringLiteral("seconds"), ms / 1000.0);
        outcome = OkResult(
            name, QStringLiteral("%1 bytes %2 %3").arg(result.Length).arg(file, SecondsText(ms)),
            figures);
    } else if (result.End == TCaptureEnd::Completed) {
        figures.insert(QStringLiteral("bytes"), static_cast<qint64>(result.Length));
        outcome = FailedResult(
            name,
            QStringLiteral("%1 bytes %2, but the rate not put back").arg(result.Length).arg(file),
            figures);
    } else {
        if (result.End == TCaptureEnd::NotStarted) unanswered_ = true;
        outcome = FailedResult(name, CaptureFailureText(result, file), figures);
        outcome.Interrupted = result.End == TCaptureEnd::Stopped;
    }
    outcome.Details = details;
    if (number > 0)
        outcome.Text = QStringLiteral("picture %1 of %2: ").arg(number).arg(count) + outcome.Text;
    return outcome;
}

QString TCommandRunner::DownloadDetails(const TCaptureResult& result, const TDownloadWay& way) {
    QString text = QStringLiteral("%1-byte reads, delay %2, at %3: %4 reads")
                       .arg(result.Chunk)
                       .arg(DelayText(way.DelayWord), RateText(way.Rate))
                       .arg(result.Reads);
    if (result.Retries > 0) text += QStringLiteral(", %1 asked again").arg(result.Retries);
    if (result.Rereads > 0)
        text += QStringLiteral(", %1 read again for a damage").arg(result.Rereads);
    return text;
}

// Returns a line for the details either way, so failing to keep the bytes does not change the
// snapshot's own outcome. Commit is reached only after a full write.
QString TCommandRunner::KeepBadPicture(const QByteArray& fileName, const QByteArray& picture) {
    TPictureFile kept;
    const QString name = QFile::decodeName(fileName);
    if (kept.Open(PicturePath(fileName)) &&
        kept.Write(reinterpret_cast<const uint8_t*>(picture.constData()),
                   static_cast<size_t>(picture.size())) &&
        kept.Commit())
        return QStringLiteral("the picture as downloaded kept in %1").arg(name);
    return QStringLiteral("cannot keep the picture in %1: %2").arg(name, kept.ErrorText());
}
