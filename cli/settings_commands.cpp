// The module's own settings, set the way the module keeps them: a session
// setting at once, a stored one in the EEPROM and then a reset, and each
// checked afterwards where the module lets it be read back.

#include <QJsonValue>

#include "camera/camera_link.h"
#include "camera/hex_text.h"
#include "camera/module_exchange.h"
#include "camera/module_settings.h"
#include "camera/picture_header.h"
#include "cli/camera_probe.h"
#include "cli/command_runner.h"
#include "cli/module_restart.h"
#include "cli/setting_words.h"

using namespace Vc0706;

namespace {

// Counts the first read too: at most three reads with two pauses between them.
constexpr int FirstPictureTries = 3;
constexpr uint32_t FirstPicturePauseMs = 1000;

QByteArray OneByte(uint8_t value) { return QByteArray(1, static_cast<char>(value)); }

}  // namespace

// Reads again only while the camera gives no picture length; any other end, good or bad, is
// returned at once. An interrupt during a pause still lets the read after it run, since the flag
// is tested at the head of the loop.
TPictureHeader TCommandRunner::FirstPictureHeader() {
    // Modules may take a moment after "Init end" before their first picture.
    TPictureHeader header = ReadPictureHeader(link_);
    for (int tries = 1;
         header.End == THeaderReadEnd::NoLength && tries < FirstPictureTries && !interrupted_;
         ++tries) {
        TCameraLink::PumpDelay(FirstPicturePauseMs);
        header = ReadPictureHeader(link_);
    }
    return header;
}

// The request goes out at the old rate, the port follows only after the acknowledgement, and a
// version request at the new rate then shows whether the camera is there. The rate must have a
// divider, because the result of DividerOfRate is used unchecked. After a refusal the port and
// baud_ are as before.
TCommandRunner::TRateChange TCommandRunner::ChangeSessionRate(int baud) {
    TRateChange change;
    change.Reply = SetSessionRate(link_, *DividerOfRate(baud));
    if (!change.Reply.Ok()) {
        change.End = TRateChangeEnd::Refused;
        return change;
    }
    change.PortFailure = MoveLineTo(baud);
    if (!change.PortFailure.isEmpty())
        change.End = TRateChangeEnd::PortFailed;
    else
        change.End = AskVersion(link_).Ok() ? TRateChangeEnd::Heard : TRateChangeEnd::NotHeard;
    return change;
}

// Moves only this side of the line; the camera is told separately through SetSessionRate. Returns
// the reason for a failure, or an empty string, and baud_ changes only once the port has opened,
// so it doesn't claim a rate that was not reached.
QString TCommandRunner::MoveLineTo(int baud) {
    const QString failed = OpenAtRate(link_, baud);
    if (!failed.isEmpty()) return failed;
    baud_ = baud;
    rateNamed_ = baud_ != DefaultRate;
    return {};
}

// Returns 0 when the EEPROM cannot be read, which RestartAndFind takes as "stay at the current
// rate". The high byte comes first, in the order Baud writes it.
int TCommandRunner::StoredRate() {
    const TModuleReply reply = ReadData(link_, TDataType::I2cEeprom, EepromAddress::StoredRate, 2);
    if (!reply.Ok() || reply.Data.size() != 2) return 0;
    return RateOfDivider(static_cast<uint8_t>(reply.Data[0]), static_cast<uint8_t>(reply.Data[1]));
}

// Resets the module and makes contact again, returning an empty string when it answers. The caller
// passes the rate the module will start with, read before the reset, because a session rate in use
// now may differ from it. Success does not promise that rate: the search may end at another one,
// so a caller that cares must compare baud_.
QString TCommandRunner::RestartAndFind(int bootRate) {
    const int rate = bootRate > 0 ? bootRate : baud_;
    switch (RestartModule(link_, rate)) {
        case TRestartEnd::NotReset:
            unanswered_ = true;
            return QStringLiteral("the reset got no acknowledgement");
        case TRestartEnd::PortFailed:
            return QStringLiteral("the port could not be opened at %1").arg(RateText(rate));
        // A restart whose end was not seen is treated like a finished one, since the version
        // request below decides.
        case TRestartEnd::Ready:
        case TRestartEnd::Unended:
            break;
    }
    baud_ = rate;
    rateNamed_ = baud_ != DefaultRate;
    if (AskVersion(link_).Ok()) return {};
    // The search over other rates runs only when the rate is not pinned; a pinned rate that gets
    // no answer is a failure.
    if (!ratePinned_)
        return FindRateAgain() ? QString()
                               : QStringLiteral("after the reset the camera answers at no rate");
    return QStringLiteral("after the reset the camera does not answer at %1").arg(RateText(rate));
}

// Stores the size, reads it back, resets the module and then measures a real picture. Each step
// has its own failure text, so the user learns how far the change got: once the read-back agrees,
// later failures say that the size is stored.
TCommandResult TCommandRunner::Size(TPictureSize size) {
    const QString name = QStringLiteral("size");
    const QString wanted = SizeText(size);
    const QJsonObject asked{{QStringLiteral("size"), wanted}};
    // A size that came through ParseSize has a code, so the 0 does not come into play for it.
    const uint8_t code = CodeOfSize(size).value_or(0);
    // Must come before the write: a reason in the text ends the command with the EEPROM untouched.
    const QString noBackup = EnsureBackup();
    if (!noBackup.isEmpty()) return FailedResult(name, noBackup, asked);
    const TModuleReply write =
        WriteData(link_, TDataType::I2cEeprom, EepromAddress::StoredSize, OneByte(code));
    if (!write.Ok())
        return FailedResult(name, QStringLiteral("not stored: ") + ReplyFaultText(write), asked);
    const std::optional<uint8_t> readBack =
        SingleByte(ReadData(link_, TDataType::I2cEeprom, EepromAddress::StoredSize, 1));
    // An empty optional is unequal to every code, so a failed read-back also ends here and is
    // reported as "nothing".
    if (readBack != code)
        return FailedResult(name,
                            QStringLiteral("%1 written as %2, read back %3")
                                .arg(wanted, ByteText(code),
                                     readBack ? ByteText(*readBack) : QStringLiteral("nothing")),
                            asked);

    // The stored size takes effect at a restart; the picture after it tells.
    const QString lost = RestartAndFind(StoredRate());
    if (!lost.isEmpty())
        return FailedResult(name, wanted + QStringLiteral(" stored, but ") + lost, asked);
    const TPictureHeader header = FirstPictureHeader();
    if (header.End != THeaderReadEnd::Read)
        return FailedResult(
            name, wanted + QStringLiteral(" stored, but ") + PictureHeaderFaultText(header.End),
            asked);
    QJsonObject figures = asked;
    figures.insert(QStringLiteral("picture_size"), SizeText(header.Size));
    // The frame header tells the size really delivered, which the EEPROM read-back alone cannot
    // prove.
    if (header.Size != size)
        return FailedResult(name,
                            QStringLiteral("%1 stored, the module still delivers %2")
                                .arg(wanted, SizeText(header.Size)),
                            figures);
    return OkResult(name, wanted, figures);
}

// One path serves both targets: the chip register for this session, or the EEPROM for good. Write
// and read-back are the same for both; the backup before and the reset after belong to the stored
// case.
TCommandResult TCommandRunner::Compression(uint8_t value, bool stored) {
    const QString name = QStringLiteral("compression");
    const QString wanted = ByteText(value);
    QJsonObject figures{{QStringLiteral("compression"), value}, {QStringLiteral("stored"), stored}};
    const TDataType type = stored ? TDataType::I2cEeprom : TDataType::ChipRegister;
    const uint16_t address = stored ? EepromAddress::StoredCompression : SessionCompressionRegister;
    if (stored) {
        const QString noBackup = EnsureBackup();
        if (!noBackup.isEmpty()) return FailedResult(name, noBackup, figures);
    }
    const TModuleReply write = WriteData(link_, type, address, OneByte(value));
    if (!write.Ok()) {
        // Marks the camera as silent only when no reply came at all; a refusal is still an answer.
        unanswered_ = write.End == TReplyEnd::NoReply;
        return FailedResult(name, QStringLiteral("not written: ") + ReplyFaultText(write), figures);
    }
    const std::optional<uint8_t> readBack = SingleByte(ReadData(link_, type, address, 1));
    if (readBack != value)
        return FailedResult(
            name,
            QStringLiteral("%1 written, read back %2")
                .arg(wanted, readBack ? ByteText(*readBack) : QStringLiteral("nothing")),
            figures);
    // A session value is finished here, because it is already in the register that was read back.
    if (!stored) return OkResult(name, wanted + QStringLiteral(" for this session"), figures);

    const QString lost = RestartAndFind(StoredRate());
    if (!lost.isEmpty())
        return FailedResult(name, wanted + QStringLiteral(" stored, but ") + lost, figures);
    // After the reset the session register is read, not the EEPROM: it shows whether the module
    // took up the stored value.
    const std::optional<uint8_t> inUse =
        SingleByte(ReadData(link_, TDataType::ChipRegister, SessionCompressionRegister, 1));
    if (inUse != value)
        return FailedResult(
            name,
            QStringLiteral("%1 stored, the module uses %2 after the reset")
                .arg(wanted, inUse ? ByteText(*inUse) : QStringLiteral("nothing it tells")),
            figures);
    return OkResult(name, wanted + QStringLiteral(" stored, in use after the reset"), figures);
}

// For a session the camera and the port change at once and the answer at the new rate is the
// proof. For a stored rate the line stays as it is until the EEPROM word has been read back, and
// only the reset moves both sides. The rate must have a divider, as it is used unchecked.
TCommandResult TCommandRunner::Baud(int baud, bool stored) {
    const QString name = QStringLiteral("baud");
    const int before = baud_;
    const TRateDivider divider = *DividerOfRate(baud);
    const QJsonObject figures{{QStringLiteral("requested"), baud},
                              {QStringLiteral("stored"), stored}};
    if (!stored) {
        const TRateChange change = ChangeSessionRate(baud);
        switch (change.End) {
            case TRateChangeEnd::Refused:
                unanswered_ = change.Reply.End == TReplyEnd::NoReply;
                return FailedResult(name,
                                    QStringLiteral("%1; the camera is left at %2")
                                        .arg(ReplyFaultText(change.Reply), RateText(before)),
                                    figures);
            // The camera has already acknowledged at this point, so the text names the new rate as
            // the one it is left at.
            case TRateChangeEnd::PortFailed:
                return FailedResult(
                    name,
                    QStringLiteral("the port cannot follow: %1; the camera is left at %2")
                        .arg(change.PortFailure, RateText(baud)),
                    figures);
            case TRateChangeEnd::Heard:
                return OkResult(name, RateText(baud) + QStringLiteral(" for this session"),
                                figures);
            case TRateChangeEnd::NotHeard:
                break;
        }
        // Not heard at the new rate: perhaps it never changed.
        if (MoveLineTo(before).isEmpty() && AskVersion(link_).Ok())
            return FailedResult(
                name,
                QStringLiteral("acknowledged, but the camera stays at %1").arg(RateText(before)),
                figures);
        // With no answer at either rate, the line is left at the rate the camera acknowledged, and
        // baud_ follows it.
        MoveLineTo(baud);
        return FailedResult(name,
                            QStringLiteral("no answer at %1 or %2; a reset or power cycle brings "
                                           "the camera back at its stored rate")
                                .arg(RateText(baud), RateText(before)),
                            figures);
    }

    const QString noBackup = EnsureBackup();
    if (!noBackup.isEmpty()) return FailedResult(name, noBackup, figures);
    QByteArray word;
    // High byte first, as StoredRate reads it; the other order would read back as a different
    // divider.
    word.append(static_cast<char>(divider.High));
    word.append(static_cast<char>(divider.Low));
    const TModuleReply write =
        WriteData(link_, TDataType::I2cEeprom, EepromAddress::StoredRate, word);
    if (!write.Ok())
        return FailedResult(name,
                            QStringLiteral("not stored: %1; the camera is left at %2")
                                .arg(ReplyFaultText(write), RateText(before)),
                            figures);
    // A failed read gives 0, which also differs from the wanted rate, so the reset is not made on
    // an unproven word.
    if (StoredRate() != baud)
        return FailedResult(name,
                            QStringLiteral("%1 written, but the EEPROM reads back another rate; "
                                           "the camera is still at %2 until a reset")
                                .arg(RateText(baud), RateText(before)),
                            figures);
    // The stored rate was just confirmed, so it is passed on without another read.
    const QString lost = RestartAndFind(baud);
    if (!lost.isEmpty())
        return FailedResult(name, RateText(baud) + QStringLiteral(" stored, but ") + lost, figures);
    // The camera may have been found at another rate by the search; that counts as a failure
    // although it answers.
    if (baud_ != baud)
        return FailedResult(
            name,
            QStringLiteral("%1 stored, but after the reset the camera answers at %2")
                .arg(RateText(baud), RateText(baud_)),
            figures);
    return OkResult(name, RateText(baud) + QStringLiteral(" stored, answered after the reset"),
                    figures);
}

// Tries the new number, then the old one, and leaves the link set to the number most likely to
// work: the new one on success, the old one if the camera still answers to it, and the new one
// again if neither answers.
TCommandResult TCommandRunner::Id(uint8_t serialNumber) {
    const QString name = QStringLiteral("id");
    const uint8_t before = link_.SerialNumber();
    const QJsonObject figures{{QStringLiteral("id"), serialNumber}};
    const TModuleReply change = SetModuleSerialNumber(link_, serialNumber);
    // The acknowledgement carries the old number; one with the new number
    // (or none) is no proof either way: the version request to the new one decides.
    if (change.End == TReplyEnd::Refused || change.End == TReplyEnd::PortClosed)
        return FailedResult(name, ReplyFaultText(change), figures);
    // The link must use the new number before the version request, or the question would go to the
    // old one.
    link_.SetSerialNumber(serialNumber);
    if (AskVersion(link_).Ok()) return OkResult(name, QString::number(serialNumber), figures);
    link_.SetSerialNumber(before);
    if (AskVersion(link_).Ok())
        return FailedResult(
            name,
            QStringLiteral("%1; the camera still answers to %2")
                .arg(change.Ok() ? QStringLiteral("acknowledged") : ReplyFaultText(change))
                .arg(before),
            figures);
    // Set only if the change itself got no reply; an acknowledged change shows that a camera was
    // there.
    unanswered_ = change.End == TReplyEnd::NoReply;
    link_.SetSerialNumber(serialNumber);
    return FailedResult(
        name,
        QStringLiteral("the camera answers neither to %1 nor to %2").arg(serialNumber).arg(before),
        figures);
}

// Sets the mode and asks for it back. The acknowledgement is enough for success: when the question
// fails the result is still good, but says that the mode was not read back. Only a different mode
// read back turns it into a failure.
TCommandResult TCommandRunner::Colour(TColourMode mode) {
    const QString name = QStringLiteral("colour");
    const QJsonObject figures{{QStringLiteral("colour"), ColourModeText(mode)}};
    const TModuleReply change = SetColourMode(link_, mode);
    if (!change.Ok()) {
        unanswered_ = change.End == TReplyEnd::NoReply;
        return FailedResult(name, ReplyFaultText(change), figures);
    }
    const TModuleReply asked = AskColourMode(link_);
    if (!asked.Ok() || asked.Data.isEmpty())
        return OkResult(name,
                        ColourModeText(mode) + QStringLiteral(", not read back: ") +
                            (asked.Ok() ? QStringLiteral("an empty reply") : ReplyFaultText(asked)),
                        figures);
    // The mode is the last byte of the reply; the emptiness test above makes back() valid.
    const auto now = static_cast<TColourMode>(asked.Data.back());
    if (now != mode)
        return FailedResult(name,
                            QStringLiteral("%1 acknowledged, the module reads back %2")
                                .arg(ColourModeText(mode), ColourModeText(now)),
                            figures);
    return OkResult(name, ColourModeText(mode), figures);
}

// Success rests on the acknowledgement alone, and the result text says so.
TCommandResult TCommandRunner::Tv(bool on) {
    const QString name = QStringLiteral("tv");
    const QString wanted = on ? QStringLiteral("on") : QStringLiteral("off");
    const QJsonObject figures{{QStringLiteral("tv"), on}};
    const TModuleReply change = SetTvOut(link_, on);
    if (!change.Ok()) {
        unanswered_ = change.End == TReplyEnd::NoReply;
        return FailedResult(name, ReplyFaultText(change), figures);
    }
    return OkResult(name, wanted + QStringLiteral(", unconfirmed: the module cannot be asked"),
                    figures);
}
