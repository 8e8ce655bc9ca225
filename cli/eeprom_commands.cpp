// Raw reads and writes of the module's data, and its EEPROM's configuration
// area saved to a file, restored from one and backed up before a run's first
// stored write. Every EEPROM write covering the control interface byte needs
// --force: a wrong byte there leaves the serial line unusable.

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <algorithm>
#include <vector>

#include "camera/camera_link.h"
#include "camera/hex_line.h"
#include "camera/hex_text.h"
#include "camera/module_exchange.h"
#include "camera/module_settings.h"
#include "camera/picture_file.h"
#include "cli/command_runner.h"
#include "cli/eeprom_backup.h"
#include "cli/setting_words.h"
#include "cli/standard_output.h"

using namespace Vc0706;

namespace {

// Each command here builds a JSON figures object as it goes and hands it to FailedResult or
// OkResult, so a failure still reports what was learned before it. EepromSave, EepromRestore and
// EnsureBackup share ReadArea, which delivers either the whole configuration area or a fault text.
// RegisterWrite and EepromRestore follow one order: the control byte check, then EnsureBackup,
// then the writes, then a read back compared with what was sent. The runner's unanswered_ flag
// records that a failed exchange got no reply, and backupSaved_ limits the backup to one per
// runner.
const QString ControlByteText = QStringLiteral(
    "EEPROM 0x0007 is the serial interface's setting: a wrong byte leaves the "
    "line unusable; --force writes it");

// "eeprom 0x0019".
QString PlaceText(TDataType type, uint16_t address) {
    return DataTypeText(type) + QLatin1Char(' ') + AddressText(address);
}

// "1 byte", "3 bytes".
QString WrittenText(int bytes) {
    return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? QStringLiteral("byte")
                                                             : QStringLiteral("bytes"));
}

// True when byte lies in the count bytes from address on. Two bytes at 0x0006 cover 0x0007, as 7 <
// 6 + 2; one byte there does not, as 7 < 6 + 1 is false. The sum is made in qsizetype, so a range
// that ends past 0xFFFF does not wrap round to low addresses. A count of zero covers nothing.
bool Covers(uint16_t address, qsizetype count, uint16_t byte) {
    return address <= byte && byte < address + count;
}

// The types a write can be checked on by reading it back.
bool ReadsBack(TDataType type) {
    return type == TDataType::ChipRegister || type == TDataType::I2cEeprom;
}

// The reply's status among the figures, once a whole reply told it.
void AddStatus(QJsonObject& figures, const TModuleReply& reply) {
    // For the other ends no status is inserted, so the key's absence tells that there was no whole
    // reply to take one from.
    if (reply.End == TReplyEnd::Ok || reply.End == TReplyEnd::Refused)
        figures.insert(QStringLiteral("status"), static_cast<int>(reply.Status));
}

// The result of ReadArea. With a Fault set, Bytes may still hold the blocks read before it, so
// callers look at Fault first. Unanswered is set only beside a Fault and is what callers copy into
// unanswered_.
struct TAreaRead {
    QByteArray Bytes;  // the whole area when Fault is empty
    QString Fault;     // "EEPROM 0x0040: status 03 (format error)", "interrupted"
    bool Unanswered = false;
};

// The configuration area in reads of MaxDataCount bytes.
TAreaRead ReadArea(TCameraLink& link, const bool& interrupted) {
    TAreaRead area;
    for (int offset = 0; offset < ConfigurationSize; offset += MaxDataCount) {
        if (interrupted) {
            area.Fault = QStringLiteral("interrupted");
            return area;
        }
        const auto address = static_cast<uint16_t>(ConfigurationStart + offset);
        // The last block is cut to what remains: for an area of 256 bytes and a limit of, say,
        // 100, the counts would be 100, 100 and 56.
        const auto count = static_cast<uint8_t>(std::min(MaxDataCount, ConfigurationSize - offset));
        const TModuleReply reply = ReadData(link, TDataType::I2cEeprom, address, count);
        QString fault = ReplyFaultText(reply);
        // A good reply with the wrong number of bytes is a fault too. Appending it would shift all
        // later blocks, and a byte's index in Bytes must stay its address less ConfigurationStart.
        if (fault.isEmpty() && reply.Data.size() != count)
            fault = QStringLiteral("%1 of %2 bytes").arg(reply.Data.size()).arg(count);
        if (!fault.isEmpty()) {
            area.Fault =
                QStringLiteral("EEPROM ") + AddressText(address) + QStringLiteral(": ") + fault;
            area.Unanswered = reply.End == TReplyEnd::NoReply;
            return area;
        }
        area.Bytes += reply.Data;
    }
    return area;
}

// The first address where the two areas differ, as "EEPROM 0x0012 reads 00, FILE has 11".
QString FirstDifference(const QByteArray& module, const QByteArray& file, const QString& fileText) {
    // Only the length both have is compared, so an empty result means equal areas only when the
    // sizes match. EepromRestore passes two whole areas. The index plus ConfigurationStart gives
    // the address shown.
    for (qsizetype at = 0; at < std::min(module.size(), file.size()); ++at) {
        if (module[at] == file[at]) continue;
        return QStringLiteral("EEPROM %1 reads %2, %3 has %4")
            .arg(AddressText(static_cast<uint16_t>(ConfigurationStart + at)),
                 HexText(module.mid(at, 1)), fileText, HexText(file.mid(at, 1)));
    }
    return {};
}

}  // namespace

TCommandResult TCommandRunner::RegisterRead(TDataType type, uint16_t address, int count) {
    const QString name = QStringLiteral("register read");
    QJsonObject figures{{QStringLiteral("type"), DataTypeText(type)},
                        {QStringLiteral("address"), AddressText(address)}};
    // The count goes out as one byte, so the caller must keep it within 255; 256 would become 0.
    const TModuleReply reply = ReadData(link_, type, address, static_cast<uint8_t>(count));
    AddStatus(figures, reply);
    if (!reply.Ok()) {
        unanswered_ = reply.End == TReplyEnd::NoReply;
        return FailedResult(name, ReplyFaultText(reply), figures);
    }
    // Inserted before the length check, so that a short reply fails with the bytes that did come
    // among its figures.
    figures.insert(QStringLiteral("bytes"), HexText(reply.Data));
    if (reply.Data.size() != count)
        return FailedResult(name,
                            QStringLiteral("%1 of %2 bytes came: %3")
                                .arg(reply.Data.size())
                                .arg(count)
                                .arg(HexText(reply.Data)),
                            figures);
    return OkResult(name, PlaceText(type, address) + QStringLiteral(": ") + HexText(reply.Data),
                    figures);
}

TCommandResult TCommandRunner::RegisterWrite(TDataType type, uint16_t address,
                                             const QString& hexLine, bool force) {
    const QString name = QStringLiteral("register write");
    QByteArray bytes;
    for (const uint8_t b : HexLine::LineBytes(hexLine)) bytes.append(static_cast<char>(b));
    const QString place = PlaceText(type, address);
    QJsonObject figures{{QStringLiteral("type"), DataTypeText(type)},
                        {QStringLiteral("address"), AddressText(address)},
                        {QStringLiteral("bytes"), HexText(bytes)}};
    // Only EEPROM writes go through the control byte check and the backup; writes to the other
    // types go straight to the module.
    const bool stored = type == TDataType::I2cEeprom;
    // Looked at before the backup, so a refused write neither reads the area nor leaves a backup
    // file. The whole range counts, not just its first address: a longer write starting below the
    // control byte is held back too.
    if (stored && !force && Covers(address, bytes.size(), EepromAddress::ControlInterface))
        return FailedResult(name, ControlByteText, figures);
    if (stored) {
        // Without a backup nothing is written: the text returned is the reason, and an empty one
        // means that a backup exists.
        const QString noBackup = EnsureBackup();
        if (!noBackup.isEmpty()) return FailedResult(name, noBackup, figures);
    }

    const TModuleReply write = WriteData(link_, type, address, bytes);
    AddStatus(figures, write);
    if (!write.Ok()) {
        unanswered_ = write.End == TReplyEnd::NoReply;
        return FailedResult(name, ReplyFaultText(write), figures);
    }
    const QString done = place + QStringLiteral(": ") + HexText(bytes);
    // For the types that ReadsBack leaves out, the module's good reply to the write is the only
    // confirmation.
    if (ReadsBack(type)) {
        const TModuleReply back =
            ReadData(link_, type, address, static_cast<uint8_t>(bytes.size()));
        // The write was acknowledged by now, so the message says that the bytes are written even
        // though the command fails.
        if (!back.Ok())
            return FailedResult(
                name,
                done + QStringLiteral(" written, the read back failed: ") + ReplyFaultText(back),
                figures);
        // This compares length as well as content, so a short read back counts as a mismatch.
        if (back.Data != bytes) {
            figures.insert(QStringLiteral("read_back"), HexText(back.Data));
            return FailedResult(
                name, done + QStringLiteral(" written, read back ") + HexText(back.Data), figures);
        }
    }
    return OkResult(name, done, figures);
}

TCommandResult TCommandRunner::EepromSave(const QByteArray& fileName) {
    const QString name = QStringLiteral("eeprom save");
    // The decoded name is for messages and figures only; the file itself is opened by the bytes as
    // they were given.
    const QString file = QFile::decodeName(fileName);
    QJsonObject figures{{QStringLiteral("file"), file}};
    const TAreaRead area = ReadArea(link_, interrupted_);
    // The area is read in full before the output is opened, so a module that fails to answer
    // leaves the file system untouched.
    if (!area.Fault.isEmpty()) {
        unanswered_ = area.Unanswered;
        return FailedResult(name, area.Fault, figures);
    }
    // A temporary file beside it, renamed once whole: a failed save leaves
    // the file that was there as it was. "-" is a file of that name here.
    TPictureFile out;
    const QByteArray path = PicturePath(fileName == "-" ? QByteArrayLiteral("./-") : fileName);
    // The steps run in order and stop at the first that fails, whose reason ErrorText then gives.
    // Commit comes last because it puts the finished file in place.
    if (!out.Open(path) ||
        !out.Write(reinterpret_cast<const uint8_t*>(area.Bytes.constData()),
                   static_cast<size_t>(area.Bytes.size())) ||
        !out.Commit())
        return FailedResult(name, file + QStringLiteral(": ") + out.ErrorText(), figures);
    figures.insert(QStringLiteral("bytes"), static_cast<int>(area.Bytes.size()));
    return OkResult(name, QStringLiteral("%1 bytes %2").arg(area.Bytes.size()).arg(file), figures);
}

TCommandResult TCommandRunner::EepromRestore(const QByteArray& fileName, bool force) {
    const QString name = QStringLiteral("eeprom restore");
    const QString file = QFile::decodeName(fileName);
    QJsonObject figures{{QStringLiteral("file"), file}};
    // The file is checked before the module is asked anything. Past this point the image has
    // exactly ConfigurationSize bytes, which the indexing and the comparisons below rely on.
    const TImageFile image = ReadImageFile(fileName);
    if (!image.Error.isEmpty()) return FailedResult(name, image.Error, figures);
    const TAreaRead before = ReadArea(link_, interrupted_);
    if (!before.Fault.isEmpty()) {
        unanswered_ = before.Unanswered;
        return FailedResult(name, before.Fault, figures);
    }

    // Only bytes that differ are written. If 0x0019, 0x001A and 0x0020 differ, there are two runs,
    // of two bytes and one, and differing becomes 3.
    const QList<TByteRun> runs =
        DifferingRuns(before.Bytes, image.Bytes, ConfigurationStart, MaxDataCount);
    qsizetype differing = 0;
    for (const TByteRun& run : runs) differing += run.Bytes.size();
    figures.insert(QStringLiteral("written"), 0);
    // An equal area ends here, before the backup, so restoring the same file again writes nothing
    // to the module and makes no backup.
    if (runs.isEmpty())
        return OkResult(name, QStringLiteral("0 bytes written, already the same"), figures);
    // All or nothing: the control byte is looked at before any write.
    const qsizetype control = EepromAddress::ControlInterface - ConfigurationStart;
    // The control byte matters only when it would change: a file with the module's present value
    // there needs no force, since DifferingRuns leaves equal bytes out.
    if (!force && before.Bytes[control] != image.Bytes[control])
        return FailedResult(
            name,
            QStringLiteral("%1 has %2 at 0x0007, the module %3: %4; nothing written")
                .arg(file, HexText(image.Bytes.mid(control, 1)),
                     HexText(before.Bytes.mid(control, 1)), ControlByteText),
            figures);
    const QString noBackup = EnsureBackup();
    if (!noBackup.isEmpty()) return FailedResult(name, noBackup, figures);

    int written = 0;
    for (const TByteRun& run : runs) {
        // Checked between runs, so a run is either sent whole or not at all. Runs already written
        // stay in the module, and the message tells how many bytes they had.
        if (interrupted_)
            return FailedResult(name, QStringLiteral("interrupted after %1 bytes").arg(written),
                                figures);
        const TModuleReply reply = WriteData(link_, TDataType::I2cEeprom, run.Address, run.Bytes);
        if (!reply.Ok()) {
            AddStatus(figures, reply);
            return FailedResult(name,
                                QStringLiteral("EEPROM %1: %2, after %3 of %4 bytes")
                                    .arg(AddressText(run.Address), ReplyFaultText(reply))
                                    .arg(written)
                                    .arg(differing),
                                figures);
        }
        // Counted only after a good reply. The figure is renewed after each run, so a later
        // failure still reports the bytes acknowledged so far.
        written += static_cast<int>(run.Bytes.size());
        figures.insert(QStringLiteral("written"), written);
    }

    // Read back as a whole: the file is what the module must hold now.
    const TAreaRead after = ReadArea(link_, interrupted_);
    if (!after.Fault.isEmpty())
        return FailedResult(name,
                            QStringLiteral("%1 written, the read back failed: %2")
                                .arg(WrittenText(written), after.Fault),
                            figures);
    // The whole area is compared, not just the runs, so a byte that changed outside them is found
    // as well.
    const QString difference = FirstDifference(after.Bytes, image.Bytes, file);
    if (!difference.isEmpty())
        return FailedResult(
            name, QStringLiteral("%1 written, but %2").arg(WrittenText(written), difference),
            figures);
    return OkResult(name,
                    QStringLiteral("%1 written, the module's EEPROM matches %2; stored "
                                   "settings take effect at the next reset")
                        .arg(WrittenText(written), file),
                    figures);
}

QString TCommandRunner::EnsureBackup() {
    // Later stored writes of the same runner skip the backup. A new one would hold bytes already
    // changed by the earlier writes, not the state before the first.
    if (backupSaved_) return {};
    const TAreaRead area = ReadArea(link_, interrupted_);
    if (!area.Fault.isEmpty()) {
        unanswered_ = area.Unanswered;
        return QStringLiteral("no backup: ") + area.Fault;
    }
    const QString device = link_.Comm().DevicePath();
    // With no device path known, the port's name as given is used, made fit for a file name.
    const QString portName = device.isEmpty() ? SafeNamePart(port_) : PortFileName(device);
    const QString directory =
        backupDirectory_.isEmpty() ? DefaultBackupDirectory() : backupDirectory_;
    const TBackupFile backup = WriteBackupFile(
        directory, BackupBaseName(portName, QDateTime::currentDateTime()), area.Bytes);
    if (backup.Path.isEmpty()) return QStringLiteral("no backup: ") + backup.Error;
    // Set only once the file exists, so after a failed backup the next stored write tries again.
    backupSaved_ = true;
    // The backup is reported as a result of its own, queued for TakeNotices; main prints it ahead
    // of the result of the command that caused it.
    notices_.append(OkResult(QStringLiteral("backup"),
                             QStringLiteral("%1 bytes %2").arg(area.Bytes.size()).arg(backup.Path),
                             {{QStringLiteral("file"), backup.Path},
                              {QStringLiteral("bytes"), static_cast<int>(area.Bytes.size())}}));
    return {};
}
