/*
 * Carries out the steps of one module's test by running command line commands and turning their
 * results into step records. ReadFound has to come first: its figures are what Compression picks
 * its value against and what Restore puts back and compares with. The steps between may come in
 * any order, with baud_ and storedSize_ carrying the module's state from one to the next. Commands
 * go through Command, which feeds the step's log and keeps baud_ current; only Restore's motion
 * setting goes to the link directly.
 */
#include "module_test/module_steps.h"

#include <QDir>
#include <QFile>

#include "camera/camera_link.h"
#include "camera/jpeg_frame_size.h"
#include "camera/protocol.h"
#include "cli/boot_text.h"
#include "cli/command_runner.h"
#include "cli/module_restart.h"
#include "cli/setting_words.h"

using Vc0706::TPictureSize;

namespace {

// The settings the test compares before and after, as info tells them.
const QStringList ComparedSettings = {
    QStringLiteral("stored_baud"), QStringLiteral("stored_size"),
    QStringLiteral("compression"), QStringLiteral("stored_compression"),
    QStringLiteral("colour"),      QStringLiteral("motion"),
};

TStepRecord Outcome(TStepOutcome outcome, const QString& text) {
    TStepRecord step;
    step.Outcome = outcome;
    step.Text = text;
    return step;
}

TCliCommand CommandOf(TCliCommandKind kind) {
    TCliCommand command;
    command.Kind = kind;
    return command;
}

// Words for the restore's text only; the comparison itself is made on the JSON values. The test
// for null comes first, so that a value not known reads "unknown" and not 0 or off, and the keyed
// cases come before the general number, which would write compression in decimal.
QString ValueText(const QString& key, const QJsonValue& value) {
    if (value.isNull() || value.isUndefined()) return QStringLiteral("unknown");
    if (key == QLatin1String("compression") || key == QLatin1String("stored_compression"))
        return ByteText(static_cast<uint8_t>(value.toInt()));
    if (key == QLatin1String("motion"))
        return value.toBool() ? QStringLiteral("on") : QStringLiteral("off");
    if (value.isDouble()) return QString::number(value.toInt());
    return value.toString();
}

}  // namespace

TModuleSteps::TModuleSteps(const TTestPlan& plan, const TModuleTestOptions& options,
                           TCommandRunner& runner, Vc0706::TCameraLink& link, TStepLog& log,
                           int baud)
    : plan_(plan), options_(options), runner_(runner), link_(link), log_(log), baud_(baud) {}

// A failed info does not end the test. found_ and storedSize_ then stay empty, so Compression
// falls back on 0x50 and the first picture sets its size, and Restore fails with the reason kept
// in foundError_.
bool TModuleSteps::ReadFound() {
    const TCommandResult info = Command(CommandOf(TCliCommandKind::Info));
    if (!info.Ok) {
        foundError_ = info.Text;
        return false;
    }
    found_ = info.Figures;
    // Read after Command, which may have changed baud_ from info's own figures.
    foundBaud_ = baud_;
    // When the size cannot be parsed storedSize_ stays unset. An empty optional differs from every
    // size, so the first Picture sends the size command.
    if (const auto size = ParseSize(found_.value(QLatin1String("stored_size")).toString()))
        storedSize_ = *size;
    return true;
}

TStepRecord TModuleSteps::Run(const TPlanStep& step) {
    // No default, so that a compiler can warn of a kind left out. Pictures is listed only for
    // that: it needs a record per size, and Run returns one.
    switch (step.Kind) {
        case TStepKind::Version:
            return Version();
        case TStepKind::Reset:
            return Reset(step.LimitSeconds);
        case TStepKind::Compression:
            return Compression(step.Compression);
        case TStepKind::Motion:
            return Motion(step);
        case TStepKind::Tv:
            return Tv();
        case TStepKind::Rate:
            return Rate(step.Baud);
        case TStepKind::Pictures:
            break;
    }
    return Failed(QStringLiteral("no such step"));
}

TStepRecord TModuleSteps::Passed(const QString& text) {
    return Outcome(TStepOutcome::Passed, text);
}

TStepRecord TModuleSteps::Failed(const QString& text) {
    return Outcome(TStepOutcome::Failed, text);
}

TCommandResult TModuleSteps::Command(const TCliCommand& command) {
    // The notices are logged ahead of the result, so the result line closes the command's part of
    // the log.
    const TCommandResult result = runner_.Run(command);
    for (const TCommandResult& notice : runner_.TakeNotices())
        log_.CommandLogAdd(ResultLine(notice));
    log_.CommandLogAdd(ResultLine(result));
    // Without a "baud" figure toInt returns its argument and the rate stays as it was. A rate that
    // is reported is taken even from a failed command, as Ok is not looked at here.
    baud_ = result.Figures.value(QLatin1String("baud")).toInt(baud_);
    return result;
}

TStepRecord TModuleSteps::Version() {
    const TCommandResult check = Command(CommandOf(TCliCommandKind::Check));
    if (!check.Ok) return Failed(check.Text);
    const QString version = check.Figures.value(QLatin1String("version")).toString();
    // With no expected version in the plan any version passes and is just named; otherwise the
    // match is exact.
    if (!plan_.ExpectedVersion.isEmpty() && version != plan_.ExpectedVersion)
        return Failed(QStringLiteral("%1, expected %2").arg(version, plan_.ExpectedVersion));
    return Passed(version);
}

TStepRecord TModuleSteps::Reset(double limitSeconds) {
    const TCommandResult reset = Command(CommandOf(TCliCommandKind::Reset));
    if (!reset.Ok) return Failed(reset.Text);
    const QJsonObject& figures = reset.Figures;
    // Put together from the figures again so that BootTextDescription can word it. Absent figures
    // become an empty version, 0 lines and not ended.
    TBootText boot;
    boot.Version = figures.value(QLatin1String("boot_version")).toString();
    boot.VideoLines = figures.value(QLatin1String("video_lines")).toInt();
    boot.Ended = figures.value(QLatin1String("ready")).toBool();
    // Tested before the limit, because an absent "ready_seconds" would read as 0 and pass any
    // limit.
    if (!boot.Ended)
        return Failed(
            QStringLiteral("no \"Init end\" in %1 s after the reset").arg(BootTextWaitMs / 1000));
    const double seconds = figures.value(QLatin1String("ready_seconds")).toDouble();
    const QString ready = QStringLiteral("%1, ready after %2 s")
                              .arg(BootTextDescription(boot))
                              .arg(seconds, 0, 'f', 2);
    // The limit is held against the ready time in the figures, not against how long the command
    // took. With a limit of 2, a ready time of 2.00 passes and 2.31 fails; 0 means no limit.
    if (limitSeconds > 0 && seconds > limitSeconds)
        return Failed(ready + QStringLiteral(", more than the limit of %1 s").arg(limitSeconds));
    if (!plan_.ExpectedVersion.isEmpty() && boot.Version != plan_.ExpectedVersion)
        return Failed(ready +
                      QStringLiteral(": the boot text names %1, expected %2")
                          .arg(boot.Version.isEmpty() ? QStringLiteral("no version") : boot.Version,
                               plan_.ExpectedVersion));
    // A plan with 0 lines leaves the video standard unchecked.
    if (plan_.VideoLines > 0 && boot.VideoLines != plan_.VideoLines)
        return Failed(ready + QStringLiteral(": expected %1 lines").arg(plan_.VideoLines));
    return Passed(ready);
}

TStepRecord TModuleSteps::Compression(int planned) {
    // An unknown value becomes -1, which equals neither candidate. So found 0x50 gives 0x36, while
    // found 0x36 or unknown gives 0x50. A planned value of 0 or more wins, even if the module has
    // it already.
    const int own = found_.value(QLatin1String("compression")).toInt(-1);
    // One the module does not have already, so that the read back tells.
    const int value = planned >= 0 ? planned : own == 0x50 ? 0x36 : 0x50;
    TCliCommand command = CommandOf(TCliCommandKind::Compression);
    command.Value = value;
    const TCommandResult set = Command(command);
    if (!set.Ok) return Failed(set.Text);
    return Passed(
        QStringLiteral("%1 set and read back").arg(ByteText(static_cast<uint8_t>(value))));
}

TStepRecord TModuleSteps::Motion(const TPlanStep& step) {
    if (!step.MotionSource)
        return Outcome(TStepOutcome::Skipped,
                       QStringLiteral("the plan says the bench has no motion source"));
    TCliCommand command = CommandOf(TCliCommandKind::Motion);
    command.Count = 1;
    // The limit is handed to the command as its timeout and the command's result decides the
    // outcome, so the test's loop does not measure this step again.
    command.TimeoutSeconds = step.LimitSeconds;
    const TCommandResult motion = Command(command);
    return motion.Ok ? Passed(motion.Text) : Failed(motion.Text);
}

TStepRecord TModuleSteps::Tv() {
    // Off comes last, so a step that passes leaves the output off. A failed "on" returns at once
    // and "off" is not sent.
    for (const bool on : {true, false}) {
        TCliCommand command = CommandOf(TCliCommandKind::Tv);
        command.TvOn = on;
        const TCommandResult tv = Command(command);
        if (!tv.Ok)
            return Failed((on ? QStringLiteral("on: ") : QStringLiteral("off: ")) + tv.Text);
    }
    return Passed(QStringLiteral("on and off acknowledged (the module cannot be asked)"));
}

TStepRecord TModuleSteps::Rate(int planned) {
    // Kept now, because Command overwrites baud_ with the rate a command reports.
    const int from = baud_;
    // From 38400 the step goes to 57600 and from any other rate to 38400, so the rate really
    // changes unless the plan names the one in use.
    const int to = planned > 0 ? planned : from == 38400 ? 57600 : 38400;
    TCliCommand change = CommandOf(TCliCommandKind::Baud);
    change.Value = to;
    const TCommandResult there = Command(change);
    if (!there.Ok) return Failed(there.Text);
    // A failed check is not returned until the way back has been tried; returning here would leave
    // the following steps at the test's rate. When both fail, the check's text is the one
    // reported.
    const TCommandResult check = Command(CommandOf(TCliCommandKind::Check));
    change.Value = from;
    const TCommandResult back = Command(change);
    if (!check.Ok) return Failed(QStringLiteral("at %1: %2").arg(RateText(to), check.Text));
    if (!back.Ok) return Failed(QStringLiteral("back to %1: %2").arg(RateText(from), back.Text));
    return Passed(
        QStringLiteral("%1 to %2 and back, answered at each").arg(RateText(from), RateText(to)));
}

TStepRecord TModuleSteps::Picture(TPictureSize size) {
    // The command is sent only when the size differs from the one last found or set. storedSize_
    // changes only after success, so a repeat of a size that failed sends it again.
    if (storedSize_ != size) {
        TCliCommand command = CommandOf(TCliCommandKind::Size);
        command.Size = size;
        const TCommandResult set = Command(command);
        if (!set.Ok) return Failed(QStringLiteral("size: ") + set.Text);
        storedSize_ = size;
    }
    QString directory = options_.PictureDirectory;
    if (directory.isEmpty()) {
        // Made by the first picture that needs it and shared by the later ones. QTemporaryDir
        // removes the directory when this object is destroyed.
        if (!scratch_) scratch_.emplace();
        directory = scratch_->path();
    }
    const QString file =
        QDir(directory).filePath(QStringLiteral("picture-%1.jpg").arg(SizeText(size)));
    // Only the command gets the doubled form: a directory a%b is a%%b in OutputFile, while the
    // read below opens the plain path in file.
    TCliCommand snapshot = CommandOf(TCliCommandKind::Snapshot);
    // The snapshot's name is a pattern: a % of the directory's stays one.
    snapshot.OutputFile = QFile::encodeName(file).replace("%", "%%");
    snapshot.Fast = true;  // at the line's speed, checked as every download is
    const TCommandResult taken = Command(snapshot);
    if (!taken.Ok) return Failed(taken.Text);

    QFile picture(file);
    QByteArray bytes;
    // A file that does not open leaves bytes empty, and the scan of zero bytes decides the
    // outcome.
    if (picture.open(QIODevice::ReadOnly)) bytes = picture.readAll();
    TPictureSize inHeader;
    const Vc0706::TFrameHeaderScan scan =
        Vc0706::ScanFrameHeader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                static_cast<int>(bytes.size()), inHeader);
    // Begins as a pass and is replaced as a whole when the header is absent or names another size.
    // The header is the proof that the size asked for was the one taken; its size counts only
    // after Found.
    TStepRecord record = Passed(
        QStringLiteral("%1 bytes, frame header %2").arg(bytes.size()).arg(SizeText(inHeader)));
    if (scan != Vc0706::TFrameHeaderScan::Found)
        record = Failed(QStringLiteral("the picture has no frame header"));
    else if (inHeader != size)
        record = Failed(QStringLiteral("the frame header says %1").arg(SizeText(inHeader)));
    // A kept picture is attached to a failed record too, so that a bad one can be looked at.
    // Otherwise the bytes are already read and the file can go; remove() closes it first.
    if (options_.PictureDirectory.isEmpty())
        picture.remove();
    else
        record.Pictures.append(file);
    return record;
}

TStepRecord TModuleSteps::Restore() {
    // Without the found settings there is nothing to go back to, so no command is sent and the
    // module stays as the steps left it.
    if (!foundError_.isEmpty())
        return Failed(QStringLiteral("the settings were not read at the start: ") + foundError_);
    // What the steps change, back as it was: the session rate first, the rest
    // at it, and the rate again after a restart of the size's.
    auto rateBack = [this] {
        if (baud_ == foundBaud_) return;
        TCliCommand rate = CommandOf(TCliCommandKind::Baud);
        rate.Value = foundBaud_;
        // The result is not used here: a rate that did not come back shows in the next info or in
        // the rate comparison at the end.
        Command(rate);
    };
    rateBack();
    const TCommandResult now = Command(CommandOf(TCliCommandKind::Info));
    if (!now.Ok) return Failed(QStringLiteral("the settings cannot be read: ") + now.Text);
    // A key absent from both readings counts as equal, and one absent from a single reading as
    // different.
    auto differs = [&](const QJsonObject& figures, const QString& key) {
        return figures.value(key) != found_.value(key);
    };
    if (differs(now.Figures, QStringLiteral("stored_size"))) {
        if (const auto size = ParseSize(found_.value(QLatin1String("stored_size")).toString())) {
            TCliCommand command = CommandOf(TCliCommandKind::Size);
            command.Size = *size;
            // Success is not checked here either; the second info tells what the module really
            // has.
            Command(command);
        }
    }
    // The type test keeps an unknown value from being written: toInt would turn it into 0.
    if (differs(now.Figures, QStringLiteral("compression")) &&
        found_.value(QLatin1String("compression")).isDouble()) {
        TCliCommand command = CommandOf(TCliCommandKind::Compression);
        command.Value = found_.value(QLatin1String("compression")).toInt();
        Command(command);
    }
    // This bypasses Command, so no result line is logged for it and only the info below shows
    // whether it worked.
    if (differs(now.Figures, QStringLiteral("motion")) &&
        found_.value(QLatin1String("motion")).isBool())
        link_.SetMotionDetection(found_.value(QLatin1String("motion")).toBool()
                                     ? Vc0706::Protocol::MotionOn
                                     : Vc0706::Protocol::MotionOff);
    rateBack();
    const TCommandResult after = Command(CommandOf(TCliCommandKind::Info));
    if (!after.Ok) return Failed(QStringLiteral("the settings cannot be read: ") + after.Text);
    QStringList changed;
    QStringList same;
    // Of these keys only stored_size, compression and motion are put back by name above. A
    // difference in the others is reported and no more.
    for (const QString& key : ComparedSettings) {
        // The underscores go from a copy, for the text only: stored_size reads "stored size",
        // while the lookups need the key itself.
        const QString label = QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
        if (differs(after.Figures, key))
            changed.append(QStringLiteral("%1 %2, found %3")
                               .arg(label, ValueText(key, after.Figures.value(key)),
                                    ValueText(key, found_.value(key))));
        else
            same.append(QStringLiteral("%1 %2").arg(label, ValueText(key, found_.value(key))));
    }
    // The session rate is not among the compared keys, so it is checked apart, against the rate
    // kept by ReadFound.
    if (baud_ != foundBaud_)
        changed.append(
            QStringLiteral("rate %1, found %2").arg(RateText(baud_), RateText(foundBaud_)));
    // One difference fails the step, and the text then names just the differences; the settings
    // that match are listed only on a pass.
    if (!changed.isEmpty())
        return Failed(QStringLiteral("not as found: ") + changed.join(QStringLiteral("; ")));
    return Passed(QStringLiteral("as found: ") + same.join(QStringLiteral(", ")));
}
