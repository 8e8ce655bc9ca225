#pragma once
// The command line of vc0706-cli: global options, then the commands in the
// order they are to run, each with its own options.

#include <QList>
#include <QString>
#include <QStringList>

enum class TCliCommandKind { Check, Reset, Snapshot, Resolution, Motion, Send };

struct TCliCommand {
    TCliCommandKind Kind = TCliCommandKind::Check;
    QString OutputFile = QStringLiteral("rimage.jpg");  // snapshot
    int Count = 0;                                      // motion: reports to wait for
    double TimeoutSeconds = 0;                          // motion: 0 waits without limit
    QString HexLine;                                    // send: the tokens, blank-separated
};

enum class TCliAction { Run, ListPorts, Help, Version, UsageError };

struct TCliArguments {
    TCliAction Action = TCliAction::Run;
    QString Port;  // "COM<n>" or a device path; empty: the default port
    int Baud = 115200;
    bool Verbose = false;
    bool Json = false;
    QList<TCliCommand> Commands;
    QString Error;  // what is wrong, for UsageError
};

// arguments as QCoreApplication::arguments() gives them, the program first.
TCliArguments ParseCliArguments(const QStringList& arguments);

QString CommandName(TCliCommandKind kind);

// The text of --help.
QString CliHelpText();
