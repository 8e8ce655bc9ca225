/*
 * Turns the program's arguments into an action with its text, then prints that text and gives the
 * exit status. AsksForInformation looks at the raw argv before an application object exists, so
 * that main can choose one that needs no display. Either way main then runs the same full parse,
 * whose texts use the application's name and version, so both must be set first.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

TToolCommandLine ParseToolCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Test tool for the VC0706 serial JPEG camera module: open a serial port, check and\n"
        "reset the camera, take snapshots (to rimage.jpg in the current directory), watch\n"
        "for motion, set the image size, and send and watch raw bytes in hex.\n"
        "Qt's own options, such as -platform NAME or -display DISPLAY, are accepted too."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // parse() only records an error, where process() would print it and exit by itself. Options it
    // did recognise stay set after a failure, which lets the checks for help and version come
    // before the error.
    const bool parsed = parser.parse(arguments);

    if (parser.isSet(help)) return {TToolAction::Help, parser.helpText()};
    // addHelpOption() registers --help-all as well but returns only the plain help option, so this
    // one is asked for by name.
    if (parser.isSet(QStringLiteral("help-all")))
        return {TToolAction::Help,
                parser.helpText() +
                    QStringLiteral(
                        "\nQt's options for the window, among others:\n"
                        "  -platform NAME          the platform plugin: xcb, wayland, offscreen\n"
                        "  -display DISPLAY        the X11 display to open the window on\n"
                        "  -geometry WxH+X+Y       the main window's size and place\n"
                        "  -style NAME             the widget style, e.g. Fusion\n"
                        "  -reverse                right-to-left layout\n")};
    if (parser.isSet(version))
        return {TToolAction::Version, QCoreApplication::applicationName() + QLatin1Char(' ') +
                                          QCoreApplication::applicationVersion() +
                                          QLatin1Char('\n')};
    QString error;
    // A parse error hides stray arguments, and just the first of these is named: "a b" gives
    // "unexpected argument: a".
    if (!parsed)
        error = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        error = QStringLiteral("unexpected argument: ") + parser.positionalArguments().constFirst();
    if (error.isEmpty()) return {};
    const QString program = QCoreApplication::applicationName();
    return {TToolAction::Error, program + QStringLiteral(": ") + error + QStringLiteral("\n(") +
                                    program + QStringLiteral(" --help lists the options)\n")};
}

bool AsksForInformation(int argc, char* argv[]) {
    // Starts past the program name and compares whole arguments.
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "-?", "--help", "--help-all", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

int AnswerCommandLine(const TToolCommandLine& commandLine) {
    const QByteArray text = commandLine.Text.toLocal8Bit();
    std::FILE* out = commandLine.Action == TToolAction::Error ? stderr : stdout;
    std::fputs(text.constData(), out);
    std::fflush(out);
    return commandLine.Action == TToolAction::Error ? 2 : 0;
}
