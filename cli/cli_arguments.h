#pragma once
// The command line of vc0706-cli: global options, then the commands in the
// order they are to run, each with its own options.

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "camera/module_settings.h"

enum class TCliCommandKind {
    Check,
    Reset,
    Snapshot,
    Resolution,
    Motion,
    Send,
    Info,
    Size,
    Compression,
    Baud,
    Id,
    Colour,
    Tv,
    RegisterRead,
    RegisterWrite,
    EepromSave,
    EepromRestore,
    Tune,
};

// snapshot --chunk: the largest read; --delay: the longest delay word (655.35 ms).
constexpr uint32_t MaxChunk = 1u << 20;
constexpr int MaxDelayWord = 0xFFFF;
// tune --pictures: at most this many per setting.
constexpr int MaxTunePictures = 100;
// snapshot --count: the longest series; --every: the longest interval, a day.
constexpr int MaxSeriesPictures = 1'000'000;
constexpr double MaxEverySeconds = 86'400;

struct TCliCommand {
    TCliCommandKind Kind = TCliCommandKind::Check;
    // snapshot, motion --capture: the pictures' name pattern (cli/picture_name_pattern.h);
    // eeprom save and restore: the image's file (bytes as given)
    QByteArray OutputFile = QByteArrayLiteral("rimage.jpg");
    // snapshot: pictures of the series (0: one picture, no series); motion: reports to
    // wait for; register read: bytes; tune: pictures each
    int Count = 0;
    double EverySeconds = 0;    // snapshot: from one picture's start to the next's, 0 at once
    bool Capture = false;       // motion --capture: a picture at each report
    double TimeoutSeconds = 0;  // motion: 0 waits without limit, else up to MaxTimeoutSeconds
    QString HexLine;            // send, register write: the tokens, blank-separated
    bool Next = false;          // snapshot --next: freeze the next frame, not the current one
    bool Picture = false;       // info --picture: also the size of a picture taken now
    bool Stored = false;        // compression, baud --stored: the EEPROM's setting
    bool Force = false;         // register write, eeprom restore: may write the control byte
    int Value = 0;              // compression: the byte; baud: the rate; id: the serial number
    Vc0706::TPictureSize Size;  // size
    Vc0706::TColourMode Colour = Vc0706::TColourMode::Auto;
    bool TvOn = false;
    Vc0706::TDataType DataType = Vc0706::TDataType::ChipRegister;  // register
    uint16_t Address = 0;                                          // register
    // snapshot: bytes per read (0: the default), the read's delay word in
    // 0.01 ms (-1: the default), --fast, and where a damaged picture is kept
    uint32_t Chunk = 0;
    int DelayWord = -1;
    bool Fast = false;
    QByteArray KeepBad;
};

// The longest motion --timeout: its milliseconds count well within 32 bits.
constexpr double MaxTimeoutSeconds = 1'000'000;

enum class TCliAction { Run, ListPorts, Doctor, ModuleTest, Help, Version, UsageError };

// The longest doctor --listen, per rate.
constexpr double MaxListenSeconds = 600;

// test: the plan run on each module, and where its reports go (names as given, any bytes).
struct TModuleTestArguments {
    QByteArray PlanFile;  // empty: the built-in plan
    QByteArray JunitFile;
    QByteArray ReportDirectory;
    QString Label;
    bool Next = false;      // module after module on each port
    bool AllPorts = false;  // every listed port where a camera answers
};

struct TCliArguments {
    TCliAction Action = TCliAction::Run;
    QString Port;       // "COM<n>" or a device path; empty: the default port
    QStringList Ports;  // every --port given, in order (several only for test)
    int Baud = 115200;
    bool BaudPinned = false;   // --baud given; else the rate is found by probing
    uint8_t SerialNumber = 0;  // --id: the module's serial number
    bool Verbose = false;
    bool Json = false;
    QList<TCliCommand> Commands;
    double ListenSeconds = 0;  // doctor --listen: seconds at each rate, 0 none
    TModuleTestArguments Test;
    QString Error;  // what is wrong, for UsageError
};

// arguments as main() has them, the program first: a file name keeps its
// bytes, whatever their encoding.
TCliArguments ParseCliArguments(const QByteArrayList& arguments);
// The same from text, for names that are valid UTF-8.
TCliArguments ParseCliArguments(const QStringList& arguments);

QString CommandName(TCliCommandKind kind);

// The text of --help.
QString CliHelpText();
