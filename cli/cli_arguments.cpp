/*
 * Turns the program's arguments into an action, the global options and a list of commands in the
 * order given, or into a usage error. A walk hands out the arguments one by one, as text for
 * comparing and as bytes for file names. The parser looks for a global option, else takes a word,
 * and that word's own options and operands are read straight after it. The first error is kept and
 * ends the loop; combinations are checked only when the whole line was read without one.
 */
#include "cli/cli_arguments.h"

#include <QFile>
#include <algorithm>
#include <optional>

#include "camera/hex_line.h"
#include "cli/picture_name_pattern.h"
#include "cli/setting_words.h"
#include "cli/standard_output.h"
#include "serial/qz_comm_device.h"

namespace {

// One row ties a word to its kind, and the table is searched both ways: by word when parsing, by
// kind for the name in messages. The search by kind returns the first row that fits, so "colour"
// has to stay above "color" for messages to say "colour". A kind without a row can neither be
// typed nor named.
struct TCommandWord {
    const char* Name;
    TCliCommandKind Kind;
};

// Two-word commands are written with a blank: "register read".
constexpr TCommandWord CommandWords[] = {
    {"check", TCliCommandKind::Check},
    {"reset", TCliCommandKind::Reset},
    {"snapshot", TCliCommandKind::Snapshot},
    {"resolution", TCliCommandKind::Resolution},
    {"motion", TCliCommandKind::Motion},
    {"send", TCliCommandKind::Send},
    {"info", TCliCommandKind::Info},
    {"size", TCliCommandKind::Size},
    {"compression", TCliCommandKind::Compression},
    {"baud", TCliCommandKind::Baud},
    {"id", TCliCommandKind::Id},
    {"colour", TCliCommandKind::Colour},
    {"color", TCliCommandKind::Colour},
    {"tv", TCliCommandKind::Tv},
    {"register read", TCliCommandKind::RegisterRead},
    {"register write", TCliCommandKind::RegisterWrite},
    {"eeprom save", TCliCommandKind::EepromSave},
    {"eeprom restore", TCliCommandKind::EepromRestore},
    {"tune", TCliCommandKind::Tune},
};

// These words are not in the table because they choose the action of the whole run and add no
// command to the list. Parse compares them itself, and IsCommandWord has to know them too, so that
// they end an operand list.
const QString PortsWord = QStringLiteral("ports");
// This text is more than wording: Operand compares against it to let a data type's name through
// where a command word would otherwise be refused.
const QString TypeOperand = QStringLiteral("TYPE ADDR");
const QString DoctorWord = QStringLiteral("doctor");
const QString TestWord = QStringLiteral("test");
// The first words of the two-word commands.
const QStringList GroupWords = {QStringLiteral("register"), QStringLiteral("eeprom")};

// The comparison is exact, case included. For a two-word command the caller joins both words with
// one blank first.
std::optional<TCliCommandKind> CommandForWord(const QString& word) {
    for (const TCommandWord& entry : CommandWords) {
        if (word == QLatin1String(entry.Name)) return entry.Kind;
    }
    return std::nullopt;
}

// A word that begins a command of its own.
bool IsCommandWord(const QString& word) {
    // The first word of a pair is enough here: "register" ends the operands of the command before
    // it, whatever follows. The second words, such as "read", are not command words by themselves.
    return word == PortsWord || word == DoctorWord || word == TestWord ||
           GroupWords.contains(word) || CommandForWord(word).has_value();
}

// A single dash does not count. An operand such as -5 is therefore taken and reaches the command's
// own check, which names the value in its message.
bool IsLongOption(const QString& argument) { return argument.startsWith(QLatin1String("--")); }

// Whether a name's bytes are what its text gives back (valid UTF-8).
bool RoundTrips(const QByteArray& bytes) {
    // A byte that is not valid UTF-8, such as FF, decodes to the replacement character, which
    // encodes as EF BF BD; the two byte strings then differ.
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Walks the arguments; an option's value is the rest of "--name=value" or
// the next argument. Each is at hand as text and as the bytes it came as.
class TArgumentWalk {
  public:
    // The texts are made once, in the order of the bytes, so one index serves both lists. They do
    // not change afterwards, which keeps a reference from Peek valid after the argument has been
    // taken.
    explicit TArgumentWalk(const QByteArrayList& arguments) : bytes_(arguments) {
        for (const QByteArray& argument : arguments) texts_.append(QFile::decodeName(argument));
    }

    bool AtEnd() const { return next_ >= texts_.size(); }
    // Requires that the walk is not at its end; the callers ask AtEnd first.
    const QString& Peek() const { return texts_[next_]; }
    // Has the same precondition as Peek. The bytes are noted before the index moves on, and they
    // last until the next take, so a caller that wants them reads LastBytes straight away.
    QString Take() {
        lastBytes_ = bytes_[next_];
        return texts_[next_++];
    }
    // The bytes of the argument or option value taken last.
    const QByteArray& LastBytes() const { return lastBytes_; }

    // When the next argument is the option `name` (with or without an
    // attached value), takes it and its value; false when it is not.
    bool TakeOption(const QString& name, std::optional<QString>& value) {
        // There are three outcomes to tell apart: false leaves value untouched, true with no value
        // means the arguments ended after the option, and true with an empty text comes from
        // "--port=" or an empty argument.
        if (AtEnd()) return false;
        const QString& argument = Peek();
        if (argument == name) {
            ++next_;
            // Cleared so that an option without a value leaves no bytes from an earlier argument
            // behind. When there is a value, Take fills them again; it takes the next argument
            // whatever it looks like, so a file name may begin with a dash.
            lastBytes_.clear();
            value = AtEnd() ? std::nullopt : std::optional<QString>(Take());
            return true;
        }
        // Only long options can carry their value attached. The "=" belongs to the comparison, so
        // that a longer name with the same beginning does not match. For "--port=COM3" the name
        // has 6 characters and the value starts at index 7.
        if (name.startsWith(QLatin1String("--")) && argument.startsWith(name + QLatin1Char('='))) {
            // The name is ASCII: as many bytes as characters.
            lastBytes_ = bytes_[next_].mid(name.size() + 1);
            ++next_;
            value = argument.mid(name.size() + 1);
            return true;
        }
        return false;
    }

  private:
    // A reference, not a copy: the list must outlive the walk. ParseCliArguments sees to that, as
    // its list exists for the whole of Parse.
    const QByteArrayList& bytes_;
    QStringList texts_;
    QByteArray lastBytes_;
    qsizetype next_ = 1;  // the program's name is not an argument
};

// Serves for one Parse: the walk only moves forward, and the result and the error gather as it
// goes. The Take methods consume what is theirs and leave the first foreign argument for the loop
// in Parse.
class TParser {
  public:
    explicit TParser(const QByteArrayList& arguments) : walk_(arguments) {}

    TCliArguments Parse() {
        bool listPorts = false;
        bool doctor = false;
        bool test = false;
        // A recorded error ends the loop, so the arguments behind a wrong one are not looked at.
        while (!walk_.AtEnd() && error_.isEmpty()) {
            // Global options are recognised here, between words, and not inside a command's own
            // options. In "snapshot --json -o a.jpg" the snapshot's options end at --json, and -o
            // is then met as a word and reported as unknown. The command's options have to follow
            // it directly.
            if (TakeGlobalOption()) continue;
            const QString word = walk_.Take();
            if (word == PortsWord) {
                listPorts = true;
            } else if (word == DoctorWord) {
                doctor = true;
                TakeDoctorOptions();
            } else if (word == TestWord) {
                test = true;
                TakeTestOptions();
            } else if (GroupWords.contains(word)) {
                // A missing second word becomes an empty text. The joined "register " matches no
                // row, so it leads to the same message as a wrong second word.
                const QString second = walk_.AtEnd() ? QString() : walk_.Take();
                if (const auto kind = CommandForWord(word + QLatin1Char(' ') + second))
                    TakeCommand(*kind);
                else
                    Fail(QStringLiteral("%1 needs %2")
                             .arg(word, word == GroupWords[0] ? QStringLiteral("read or write")
                                                              : QStringLiteral("save or restore")));
            } else if (const auto kind = CommandForWord(word)) {
                TakeCommand(*kind);
            } else if (word.startsWith(QLatin1Char('-'))) {
                Fail(QStringLiteral("unknown option '%1'").arg(word));
            } else {
                Fail(QStringLiteral("unknown command '%1'").arg(word));
            }
        }
        // Help and version leave before the combinations are checked, so "--help" without a
        // command is no error. They count only if the loop reached them: an unknown word in front
        // of --help ends the loop first, while one behind it no longer matters.
        if (result_.Action == TCliAction::Help || result_.Action == TCliAction::Version)
            return result_;
        // The conditions form one chain and the first that holds gives the message. "ports doctor"
        // is caught by the first, "ports test" by the third. Ports are counted here and not where
        // --port is read, because test may still follow the options.
        if (error_.isEmpty()) {
            if (listPorts && (doctor || !result_.Commands.isEmpty()))
                Fail(QStringLiteral("'ports' runs alone, without camera commands"));
            else if (doctor && !result_.Commands.isEmpty())
                Fail(QStringLiteral("'doctor' runs alone, without camera commands"));
            else if (test && (listPorts || doctor || !result_.Commands.isEmpty()))
                Fail(QStringLiteral("'test' runs alone, without other commands"));
            else if (!listPorts && !doctor && !test && result_.Commands.isEmpty())
                Fail(QStringLiteral("no command given"));
            else if (result_.Ports.size() > 1 && !test)
                Fail(QStringLiteral("--port is given once, except for test"));
            else if (test && result_.Test.AllPorts && !result_.Ports.isEmpty())
                Fail(QStringLiteral("test takes --port or --all-ports, not both"));
        }
        // An error outranks the words seen, so "doctor" with a bad option becomes a usage error
        // and not a doctor run. Without an error or one of these words the action stays as it was,
        // and the commands are in the list.
        if (!error_.isEmpty()) {
            result_.Action = TCliAction::UsageError;
            result_.Error = error_;
        } else if (listPorts) {
            result_.Action = TCliAction::ListPorts;
        } else if (doctor) {
            result_.Action = TCliAction::Doctor;
        } else if (test) {
            result_.Action = TCliAction::ModuleTest;
        }
        return result_;
    }

  private:
    void Fail(const QString& error) {
        // The first message stays. A caller may go on after a failure with an empty text or a
        // stand-by number: follow-up errors do not hide the cause, and the recorded error makes
        // the result a usage error in the end.
        if (error_.isEmpty()) error_ = error;
    }

    // An option's value, or a usage error when it is missing.
    QString Required(const QString& name, const std::optional<QString>& value) {
        // "--port=" is treated like a --port at the end of the line. The empty text returned tells
        // callers that the failure has already been reported, which is why many of them test for
        // it before they report a wrong value.
        if (!value || value->isEmpty()) {
            Fail(QStringLiteral("%1 needs a value").arg(name));
            return {};
        }
        return *value;
    }

    // A number of seconds above 0 and at most max, or a usage error.
    double Seconds(const QString& name, const std::optional<QString>& value, double max) {
        // An empty text converts to 0 with number false, so a missing value fails here as well. A
        // number out of range is still returned, but the error keeps it from being used.
        bool number = false;
        const double seconds = Required(name, value).toDouble(&number);
        // Written so that nan fails it too; inf is above the limit.
        const bool inRange = seconds > 0 && seconds <= max;
        if (value && (!number || !inRange))
            Fail(QStringLiteral("%1 needs a number of seconds above 0, at most %2")
                     .arg(name)
                     .arg(max, 0, 'f', 0));
        return seconds;
    }

    // Called only when an argument is left, since it peeks at once. True means the argument was
    // consumed, even if its value was wrong; the loop then stops on the error and not on this
    // result.
    bool TakeGlobalOption() {
        const QString& argument = walk_.Peek();
        std::optional<QString> value;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            walk_.Take();
            result_.Action = TCliAction::Help;
            return true;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            walk_.Take();
            // Help wins over version in either order: "-h -v" keeps Help here, and "-v -h"
            // replaces Version above.
            if (result_.Action != TCliAction::Help) result_.Action = TCliAction::Version;
            return true;
        }
        if (argument == QLatin1String("--verbose")) {
            walk_.Take();
            result_.Verbose = true;
            return true;
        }
        if (argument == QLatin1String("--json")) {
            walk_.Take();
            result_.Json = true;
            return true;
        }
        if (walk_.TakeOption(QStringLiteral("--port"), value)) {
            // Port holds the last one given and Ports all of them in order. The list lets the
            // checks at the end of Parse count them and lets test take several.
            result_.Port = Required(QStringLiteral("--port"), value);
            result_.Ports.append(result_.Port);
            // The serial component names ports as text: a name it would
            // change is refused rather than another port opened.
            if (value && !RoundTrips(walk_.LastBytes()))
                Fail(QStringLiteral("--port %1 is not valid UTF-8").arg(*value));
            return true;
        }
        if (walk_.TakeOption(QStringLiteral("--baud"), value)) {
            const QString text = Required(QStringLiteral("--baud"), value);
            bool number = false;
            const int baud = text.toInt(&number);
            if (!text.isEmpty() && (!number || !BaudRateForValue(baud)))
                Fail(QStringLiteral("--baud %1 is not a rate the port offers").arg(text));
            result_.Baud = baud;
            // Set whenever the option is given, so that a rate the user asked for can be told from
            // a default of the same value.
            result_.BaudPinned = true;
            return true;
        }
        if (walk_.TakeOption(QStringLiteral("--id"), value)) {
            const QString text = Required(QStringLiteral("--id"), value);
            // Plain digits only: no sign, no blank, no base prefix.
            const bool digits = std::all_of(text.begin(), text.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
            bool number = false;
            const int parsed = text.toInt(&number);
            // Conversion alone would accept "+7", and the digit test alone passes an empty text;
            // together they leave -1 for both. "300" converts but is refused by the range test.
            // For an empty text the error already stands, and the 0 stored below is only a filler.
            const int id = digits && number ? parsed : -1;
            if (!text.isEmpty() && (id < 0 || id > 255))
                Fail(QStringLiteral("--id %1 is not a serial number from 0 to 255").arg(text));
            else
                result_.SerialNumber = static_cast<uint8_t>(std::max(id, 0));
            return true;
        }
        return false;
    }

    // Reads the options of one command and appends it even if they were wrong, as the error then
    // decides the result. Commands without operands have to be named in the switch: any kind not
    // listed goes to TakeSettingsCommand.
    void TakeCommand(TCliCommandKind kind) {
        TCliCommand command;
        command.Kind = kind;
        switch (kind) {
            case TCliCommandKind::Snapshot:
                TakeSnapshotOptions(command);
                break;
            case TCliCommandKind::Motion:
                TakeMotionOptions(command);
                break;
            case TCliCommandKind::Tune:
                TakeTuneOptions(command);
                break;
            case TCliCommandKind::Send:
                TakeHexTokens(command);
                // The tokens may be empty or blank arguments, hence the trimming. Whether they are
                // hexadecimal is not tested at this point.
                if (command.HexLine.trimmed().isEmpty())
                    Fail(QStringLiteral("send needs the bytes to send"));
                break;
            case TCliCommandKind::Check:
            case TCliCommandKind::Reset:
            case TCliCommandKind::Resolution:
                break;
            default:
                TakeSettingsCommand(command);
                break;
        }
        result_.Commands.append(command);
    }

    // The next argument as the command's operand; a usage error when there is none.
    QString Operand(const QString& command, const QString& what) {
        // A data type's name may be a command word too ("eeprom").
        if (!walk_.AtEnd() && ParseDataType(walk_.Peek()) && what == TypeOperand)
            return walk_.Take();
        // A long option or a command word here means the operand was left out: "size check" is
        // reported as size without its value, and check is not taken for one. A file whose name is
        // a command word can be given with a path, as in ./check.
        if (walk_.AtEnd() || IsLongOption(walk_.Peek()) || IsCommandWord(walk_.Peek())) {
            Fail(QStringLiteral("%1 needs %2").arg(command, what));
            return {};
        }
        return walk_.Take();
    }

    // A flag such as --stored, wherever it stands among the command's operands.
    bool TakeFlag(const QString& name) {
        // Only the bare flag matches; "--stored=1" is left where it is.
        if (walk_.AtEnd() || walk_.Peek() != name) return false;
        walk_.Take();
        return true;
    }

    void TakeSettingsCommand(TCliCommand& command) {
        const QString name = CommandName(command.Kind);
        switch (command.Kind) {
            case TCliCommandKind::Info:
                command.Picture = TakeFlag(QStringLiteral("--picture"));
                break;
            case TCliCommandKind::Size: {
                // The pattern of the cases in this switch: Operand reports a missing value and
                // returns an empty text, so the second message is for a text that is there but
                // does not parse.
                const QString text = Operand(name, QStringLiteral("640x480, 320x240 or 160x120"));
                if (const auto size = ParseSize(text))
                    command.Size = *size;
                else if (!text.isEmpty())
                    Fail(QStringLiteral("size %1 is not 640x480, 320x240 or 160x120").arg(text));
                break;
            }
            case TCliCommandKind::Compression: {
                command.Stored = TakeFlag(QStringLiteral("--stored"));
                const QString text = Operand(name, QStringLiteral("a byte, 0 to 255"));
                if (const auto value = ParseNumber(text, 0xFF))
                    command.Value = *value;
                else if (!text.isEmpty())
                    Fail(QStringLiteral("compression %1 is not a byte, 0 to 255 (or 0x00 to 0xFF)")
                             .arg(text));
                // The flag may stand before or after the number. TakeFlag has to be on the left of
                // the "or": with the sides swapped, "compression --stored 54 --stored" would skip
                // the call, and the second flag would be left over as an unknown option.
                command.Stored = TakeFlag(QStringLiteral("--stored")) || command.Stored;
                break;
            }
            case TCliCommandKind::Baud: {
                command.Stored = TakeFlag(QStringLiteral("--stored"));
                const QString text = Operand(name, QStringLiteral("a rate"));
                // The number is only an upper bound; the rate must also be one that DividerOfRate
                // knows. So 14400 is below the bound and still refused.
                const std::optional<int> rate = ParseNumber(text, 115200);
                if (rate && Vc0706::DividerOfRate(*rate))
                    command.Value = *rate;
                else if (!text.isEmpty())
                    Fail(QStringLiteral("baud %1 is not a rate the module takes: 9600, 19200, "
                                        "38400, 57600 or 115200")
                             .arg(text));
                command.Stored = TakeFlag(QStringLiteral("--stored")) || command.Stored;
                break;
            }
            case TCliCommandKind::Id: {
                const QString text = Operand(name, QStringLiteral("a serial number, 0 to 255"));
                // A hexadecimal number is turned away before ParseNumber sees it, so that this
                // command reads a serial number in decimal as the --id option does.
                const std::optional<int> id =
                    text.startsWith(QLatin1String("0x")) ? std::nullopt : ParseNumber(text, 0xFF);
                if (id)
                    command.Value = *id;
                else if (!text.isEmpty())
                    Fail(QStringLiteral("id %1 is not a serial number from 0 to 255").arg(text));
                break;
            }
            case TCliCommandKind::Colour: {
                const QString text = Operand(name, QStringLiteral("auto, colour or mono"));
                if (const auto mode = ParseColourMode(text))
                    command.Colour = *mode;
                else if (!text.isEmpty())
                    Fail(QStringLiteral("colour %1 is not auto, colour or mono").arg(text));
                break;
            }
            case TCliCommandKind::Tv: {
                const QString text = Operand(name, QStringLiteral("on or off"));
                // Every text but "on" gives false, so "off" needs the test below to be told from a
                // wrong word.
                command.TvOn = text == QLatin1String("on");
                if (!text.isEmpty() && !command.TvOn && text != QLatin1String("off"))
                    Fail(QStringLiteral("tv %1 is not on or off").arg(text));
                break;
            }
            case TCliCommandKind::RegisterRead:
            case TCliCommandKind::RegisterWrite:
                TakeRegisterOperands(command, name);
                break;
            case TCliCommandKind::EepromSave:
            case TCliCommandKind::EepromRestore:
                command.Force = TakeFlag(QStringLiteral("--force"));
                Operand(name, QStringLiteral("a file"));
                // The text from Operand is dropped and the path kept as the bytes it came as, so a
                // name that is not valid UTF-8 still reaches the file it means. This has to come
                // before another argument is taken.
                command.OutputFile = walk_.LastBytes();
                if (command.Kind == TCliCommandKind::EepromRestore)
                    command.Force = TakeFlag(QStringLiteral("--force")) || command.Force;
                break;
            default:
                break;
        }
    }

    void TakeRegisterOperands(TCliCommand& command, const QString& name) {
        const bool write = command.Kind == TCliCommandKind::RegisterWrite;
        // For a read the flag is not even looked for. It stays in place, and Operand then reports
        // the missing type, because a long option is no operand.
        command.Force = write && TakeFlag(QStringLiteral("--force"));
        const QString type = Operand(name, TypeOperand);
        // An empty text means that Operand has already reported the error. Each operand depends on
        // its place, so reading stops at the first one that is missing or wrong.
        if (type.isEmpty()) return;
        if (const auto parsed = ParseDataType(type))
            command.DataType = *parsed;
        else
            return Fail(QStringLiteral("%1: %2 is not a data type: 1 to 6, chip, sensor, "
                                       "ccir656, eeprom, spi-eeprom or flash")
                            .arg(name, type));
        const QString address = Operand(name, QStringLiteral("an address"));
        if (address.isEmpty()) return;
        if (const auto parsed = ParseAddress(address))
            command.Address = *parsed;
        else
            return Fail(QStringLiteral("%1: %2 is not a hexadecimal address, 0 to FFFF")
                            .arg(name, address));
        if (!write) {
            const QString count = Operand(name, QStringLiteral("a count"));
            const std::optional<int> n = ParseNumber(count, Vc0706::MaxDataCount);
            // ParseNumber is given the upper limit only, so a count of 0 is excluded here.
            if (n && *n > 0)
                command.Count = *n;
            else if (!count.isEmpty())
                Fail(QStringLiteral("%1: the count %2 is not 1 to %3")
                         .arg(name, count)
                         .arg(Vc0706::MaxDataCount));
            return;
        }
        TakeHexTokens(command);
        // The limit applies to the bytes parsed from the joined line, not to the number of
        // arguments, since one argument may be a quoted list of several bytes.
        const size_t n = HexLine::LineBytes(command.HexLine).size();
        if (n == 0)
            Fail(QStringLiteral("%1 needs the bytes to write").arg(name));
        else if (n > Vc0706::MaxDataCount)
            Fail(QStringLiteral("%1 writes at most %2 bytes at once")
                     .arg(name)
                     .arg(Vc0706::MaxDataCount));
        // A --force behind the bytes ends the token list, as it is a long option, and is picked up
        // here. The call comes first so that a flag given at both ends is consumed twice.
        command.Force = TakeFlag(QStringLiteral("--force")) || command.Force;
    }

    void TakeDoctorOptions() {
        std::optional<QString> value;
        while (walk_.TakeOption(QStringLiteral("--listen"), value)) {
            // A repeated --listen overwrites the one before it.
            result_.ListenSeconds =
                Seconds(QStringLiteral("doctor --listen"), value, MaxListenSeconds);
        }
    }

    void TakeTestOptions() {
        std::optional<QString> value;
        TModuleTestArguments& test = result_.Test;
        // The options may come in any order. The first argument that is none of them ends the loop
        // and goes back to Parse, which takes it for a global option, another command or an error.
        for (;;) {
            if (TakeFlag(QStringLiteral("--next"))) {
                test.Next = true;
            } else if (TakeFlag(QStringLiteral("--all-ports"))) {
                test.AllPorts = true;
            } else if (walk_.TakeOption(QStringLiteral("--plan"), value)) {
                // Called only for its error on a missing value; the name itself is kept as bytes,
                // as for the other two file options.
                Required(QStringLiteral("test --plan"), value);
                test.PlanFile = walk_.LastBytes();
            } else if (walk_.TakeOption(QStringLiteral("--junit"), value)) {
                Required(QStringLiteral("test --junit"), value);
                test.JunitFile = walk_.LastBytes();
            } else if (walk_.TakeOption(QStringLiteral("--report"), value)) {
                Required(QStringLiteral("test --report"), value);
                test.ReportDirectory = walk_.LastBytes();
            } else if (walk_.TakeOption(QStringLiteral("--label"), value)) {
                test.Label = Required(QStringLiteral("test --label"), value).trimmed();
                // Required lets a label of blanks through, as it is not empty until trimmed. The
                // test of value avoids a second report for a label that is missing altogether.
                if (value && test.Label.isEmpty())
                    Fail(QStringLiteral("test --label needs a name"));
            } else {
                break;
            }
        }
    }

    void TakeSnapshotOptions(TCliCommand& command) {
        std::optional<QString> value;
        for (;;) {
            if (TakeFlag(QStringLiteral("--next"))) {
                command.Next = true;
            } else if (TakeFlag(QStringLiteral("--fast"))) {
                command.Fast = true;
            } else if (walk_.TakeOption(QStringLiteral("--chunk"), value)) {
                const QString text = Required(QStringLiteral("snapshot --chunk"), value);
                const std::optional<int> chunk = ParseNumber(text, static_cast<int>(MaxChunk));
                // 4096 passes; 100 leaves a remainder of 4 and is refused. The lower bound also
                // keeps out 0, which is divisible by 8.
                if (value && (!chunk || *chunk < 8 || *chunk % 8 != 0))
                    Fail(QStringLiteral("snapshot --chunk needs a multiple of 8 from 8 to %1")
                             .arg(MaxChunk));
                command.Chunk = static_cast<uint32_t>(chunk.value_or(0));
            } else if (walk_.TakeOption(QStringLiteral("--delay"), value)) {
                const QString text = Required(QStringLiteral("snapshot --delay"), value);
                // The word counts steps of 0.01 ms, so the largest delay, 655.35 ms, is 65535, the
                // most that 16 bits hold.
                const std::optional<int> word = ParseDelayWord(text);
                if (value && !word)
                    Fail(
                        QStringLiteral("snapshot --delay needs milliseconds from 0 to 655.35, "
                                       "in steps of 0.01"));
                command.DelayWord = word.value_or(-1);
            } else if (walk_.TakeOption(QStringLiteral("--keep-bad"), value)) {
                Required(QStringLiteral("snapshot --keep-bad"), value);
                command.KeepBad = walk_.LastBytes();
                CheckPattern(QStringLiteral("snapshot --keep-bad"), command.KeepBad);
            } else if (walk_.TakeOption(QStringLiteral("--count"), value)) {
                const std::optional<int> n = ParseNumber(
                    Required(QStringLiteral("snapshot --count"), value), MaxSeriesPictures);
                if (value && (!n || *n < 1))
                    Fail(QStringLiteral("snapshot --count needs a whole number from 1 to %1")
                             .arg(MaxSeriesPictures));
                // After a wrong count the 1 keeps the checks below the loop from treating the
                // command as a series.
                command.Count = n.value_or(1);
            } else if (walk_.TakeOption(QStringLiteral("--every"), value)) {
                command.EverySeconds =
                    Seconds(QStringLiteral("snapshot --every"), value, MaxEverySeconds);
            } else if (!TakeOutput(QStringLiteral("snapshot"), command)) {
                break;
            }
        }
        // A given count is at least 1, so 0 stands for no --count. This is tested after the loop
        // because --every may come before --count. A count of 1 satisfies it.
        if (command.EverySeconds > 0 && command.Count == 0)
            Fail(QStringLiteral("snapshot --every needs --count N"));
        // One picture may have a fixed name. With "--count 3" every picture would get the same
        // name unless the pattern has a field.
        CheckSeriesOutput(QStringLiteral("snapshot"), command, command.Count > 1);
    }

    // -o or --output PATTERN, when it is the next argument.
    bool TakeOutput(const QString& name, TCliCommand& command) {
        std::optional<QString> value;
        // The short form is tried first, and --output only if that did not match, so one call
        // takes one option. False leaves the command untouched, which callers use to notice the
        // end of their options.
        if (!walk_.TakeOption(QStringLiteral("-o"), value) &&
            !walk_.TakeOption(QStringLiteral("--output"), value))
            return false;
        Required(name + QStringLiteral(" -o"), value);
        command.OutputFile = walk_.LastBytes();
        CheckPattern(name + QStringLiteral(" -o"), command.OutputFile);
        return true;
    }

    void CheckPattern(const QString& option, const QByteArray& pattern) {
        // Used for --keep-bad too. A malformed pattern thus becomes a usage error while the
        // arguments are read, before a picture is taken.
        const QString error = CheckPicturePattern(pattern).Error;
        if (!error.isEmpty()) Fail(option + QStringLiteral(": ") + error);
    }

    // Several pictures need names of their own, and standard output takes one at most.
    void CheckSeriesOutput(const QString& name, const TCliCommand& command, bool several) {
        if (!several) return;
        // Standard output is tested first, so that it gets its own message and not the advice to
        // put a field in the name.
        if (NamesStandardOutput(command.OutputFile))
            Fail(QStringLiteral("%1: a series cannot go to standard output").arg(name));
        else if (!CheckPicturePattern(command.OutputFile).HasFields)
            Fail(QStringLiteral("a series needs %n or a time field in -o"));
    }

    void TakeTuneOptions(TCliCommand& command) {
        std::optional<QString> value;
        // Set before the loop: without --pictures each setting is tried with one picture.
        command.Count = 1;
        while (walk_.TakeOption(QStringLiteral("--pictures"), value)) {
            const std::optional<int> n =
                ParseNumber(Required(QStringLiteral("tune --pictures"), value), MaxTunePictures);
            if (value && (!n || *n < 1))
                Fail(QStringLiteral("tune --pictures needs a whole number from 1 to %1")
                         .arg(MaxTunePictures));
            command.Count = n.value_or(1);
        }
    }

    void TakeMotionOptions(TCliCommand& command) {
        std::optional<QString> value;
        // Records that -o itself was given. The checks below need this in both directions:
        // --capture without -o, and -o without --capture.
        bool output = false;
        for (;;) {
            if (walk_.TakeOption(QStringLiteral("--count"), value)) {
                bool number = false;
                command.Count = Required(QStringLiteral("motion --count"), value).toInt(&number);
                // A text that is not a number converts to 0, and so does one too large for an int;
                // number tells both from a real 0, which is refused as well.
                if (value && (!number || command.Count < 1))
                    Fail(QStringLiteral("motion --count needs a whole number of 1 or more"));
            } else if (walk_.TakeOption(QStringLiteral("--timeout"), value)) {
                command.TimeoutSeconds =
                    Seconds(QStringLiteral("motion --timeout"), value, MaxTimeoutSeconds);
            } else if (TakeFlag(QStringLiteral("--capture"))) {
                command.Capture = true;
            } else if (TakeOutput(QStringLiteral("motion"), command)) {
                output = true;
            } else {
                break;
            }
        }
        // These rules compare options with each other, so they wait until the loop has read them
        // all in whatever order. The first catches a motion command whose count is still below 1
        // because --count was not given.
        if (command.Count < 1) Fail(QStringLiteral("motion needs --count N"));
        if (command.Capture && !output) Fail(QStringLiteral("motion --capture needs -o PATTERN"));
        if (output && !command.Capture) Fail(QStringLiteral("motion -o needs --capture"));
        // Its result lines stay on standard output, even for one picture.
        if (command.Capture && NamesStandardOutput(command.OutputFile))
            Fail(QStringLiteral("motion --capture: a picture cannot go to standard output"));
        // With a count of 1 a fixed file name is accepted; more reports need a field in the
        // pattern, under the same rule as a snapshot series.
        CheckSeriesOutput(QStringLiteral("motion --capture"), command,
                          command.Capture && command.Count > 1);
    }

    // The tokens up to the next command or long option; "check" would read
    // as the hexadecimal number C, so a command word always ends the list.
    void TakeHexTokens(TCliCommand& command) {
        QStringList tokens;
        while (!walk_.AtEnd()) {
            const QString& next = walk_.Peek();
            // Only a long option ends the list, so -v among the bytes is joined to the line and
            // not read as an option. The argument that ends the list is left for the caller.
            if (IsLongOption(next) || IsCommandWord(next)) break;
            tokens.append(walk_.Take());
        }
        // The tokens are joined with blanks, so four arguments 56 00 11 00 and one quoted "56 00
        // 11 00" give the same line.
        command.HexLine = tokens.join(QLatin1Char(' '));
    }

    TArgumentWalk walk_;
    TCliArguments result_;
    // Empty means no error so far. The loop and the final checks rely on this, so every message
    // passed to Fail must have text.
    QString error_;
};

}  // namespace

// The first element is the program's name and is skipped. A list with nothing behind it, or an
// empty one, ends as "no command given".
TCliArguments ParseCliArguments(const QByteArrayList& arguments) {
    return TParser(arguments).Parse();
}

// Encodes the texts and hands over to the version that takes bytes, so that both follow the same
// rules. The local list lives until that call returns, as the walk's reference requires.
TCliArguments ParseCliArguments(const QStringList& arguments) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) bytes.append(QFile::encodeName(argument));
    return ParseCliArguments(bytes);
}

// Gives the spelling used in messages, with both words for a pair, as in "register read". A kind
// missing from the table gives an empty text.
QString CommandName(TCliCommandKind kind) {
    for (const TCommandWord& entry : CommandWords) {
        if (entry.Kind == kind) return QLatin1String(entry.Name);
    }
    return {};
}

// The rates and their order, the limits and the defaults are written out by hand here and are not
// taken from the constants. A change to ProbeRates, to a maximum or to the command table needs the
// same change in this text.
QString CliHelpText() {
    return QStringLiteral(
        "Usage: vc0706-cli ports\n"
        "       vc0706-cli doctor [--port PATH|COMn] [--listen S] [--id N] [--json]\n"
        "       vc0706-cli [--port PATH|COMn] [--baud N] [--id N] [--verbose] [--json]\n"
        "                  COMMAND...\n"
        "       vc0706-cli [--port PATH|COMn]... test [--plan FILE] [--junit FILE]\n"
        "                  [--report DIR] [--label NAME] [--next] [--all-ports]\n"
        "Talks to a VC0706 serial JPEG camera without a window. The commands run in\n"
        "the order given and stop at the first that fails.\n"
        "\n"
        "Commands:\n"
        "  ports                      list the serial ports: COM number, device, description\n"
        "  doctor [--listen S]        find the camera on the port (or every listed port)\n"
        "                             and say what is wrong: the port's system side, then\n"
        "                             each rate and serial number; --listen S first listens\n"
        "                             S seconds at each rate for the boot text while you\n"
        "                             switch the camera off and on\n"
        "  test                       test the module end to end and put it back as\n"
        "                             found: version, reset, a picture at each size,\n"
        "                             compression, motion, TV out, a rate round trip;\n"
        "                             --plan FILE: the steps (JSON); --junit FILE: a JUnit\n"
        "                             report; --report DIR: pictures and reports in\n"
        "                             DIR/<label>/; several --port or --all-ports: the\n"
        "                             ports at once; --next: module after module until\n"
        "                             Ctrl-C\n"
        "  check                      ask for the version (communication check)\n"
        "  reset                      reset the camera and let it restart\n"
        "  snapshot [-o FILE] [--next] [--fast] [--chunk N] [--delay MS] [--keep-bad FILE]\n"
        "           [--count N [--every S]]\n"
        "                             take a picture into FILE (default rimage.jpg) and\n"
        "                             check it (length asked again, every byte decoded,\n"
        "                             a damaged chunk read again); --next: of the next\n"
        "                             frame; --fast: large reads with a short delay at\n"
        "                             115200 at least (the rate put back afterwards);\n"
        "                             --chunk N bytes per read (a multiple of 8), --delay\n"
        "                             MS the read's delay (0.01 ms steps); --keep-bad FILE\n"
        "                             keeps a picture that fails its check; --count N:\n"
        "                             a series of N pictures, one after the other or one\n"
        "                             every S seconds (start to start, decimals allowed);\n"
        "                             FILE is a pattern: %n the picture's number (%03n\n"
        "                             padded to 3 digits), strftime's %Y %m %d %H %M %S ...\n"
        "                             the local time the picture began, %% a percent sign;\n"
        "                             a series needs %n or a time field\n"
        "  tune [--pictures N]        try read sizes, delays and rates, N pictures each,\n"
        "                             and print which downloads fastest, verified\n"
        "  resolution                 write the five image-size registers\n"
        "  motion --count N [--timeout S] [--capture -o FILE]\n"
        "                             switch motion detection on, wait for N reports\n"
        "                             (at most S seconds, up to 1000000), switch it off;\n"
        "                             --capture: a checked picture at each report, named\n"
        "                             by the pattern FILE as a snapshot's (%n the report)\n"
        "  send HEX...                send these bytes (e.g. 56 00 11 00), print the reply\n"
        "\n"
        "Module settings (stored ones take effect at a reset, which the command makes):\n"
        "  info [--picture]           version, serial number, rates, sizes, compression,\n"
        "                             colour, TV out, motion; --picture: the size of a\n"
        "                             picture taken now\n"
        "  size 640x480|320x240|160x120\n"
        "                             store the picture size, reset, check a picture\n"
        "  compression N [--stored]   0 to 255, higher gives smaller files: for this\n"
        "                             session, or stored (then reset and check)\n"
        "  baud RATE [--stored]       9600, 19200, 38400, 57600 or 115200: for this\n"
        "                             session, or stored (then reset and check)\n"
        "  id N                       give the module serial number N (0 to 255)\n"
        "  colour auto|colour|mono    the colour mode of this session\n"
        "  tv on|off                  the video output of this session\n"
        "  register read TYPE ADDR COUNT\n"
        "  register write [--force] TYPE ADDR HEX...\n"
        "                             raw data, up to 16 bytes: TYPE 1-6 or chip, sensor,\n"
        "                             ccir656, eeprom, spi-eeprom, flash; ADDR in hex;\n"
        "                             EEPROM 0x0007 (the serial interface) needs --force\n"
        "  eeprom save FILE           the EEPROM's first 256 bytes into FILE\n"
        "  eeprom restore [--force] FILE\n"
        "                             write back what differs from FILE, and verify\n"
        "Before its first EEPROM write a run saves a backup in\n"
        "$XDG_STATE_HOME/vc0706-cli/ (default ~/.local/state/vc0706-cli/).\n"
        "\n"
        "Options:\n"
        "  --port PATH|COMn           the port (default: the one listed port where a\n"
        "                             camera answers)\n"
        "  --baud N                   line speed, 8N1 (default: the rate the camera\n"
        "                             answers at, tried 115200, 38400, 57600, 19200, 9600)\n"
        "  --id N                     the camera's serial number, 0 to 255 (default 0)\n"
        "  --verbose                  the exchanged frames on standard error\n"
        "  --json                     JSON Lines: an object per command instead of its line\n"
        "  -h, --help                 this text\n"
        "  -v, --version              print the version and exit\n"
        "\n"
        "Exit status: 0 all commands succeeded, 1 a command failed, 2 bad usage,\n"
        "3 the port could not be opened, 130 interrupted.\n");
}
