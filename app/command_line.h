#pragma once
// The tool's own command line: --help and --version. Qt's options (-platform,
// -display, ...) are taken out by QApplication before this sees the arguments.

#include <QString>
#include <QStringList>

enum class TToolAction { Run, Help, Version, Error };

struct TToolCommandLine {
    TToolAction Action = TToolAction::Run;
    QString Text;  // what Help, Version or Error prints
};

// arguments: the program name first, as QCoreApplication::arguments() gives
// them. Help and Version win over a usage error, so that "--version" answers
// also beside options only QApplication knows.
TToolCommandLine ParseToolCommandLine(const QStringList& arguments);

// True when argv asks for help or the version: the tool answers those without
// a display, before QApplication is made.
bool AsksForInformation(int argc, char* argv[]);

// Prints Text (Help and Version on stdout, Error on stderr) and gives the exit
// status: 0, or 2 for a usage error.
int AnswerCommandLine(const TToolCommandLine& commandLine);
