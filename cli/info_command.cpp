// info: every setting of the module that it tells, a line each, and what
// it does not tell named with the reason.

#include <QJsonValue>

#include "camera/camera_link.h"
#include "camera/hex_text.h"
#include "camera/module_exchange.h"
#include "camera/module_settings.h"
#include "camera/picture_header.h"
#include "cli/command_runner.h"
#include "cli/setting_words.h"

using namespace Vc0706;

// Asks the module for its version first, and only if that succeeds goes on to read the settings
// one by one from the EEPROM, a chip register and dedicated queries. Each answer passes through
// the item lambda, which fills three collections together: figures for JSON, details for the text
// lines and unread for the reasons. A setting that cannot be read does not fail the command; once
// the version is known, the result is Ok.
TCommandResult TCommandRunner::Info(bool picture) {
    const QString name = QStringLiteral("info");
    const TModuleReply version = AskVersion(link_);
    if (!version.Ok()) {
        // Every failure except a refusal or a closed port counts as unanswered here, so a damaged
        // reply does too, not just silence.
        unanswered_ = version.End != TReplyEnd::Refused && version.End != TReplyEnd::PortClosed;
        return FailedResult(name, ReplyFaultText(version));
    }
    // Leading and trailing white space goes and inner runs become single spaces, which keeps the
    // version on one line.
    const QString versionText = QString::fromLatin1(version.Data).simplified();
    QJsonObject figures{{QStringLiteral("version"), versionText},
                        {QStringLiteral("serial_number"), link_.SerialNumber()}};
    QStringList details{QStringLiteral("serial number: %1").arg(link_.SerialNumber()),
                        QStringLiteral("rate: ") + RateText(baud_)};
    QJsonObject unread;
    // An item the module does not tell: null in the figures, the reason in words.
    auto item = [&](const QString& key, const QString& label, const std::optional<QString>& text,
                    const QJsonValue& value, const QString& why) {
        // The value argument is computed by the caller even when text is empty, so the
        // placeholders passed below, such as 0 or an empty string, never reach the figures: null
        // is stored instead.
        figures.insert(key, text ? value : QJsonValue());
        if (!text) unread.insert(key, why);
        details.append(label + QStringLiteral(": ") +
                       (text ? *text : QStringLiteral("unknown (") + why + QLatin1Char(')')));
    };

    const TModuleReply rate = ReadData(link_, TDataType::I2cEeprom, EepromAddress::StoredRate, 2);
    // Zero stands for unknown and covers a failed read, a reply that is not two bytes long, and a
    // divider for which RateOfDivider gives no rate. The size test must come before the two bytes
    // are indexed.
    const int storedRate =
        rate.Ok() && rate.Data.size() == 2
            ? RateOfDivider(static_cast<uint8_t>(rate.Data[0]), static_cast<uint8_t>(rate.Data[1]))
            : 0;
    item(QStringLiteral("stored_baud"), QStringLiteral("stored rate"),
         storedRate > 0 ? std::optional<QString>(RateText(storedRate)) : std::nullopt, storedRate,
         rate.Ok()
             ? QStringLiteral("divider %1 is none of the module's rates").arg(HexText(rate.Data))
             : ReplyFaultText(rate));

    const TModuleReply size = ReadData(link_, TDataType::I2cEeprom, EepromAddress::StoredSize, 1);
    const std::optional<uint8_t> sizeCode = SingleByte(size);
    // There are two ways to end up without a size: no single byte came, or its code is not a known
    // one. The reason below tells them apart, giving the code in the second case and the reply's
    // fault in the first.
    const std::optional<TPictureSize> storedSize = sizeCode ? SizeOfCode(*sizeCode) : std::nullopt;
    item(QStringLiteral("stored_size"), QStringLiteral("stored size"),
         storedSize ? std::optional<QString>(SizeText(*storedSize)) : std::nullopt,
         storedSize ? SizeText(*storedSize) : QString(),
         sizeCode ? QStringLiteral("code %1").arg(ByteText(*sizeCode)) : ReplyFaultText(size));

    // The picture header is read only on request; otherwise the figures hold null with a hint, and
    // the text lines leave the picture size out altogether.
    if (picture) {
        const TPictureHeader header = ReadPictureHeader(link_);
        const bool read = header.End == THeaderReadEnd::Read;
        item(QStringLiteral("picture_size"), QStringLiteral("picture size"),
             read ? std::optional<QString>(SizeText(header.Size)) : std::nullopt,
             SizeText(header.Size), PictureHeaderFaultText(header.End));
    } else {
        figures.insert(QStringLiteral("picture_size"), QJsonValue());
        unread.insert(QStringLiteral("picture_size"), QStringLiteral("not asked: info --picture"));
    }

    // This is the compression in the chip register, while the next read takes the one stored in
    // the EEPROM. The two can differ, so they are separate items.
    const TModuleReply session =
        ReadData(link_, TDataType::ChipRegister, SessionCompressionRegister, 1);
    const std::optional<uint8_t> sessionByte = SingleByte(session);
    item(QStringLiteral("compression"), QStringLiteral("compression"),
         sessionByte ? std::optional<QString>(ByteText(*sessionByte)) : std::nullopt,
         sessionByte.value_or(0), ReplyFaultText(session));

    const TModuleReply stored =
        ReadData(link_, TDataType::I2cEeprom, EepromAddress::StoredCompression, 1);
    const std::optional<uint8_t> storedByte = SingleByte(stored);
    item(QStringLiteral("stored_compression"), QStringLiteral("stored compression"),
         storedByte ? std::optional<QString>(ByteText(*storedByte)) : std::nullopt,
         storedByte.value_or(0), ReplyFaultText(stored));

    const TModuleReply colour = AskColourMode(link_);
    // The emptiness test guards back() below, which needs at least one byte. The mode is taken
    // from the last byte of the reply.
    const bool colourKnown = colour.Ok() && !colour.Data.isEmpty();
    const QString colourText =
        colourKnown ? ColourModeText(static_cast<TColourMode>(colour.Data.back())) : QString();
    item(QStringLiteral("colour"), QStringLiteral("colour"),
         colourKnown ? std::optional<QString>(colourText) : std::nullopt, colourText,
         colour.Ok() ? QStringLiteral("an empty reply") : ReplyFaultText(colour));

    // No exchange takes place for this item, so it is null in the figures and listed under unread
    // in every run.
    item(QStringLiteral("tv"), QStringLiteral("tv out"), std::nullopt, QJsonValue(),
         QStringLiteral("the module cannot be asked"));

    const TModuleReply motion = AskMotionStatus(link_);
    const std::optional<uint8_t> motionByte = SingleByte(motion);
    // Any value other than zero counts as on; the figure is a boolean, not the byte itself.
    item(QStringLiteral("motion"), QStringLiteral("motion detection"),
         motionByte
             ? std::optional<QString>(*motionByte ? QStringLiteral("on") : QStringLiteral("off"))
             : std::nullopt,
         motionByte.value_or(0) != 0, ReplyFaultText(motion));

    if (!unread.isEmpty()) figures.insert(QStringLiteral("unread"), unread);
    TCommandResult result = OkResult(name, versionText, figures);
    result.Details = details;
    return result;
}
