// tune: downloads pictures with each read size and delay at the highest rate
// the camera takes up to 115200, then with the best of them at each other
// rate from the present one up, and says which setting gave the fastest
// verified download.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>

#include "camera/camera_link.h"
#include "camera/module_settings.h"
#include "cli/capture_text.h"
#include "cli/command_runner.h"
#include "cli/setting_words.h"
#include "platform/app_services.h"

using namespace Vc0706;

namespace {

// Five sizes with four delays make 20 settings at the top rate, so with 3 pictures each that part
// takes 60 downloads.
constexpr uint32_t TuneChunks[] = {512, 1024, 2048, 4096, 8192};
constexpr int TuneDelayWords[] = {0, 100, 1000, 3000};  // 0, 1, 10 and 30 ms
constexpr int TuneRates[] = {9600, 19200, 38400, 57600, 115200};
const QByteArray Discarded = QByteArrayLiteral("/dev/null");

// The totals of one setting. Pictures counts each attempt, but Bytes and Ms grow together and just
// for completed downloads, so a failed one lowers neither the speed nor the line percentage.
struct TTuneRow {
    TDownloadWay Way;
    int Pictures = 0;
    int Failed = 0;
    int Retries = 0;  // requests asked again and chunks read again
    uint64_t Bytes = 0;
    uint32_t Ms = 0;  // of the verified pictures
    QString LastFault;

    // Zero when nothing was verified, which also avoids dividing by zero. For example, 48000 bytes
    // in 6000 ms are 8000 bytes/s; at 115200 baud the line carries 11520, so that is 69.4 %.
    double BytesPerSecond() const { return Ms > 0 ? Bytes * 1000.0 / Ms : 0; }
    // Of the line's limit at 10 bits a byte.
    double LinePercent() const { return 100.0 * BytesPerSecond() / (Way.Rate / 10.0); }
    // One failed picture rules a setting out, retries do not. The test on Bytes rules out a row
    // that was interrupted before its first picture.
    bool Clean() const { return Failed == 0 && Bytes > 0; }
};

// The field widths match the heading line in Tune; change both together or the columns drift
// apart.
QString RowText(const TTuneRow& row) {
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
        .arg(row.Way.Rate, 6)
        .arg(row.Way.Chunk, 5)
        .arg(DelayText(row.Way.DelayWord), 6)
        .arg(row.BytesPerSecond(), 8, 'f', 0)
        .arg(QString::number(row.LinePercent(), 'f', 1) + QStringLiteral(" %"), 7)
        .arg(row.Retries, 7)
        .arg(row.Failed, 6);
}

QJsonObject RowFigures(const TTuneRow& row) {
    return {{QStringLiteral("baud"), row.Way.Rate},
            {QStringLiteral("chunk"), static_cast<qint64>(row.Way.Chunk)},
            {QStringLiteral("delay_ms"), row.Way.DelayWord / 100.0},
            {QStringLiteral("bytes_per_second"), qRound(row.BytesPerSecond())},
            {QStringLiteral("line_percent"), row.LinePercent()},
            {QStringLiteral("pictures"), row.Pictures},
            {QStringLiteral("retries"), row.Retries},
            {QStringLiteral("failed"), row.Failed}};
}

// The options of a snapshot that downloads this way from a camera at startRate.
QString OptionsText(const TDownloadWay& way, int startRate) {
    // chopped(3) takes exactly three characters off the end of the delay's text, so a change to
    // how DelayText ends has to be matched here.
    const QString text = QStringLiteral("--chunk %1 --delay %2")
                             .arg(way.Chunk)
                             .arg(DelayText(way.DelayWord).chopped(3));
    // A camera that already starts at 115200 needs no raise, so --fast is left out for it.
    return way.Rate == 115200 && startRate < 115200 ? QStringLiteral("--fast ") + text : text;
}

}  // namespace

TCommandResult TCommandRunner::Tune(int pictures) {
    const QString name = QStringLiteral("tune");
    // Both values are noted before a rate change can touch them, because the end of the run puts
    // them back.
    const int start = baud_;
    const bool named = rateNamed_;
    QList<int> rates;
    // Starting at 38400 this leaves 38400, 57600 and 115200, which the reversal below turns round
    // so that the highest is tried first. A starting rate without a divider replaces the list and
    // is measured alone.
    for (int rate : TuneRates)
        if (rate >= start || !DividerOfRate(start)) rates.append(rate);
    if (!DividerOfRate(start)) rates = {start};
    std::reverse(rates.begin(), rates.end());

    QList<TTuneRow> rows;
    QStringList notes;
    // Downloads the pictures for one setting and appends its row, even when an interruption cuts
    // the count short, so the figures gathered so far still reach the result.
    const auto measure = [&](const TDownloadWay& way) {
        TTuneRow row;
        row.Way = way;
        for (int i = 0; i < pictures && !interrupted_; ++i) {
            const uint32_t began = platform::GetTickCount();
            const TCaptureResult result = Download(Discarded, Protocol::FreezeFrame, way);
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // gives 32 ms.
            const uint32_t ms = platform::GetTickCount() - began;
            ++row.Pictures;
            row.Retries += result.Retries + result.Rereads;
            if (result.End == TCaptureEnd::Completed) {
                row.Bytes += result.Length;
                row.Ms += ms;
            } else {
                ++row.Failed;
                row.LastFault = CaptureFailureText(result, QFile::decodeName(Discarded));
            }
        }
        rows.append(row);
        return row;
    };

    // The read sizes and delays at the first rate the camera takes.
    int top = 0;
    // Stops at the first rate taken, which is the highest because of the order. The rate already
    // in use counts as taken without a switch; refused ones leave a note for the details.
    for (int rate : rates) {
        if (interrupted_) break;
        const QString failed = rate == baud_ ? QString() : RaiseRate(rate);
        if (failed.isEmpty()) {
            top = rate;
            break;
        }
        notes.append(QStringLiteral("%1 not taken: %2").arg(RateText(rate), failed));
    }
    // No rate was settled on, so the measuring goes by the one in use.
    if (top == 0) top = baud_;
    for (uint32_t chunk : TuneChunks)
        for (int delay : TuneDelayWords)
            if (!interrupted_) measure({chunk, delay, true, false, top});

    // Orders better rows first, so min_element returns the best. Clean rows precede the others
    // whatever their speed: 3000 bytes/s without a failure beats 9000 with one.
    const auto faster = [](const TTuneRow& a, const TTuneRow& b) {
        if (a.Clean() != b.Clean()) return a.Clean();
        return a.BytesPerSecond() > b.BytesPerSecond();
    };
    TTuneRow bestAtTop = *std::min_element(rows.begin(), rows.end(), faster);
    // The best of them at the slower rates, down to the one the camera was at.
    for (int rate : rates) {
        // Rates above the top one were refused and the top one is already measured. From 19200
        // with a top of 115200, this leaves 57600, 38400 and 19200. Without a clean setting there
        // is nothing worth carrying down.
        if (interrupted_ || rate >= top || !bestAtTop.Clean()) continue;
        const QString failed = RaiseRate(rate);
        if (!failed.isEmpty()) {
            notes.append(QStringLiteral("%1 not taken: %2").arg(RateText(rate), failed));
            continue;
        }
        // Chunk and delay stay those of the best row at the top rate; just the rate varies here.
        TDownloadWay way = bestAtTop.Way;
        way.Rate = rate;
        measure(way);
    }
    // Done after an interruption too, and before the result is built, since a failure to return
    // changes both its details and its status.
    const QString notBack = baud_ != start ? PutRateBack(start, named) : QString();
    if (baud_ == start) rateNamed_ = named;

    QStringList details{QStringLiteral("  baud chunk  delay  bytes/s  line % retries failed")};
    QJsonArray settings;
    for (const TTuneRow& row : rows) {
        details.append(RowText(row));
        settings.append(RowFigures(row));
    }
    details += notes;
    QJsonObject figures{{QStringLiteral("settings"), settings}};
    if (!notBack.isEmpty()) {
        details.append(
            QStringLiteral("the rate not put back to %1: %2").arg(RateText(start), notBack));
        figures.insert(QStringLiteral("rate_restored"), false);
    }
    TCommandResult result;
    const TTuneRow best = *std::min_element(rows.begin(), rows.end(), faster);
    // Interruption is tested first, so a partial run is not reported as a success even if it holds
    // a clean row.
    if (interrupted_) {
        result = FailedResult(name, QStringLiteral("interrupted"), figures);
        result.Interrupted = true;
    } else if (rows.isEmpty() || !best.Clean()) {
        result = FailedResult(
            name,
            QStringLiteral("no setting gave a verified picture") +
                (best.LastFault.isEmpty() ? QString() : QStringLiteral(": ") + best.LastFault),
            figures);
    } else {
        figures.insert(QStringLiteral("best"), RowFigures(best));
        figures.insert(QStringLiteral("options"), OptionsText(best.Way, start));
        // A rate that was not put back makes the command fail although a best setting was found;
        // the text and figures still give that setting.
        result = notBack.isEmpty() ? OkResult(name, {}, figures) : FailedResult(name, {}, figures);
        result.Text = QStringLiteral("best %1 bytes/s (%2 % of the line) at %3 with %4")
                          .arg(best.BytesPerSecond(), 0, 'f', 0)
                          .arg(best.LinePercent(), 0, 'f', 1)
                          .arg(RateText(best.Way.Rate), OptionsText(best.Way, start));
        if (!notBack.isEmpty()) result.Text += QStringLiteral(", but the rate not put back");
    }
    result.Details = details;
    return result;
}
