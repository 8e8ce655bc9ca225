// --help and --version of the programs, and their usage errors: run as
// processes with no display at all, as over ssh or in a package check.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "tests/support/named_case.h"

namespace {

using testsupport::PrintTo;

// One run of a program and what it must leave behind. The rows of RunCases fill the fields by
// position, so a change of their order has to be carried into the table.
struct TRunCase {
    const char* Name;
    const char* Program;
    QStringList Arguments;
    // In the table 0 goes with help and version, 2 with a command line that is refused.
    int ExitCode;
    // The test asks isNull(), not isEmpty(): {} gives a null string and skips the check, while ""
    // gives an empty string that is not null and demands that nothing was printed. The refusal
    // rows rely on this to keep error text off standard output.
    QString Stdout;     // the whole of it, when not empty
    QString StdoutHas;  // a part of it, when not empty
    // Compared only when not empty, so the help and version rows leave standard error unchecked.
    QString StderrHas;
};

// Compared with the whole output, final line feed included, so one extra line on standard output
// fails the version rows. VC0706_VERSION must be a string literal for the pieces to join. These
// strings stand above RunCases because globals of one file are initialised in order of definition
// and the table copies them.
const QString ToolVersion = QStringLiteral("vc0706-tool " VC0706_VERSION "\n");
const QString SimVersion = QStringLiteral("vc0706-sim " VC0706_VERSION "\n");
const QString CliVersion = QStringLiteral("vc0706-cli " VC0706_VERSION "\n");
// Qt's own option for a platform plugin that draws without a window system. It goes before the
// argument under test, so the tool has to get past it: with --bogus behind it, the message must
// name 'bogus', not 'platform'.
const QString Offscreen[] = {QStringLiteral("-platform"), QStringLiteral("offscreen")};

// Many refused values sit next to a limit. 256 is the first number past 255; 100 is 12 * 8 + 4, so
// no multiple of 8; 655.36 is one step of 0.01 past 655.35, which is 65535 steps. 4294967297 is
// 2^32 + 1 and would become 1 if cut to 32 bits; 4294968 seconds are 4294968000 ms, above the
// 4294967295 that 32 bits hold. nan has its own row because ordered comparisons with it are false,
// so a check for "too small or too large" alone would let it pass.
const TRunCase RunCases[] = {
    {"ToolVersion", VC0706_TOOL_PROGRAM, {"--version"}, 0, ToolVersion, {}, {}},
    {"ToolShortVersion", VC0706_TOOL_PROGRAM, {"-v"}, 0, ToolVersion, {}, {}},
    {"ToolVersionBesideQtOption",
     VC0706_TOOL_PROGRAM,
     {Offscreen[0], Offscreen[1], "--version"},
     0,
     ToolVersion,
     {},
     {}},
    {"ToolHelp", VC0706_TOOL_PROGRAM, {"--help"}, 0, {}, "--version", {}},
    {"ToolHelpNamesQtOptions", VC0706_TOOL_PROGRAM, {"-h"}, 0, {}, "-platform NAME", {}},
    {"ToolHelpAll", VC0706_TOOL_PROGRAM, {"--help-all"}, 0, {}, "-geometry WxH+X+Y", {}},
    {"ToolUnknownOption",
     VC0706_TOOL_PROGRAM,
     {Offscreen[0], Offscreen[1], "--bogus"},
     2,
     "",
     {},
     "vc0706-tool: Unknown option 'bogus'."},
    {"ToolUnexpectedArgument",
     VC0706_TOOL_PROGRAM,
     {Offscreen[0], Offscreen[1], "/dev/ttyUSB0"},
     2,
     "",
     {},
     "unexpected argument: /dev/ttyUSB0"},
    {"SimVersion", VC0706_SIM_PROGRAM, {"--version"}, 0, SimVersion, {}, {}},
    {"SimHelp", VC0706_SIM_PROGRAM, {"--help"}, 0, {}, "--version", {}},
    {"CliVersion", VC0706_CLI_PROGRAM, {"--version"}, 0, CliVersion, {}, {}},
    {"CliHelp", VC0706_CLI_PROGRAM, {"check", "--help"}, 0, {}, "motion --count N", {}},
    {"CliNoCommand",
     VC0706_CLI_PROGRAM,
     {"--port", "COM1"},
     2,
     "",
     {},
     "vc0706-cli: no command given"},
    {"CliUnknownCommand", VC0706_CLI_PROGRAM, {"chek"}, 2, "", {}, "unknown command 'chek'"},
    {"CliUnknownOption",
     VC0706_CLI_PROGRAM,
     {"check", "--fast"},
     2,
     "",
     {},
     "unknown option '--fast'"},
    {"CliPortWithoutValue",
     VC0706_CLI_PROGRAM,
     {"check", "--port"},
     2,
     "",
     {},
     "--port needs a value"},
    {"CliBaudNotOffered",
     VC0706_CLI_PROGRAM,
     {"--baud", "12345", "check"},
     2,
     "",
     {},
     "--baud 12345 is not a rate the port offers"},
    {"CliIdAbove255",
     VC0706_CLI_PROGRAM,
     {"--id", "256", "check"},
     2,
     "",
     {},
     "--id 256 is not a serial number from 0 to 255"},
    {"CliIdNotPlainDigits",
     VC0706_CLI_PROGRAM,
     {"check", "--id=+5"},
     2,
     "",
     {},
     "--id +5 is not a serial number from 0 to 255"},
    {"CliIdHexadecimal",
     VC0706_CLI_PROGRAM,
     {"--id", "0x05", "check"},
     2,
     "",
     {},
     "--id 0x05 is not a serial number from 0 to 255"},
    {"CliIdWithoutValue", VC0706_CLI_PROGRAM, {"check", "--id"}, 2, "", {}, "--id needs a value"},
    // Read sizes the module cannot take, delays finer than its 0.01 ms or beyond its word.
    {"CliChunkNotAMultipleOf8",
     VC0706_CLI_PROGRAM,
     {"snapshot", "--chunk", "100"},
     2,
     "",
     {},
     "snapshot --chunk needs a multiple of 8 from 8 to 1048576"},
    {"CliChunkZero",
     VC0706_CLI_PROGRAM,
     {"snapshot", "--chunk", "0"},
     2,
     "",
     {},
     "snapshot --chunk needs a multiple of 8 from 8 to 1048576"},
    {"CliDelayTooFine",
     VC0706_CLI_PROGRAM,
     {"snapshot", "--delay", "0.001"},
     2,
     "",
     {},
     "snapshot --delay needs milliseconds from 0 to 655.35, in steps of 0.01"},
    {"CliDelayTooLong",
     VC0706_CLI_PROGRAM,
     {"snapshot", "--delay", "655.36"},
     2,
     "",
     {},
     "snapshot --delay needs milliseconds from 0 to 655.35, in steps of 0.01"},
    {"CliDelayNegative",
     VC0706_CLI_PROGRAM,
     {"snapshot", "--delay=-1"},
     2,
     "",
     {},
     "snapshot --delay needs milliseconds from 0 to 655.35, in steps of 0.01"},
    {"CliTunePicturesZero",
     VC0706_CLI_PROGRAM,
     {"tune", "--pictures", "0"},
     2,
     "",
     {},
     "tune --pictures needs a whole number from 1 to 100"},
    {"CliMotionNeedsCount", VC0706_CLI_PROGRAM, {"motion"}, 2, "", {}, "motion needs --count N"},
    {"CliMotionCountNotANumber",
     VC0706_CLI_PROGRAM,
     {"motion", "--count", "x"},
     2,
     "",
     {},
     "motion --count needs a whole number of 1 or more"},
    // Out of range: beyond the milliseconds a timeout counts, and not numbers at all.
    {"CliMotionTimeoutTooLong",
     VC0706_CLI_PROGRAM,
     {"motion", "--count", "1", "--timeout", "4294968"},
     2,
     "",
     {},
     "motion --timeout needs a number of seconds above 0, at most 1000000"},
    {"CliMotionTimeoutNotANumber",
     VC0706_CLI_PROGRAM,
     {"motion", "--count", "1", "--timeout=nan"},
     2,
     "",
     {},
     "motion --timeout needs a number of seconds above 0, at most 1000000"},
    {"CliMotionTimeoutInfinite",
     VC0706_CLI_PROGRAM,
     {"motion", "--count", "1", "--timeout", "inf"},
     2,
     "",
     {},
     "motion --timeout needs a number of seconds above 0, at most 1000000"},
    {"CliMotionCountTooLarge",
     VC0706_CLI_PROGRAM,
     {"motion", "--count", "4294967297"},
     2,
     "",
     {},
     "motion --count needs a whole number of 1 or more"},
    {"CliSendNeedsBytes",
     VC0706_CLI_PROGRAM,
     {"send", "check"},
     2,
     "",
     {},
     "send needs the bytes to send"},
    {"CliPortsRunsAlone", VC0706_CLI_PROGRAM, {"ports", "check"}, 2, "", {}, "'ports' runs alone"},
    // The settings' operands: refused before the port is opened.
    {"CliSizeNotOffered",
     VC0706_CLI_PROGRAM,
     {"size", "800x600"},
     2,
     "",
     {},
     "size 800x600 is not 640x480, 320x240 or 160x120"},
    {"CliCompressionAboveAByte",
     VC0706_CLI_PROGRAM,
     {"compression", "0x100", "--stored"},
     2,
     "",
     {},
     "compression 0x100 is not a byte"},
    {"CliBaudNotTheModules",
     VC0706_CLI_PROGRAM,
     {"baud", "--stored", "230400"},
     2,
     "",
     {},
     "baud 230400 is not a rate the module takes"},
    {"CliSizeWithoutOperand",
     VC0706_CLI_PROGRAM,
     {"size", "check"},
     2,
     "",
     {},
     "size needs 640x480"},
    {"CliColourUnknown", VC0706_CLI_PROGRAM, {"colour", "sepia"}, 2, "", {}, "colour sepia is not"},
    {"CliRegisterReadTooMany",
     VC0706_CLI_PROGRAM,
     {"register", "read", "chip", "1204", "17"},
     2,
     "",
     {},
     "register read: the count 17 is not 1 to 16"},
    {"CliRegisterUnknownType",
     VC0706_CLI_PROGRAM,
     {"register", "write", "7", "0010", "00"},
     2,
     "",
     {},
     "register write: 7 is not a data type"},
    {"CliRegisterWriteTooLong",
     VC0706_CLI_PROGRAM,
     {"register", "write", "eeprom", "0x20", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"},
     2,
     "",
     {},
     "register write writes at most 16 bytes at once"},
    {"CliEepromNeedsVerb",
     VC0706_CLI_PROGRAM,
     {"eeprom", "dump"},
     2,
     "",
     {},
     "eeprom needs save or restore"},
    {"CliEepromSaveNeedsFile",
     VC0706_CLI_PROGRAM,
     {"eeprom", "save"},
     2,
     "",
     {},
     "eeprom save needs a file"},
};

class InformationOptions : public testing::TestWithParam<TRunCase> {};

// The checks after the wait are EXPECTs, so one run reports the row's mismatches together instead
// of stopping at the first.
TEST_P(InformationOptions, PrintAndExit) {
    const TRunCase& c = GetParam();
    QProcess process;
    // Starts from the tests' own environment and not from an empty one, so that settings such as
    // PATH or a library path still reach the programs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first two name the X11 and Wayland displays, the third would choose a Qt platform from
    // outside. With them gone the result does not depend on the desktop the tests are started
    // from.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Has to come before start(), since the child gets its environment when it is created.
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(c.Program), c.Arguments);
    // False after 60 seconds, and also when the program could not be started. The ASSERT ends the
    // case there, because without a finished process there is no exit code to compare.
    ASSERT_TRUE(process.waitForFinished(60'000)) << "still running";
    // QProcess collects both streams while it waits, so the child does not block on a full pipe
    // and the text is complete here.
    const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    // An exit code means something only after a normal exit, so a crash has to show up by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.ExitCode) << err.toStdString();
    if (!c.Stdout.isNull()) {
        EXPECT_EQ(out, c.Stdout);
    }
    if (!c.StdoutHas.isEmpty()) {
        EXPECT_TRUE(out.contains(c.StdoutHas)) << out.toStdString();
    }
    if (!c.StderrHas.isEmpty()) {
        EXPECT_TRUE(err.contains(c.StderrHas)) << err.toStdString();
    }
}

// The row's Name ends the full test name, as in
// Programs/InformationOptions.PrintAndExit/ToolVersion. GoogleTest needs these names to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Programs, InformationOptions, testing::ValuesIn(RunCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
