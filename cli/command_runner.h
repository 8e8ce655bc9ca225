#pragma once
// Runs the commands of the command line on the open camera link, each to one
// result. The link's own commands do the exchanges; this adds what a script
// needs to know: whether it worked, the figures, and why not.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "camera/capture_result.h"
#include "camera/module_exchange.h"
#include "camera/picture_header.h"
#include "cli/cli_arguments.h"
#include "cli/command_result.h"

namespace Vc0706 {
class TCameraLink;
}

// How one picture is downloaded: the options of a snapshot, or a setting tune tries.
struct TDownloadWay {
    uint32_t Chunk = 0;
    int DelayWord = 0;  // in 0.01 ms
    bool Fast = false;  // whole replies taken as soon as they are in
    bool ShrinkOnRefusal = false;
    int Rate = 0;  // the line's rate during the download
};

class TCommandRunner {
  public:
    // interrupted turns true when a termination signal asks the run to end.
    TCommandRunner(Vc0706::TCameraLink& link, const std::atomic<bool>& interrupted)
        : link_(link), interrupted_(interrupted) {}

    // The port and rate the commands run at, figures of every result. A rate
    // that was not pinned is named in each result line when it is not
    // 115200; one that no probe has confirmed is named in the failure of a
    // first command that got no good reply.
    void SetLine(const QString& port, int baud, bool pinned, bool probed);

    TCommandResult Run(const TCliCommand& command);
    // Results made on the way of the last Run, to be shown before its own:
    // the EEPROM's backup before a run's first stored write.
    QList<TCommandResult> TakeNotices();
    // Results made on the way of a Run, shown as they come rather than after
    // it: each picture of a series. Without a sink they join the notices.
    void SetResultSink(std::function<void(const TCommandResult&)> sink) {
        resultSink_ = std::move(sink);
    }
    // Where the automatic backups go: $XDG_STATE_HOME/vc0706-cli, else
    // ~/.local/state/vc0706-cli; tests set another.
    void SetBackupDirectory(const QString& directory) { backupDirectory_ = directory; }

  private:
    TCommandResult RunCommand(const TCliCommand& command);
    // The port and rate in the figures, the rate named in the text when it is named.
    void AddLine(TCommandResult& result, bool nameRate) const;
    // A result made on the way, to the sink.
    void Report(TCommandResult result);

    TCommandResult Check();
    TCommandResult Reset();
    // After a reset: the rate the camera answers at now, the port opened at
    // it; false when none answers (the port stays at the rate it had).
    bool FindRateAgain();

    // ---- the snapshot and the tuning (cli/snapshot_command.cpp, cli/tune_command.cpp) ----
    TCommandResult Snapshot(const TCliCommand& command);
    // One picture into fileName as the command's options say; number > 0
    // names it as picture number of count on its line and in "n".
    TCommandResult TakePicture(const TCliCommand& command, const QByteArray& fileName,
                               int number = 0, int count = 0);
    // --count: the pictures one by one, every --every seconds.
    TCommandResult SnapshotSeries(const TCliCommand& command);
    // Picture number of a series, named by the command's pattern now; a name an
    // earlier picture of the series had (in used) fails it untaken. Reported.
    TCommandResult SeriesPicture(const TCliCommand& command, int number, int count,
                                 QHash<QByteArray, int>& used);
    TCommandResult Tune(int pictures);
    TDownloadWay WayOf(const TCliCommand& command);
    // One checked download at the line's present rate.
    Vc0706::TCaptureResult Download(const QByteArray& fileName, uint8_t freeze,
                                    const TDownloadWay& way);
    // The session rate changed to rate and the port with it; empty when the
    // camera answers there, else why not (the line then stays where it was).
    QString RaiseRate(int rate);
    // The session rate and the port back to before, where the rate was named
    // on result lines or not; empty when the camera answers there.
    QString PutRateBack(int before, bool named);
    static QString DownloadDetails(const Vc0706::TCaptureResult& result, const TDownloadWay& way);
    static QString KeepBadPicture(const QByteArray& fileName, const QByteArray& picture);

    TCommandResult Resolution();
    TCommandResult Motion(const TCliCommand& command);
    // Detection off for a picture; a report already on its way is let pass
    // and the switch asked once more. False when it stays unacknowledged.
    bool PauseMotion();
    TCommandResult Send(const QString& hexLine);

    // Why the exchange just made got no good reply of `expected` bytes.
    QString ReplyFault(int expected);

    // ---- the module's settings (cli/settings_commands.cpp) ----
    TCommandResult Info(bool picture);
    TCommandResult Size(Vc0706::TPictureSize size);
    TCommandResult Compression(uint8_t value, bool stored);
    TCommandResult Baud(int baud, bool stored);
    TCommandResult Id(uint8_t serialNumber);
    TCommandResult Colour(Vc0706::TColourMode mode);
    TCommandResult Tv(bool on);
    // A reset that waits for the boot text, then the port at the rate the
    // module came back at; empty when the camera answers again, else why not.
    QString RestartAndFind(int bootRate);
    // The rate stored in the EEPROM, 0 when it cannot be read or is none of the module's.
    int StoredRate();
    // The picture header after a restart, asked for again while the module has no picture yet.
    Vc0706::TPictureHeader FirstPictureHeader();
    // The port follows the camera to another rate; the opening's message when it cannot.
    QString MoveLineTo(int baud);
    // Command 0x24 to baud (one of the module's rates), the port following,
    // then a version request there. NotHeard leaves the port at baud.
    enum class TRateChangeEnd { Heard, Refused, PortFailed, NotHeard };
    struct TRateChange {
        TRateChangeEnd End = TRateChangeEnd::Refused;
        Vc0706::TModuleReply Reply;  // to the change
        QString PortFailure;         // PortFailed: the opening's message
    };
    TRateChange ChangeSessionRate(int baud);

    // ---- raw data and the EEPROM (cli/eeprom_commands.cpp) ----
    TCommandResult RegisterRead(Vc0706::TDataType type, uint16_t address, int count);
    TCommandResult RegisterWrite(Vc0706::TDataType type, uint16_t address, const QString& hexLine,
                                 bool force);
    TCommandResult EepromSave(const QByteArray& fileName);
    TCommandResult EepromRestore(const QByteArray& fileName, bool force);
    // Before a run's first EEPROM write: the configuration area saved under the
    // backup directory, its result among the notices. Empty when the backup is
    // there (made now or before in this run), else why none could be made: the
    // write must not go ahead then.
    QString EnsureBackup();

    Vc0706::TCameraLink& link_;
    const std::atomic<bool>& interrupted_;
    QString port_;
    int baud_ = 0;
    bool rateUnconfirmed_ = false;  // not probed, and no command has run yet
    bool rateNamed_ = false;
    bool ratePinned_ = false;  // --baud: kept whatever a reset does
    bool unanswered_ = false;  // the command failed for want of a good reply
    QList<TCommandResult> notices_;
    QString backupDirectory_;  // empty: the default place
    std::function<void(const TCommandResult&)> resultSink_;
    bool backupSaved_ = false;
};
