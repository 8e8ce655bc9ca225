#include "cli/cli_arguments.h"

#include <QFile>
#include <algorithm>
#include <optional>

#include "serial/qz_comm_device.h"

namespace {

struct TCommandWord {
    const char* Name;
    TCliCommandKind Kind;
};

constexpr TCommandWord CommandWords[] = {
    {"check", TCliCommandKind::Check},       {"reset", TCliCommandKind::Reset},
    {"snapshot", TCliCommandKind::Snapshot}, {"resolution", TCliCommandKind::Resolution},
    {"motion", TCliCommandKind::Motion},     {"send", TCliCommandKind::Send},
};

const QString PortsWord = QStringLiteral("ports");
const QString DoctorWord = QStringLiteral("doctor");

std::optional<TCliCommandKind> CommandForWord(const QString& word) {
    for (const TCommandWord& entry : CommandWords) {
        if (word == QLatin1String(entry.Name)) return entry.Kind;
    }
    return std::nullopt;
}

bool IsLongOption(const QString& argument) { return argument.startsWith(QLatin1String("--")); }

// Whether a name's bytes are what its text gives back (valid UTF-8).
bool RoundTrips(const QByteArray& bytes) {
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Walks the arguments; an option's value is the rest of "--name=value" or
// the next argument. Each is at hand as text and as the bytes it came as.
class TArgumentWalk {
  public:
    explicit TArgumentWalk(const QByteArrayList& arguments) : bytes_(arguments) {
        for (const QByteArray& argument : arguments) texts_.append(QFile::decodeName(argument));
    }

    bool AtEnd() const { return next_ >= texts_.size(); }
    const QString& Peek() const { return texts_[next_]; }
    QString Take() {
        lastBytes_ = bytes_[next_];
        return texts_[next_++];
    }
    // The bytes of the argument or option value taken last.
    const QByteArray& LastBytes() const { return lastBytes_; }

    // When the next argument is the option `name` (with or without an
    // attached value), takes it and its value; false when it is not.
    bool TakeOption(const QString& name, std::optional<QString>& value) {
        if (AtEnd()) return false;
        const QString& argument = Peek();
        if (argument == name) {
            ++next_;
            lastBytes_.clear();
            value = AtEnd() ? std::nullopt : std::optional<QString>(Take());
            return true;
        }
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
    const QByteArrayList& bytes_;
    QStringList texts_;
    QByteArray lastBytes_;
    qsizetype next_ = 1;  // the program's name is not an argument
};

class TParser {
  public:
    explicit TParser(const QByteArrayList& arguments) : walk_(arguments) {}

    TCliArguments Parse() {
        bool listPorts = false;
        bool doctor = false;
        while (!walk_.AtEnd() && error_.isEmpty()) {
            if (TakeGlobalOption()) continue;
            const QString word = walk_.Take();
            if (word == PortsWord) {
                listPorts = true;
            } else if (word == DoctorWord) {
                doctor = true;
                TakeDoctorOptions();
            } else if (const auto kind = CommandForWord(word)) {
                TakeCommand(*kind);
            } else if (word.startsWith(QLatin1Char('-'))) {
                Fail(QStringLiteral("unknown option '%1'").arg(word));
            } else {
                Fail(QStringLiteral("unknown command '%1'").arg(word));
            }
        }
        if (result_.Action == TCliAction::Help || result_.Action == TCliAction::Version)
            return result_;
        if (error_.isEmpty()) {
            if (listPorts && (doctor || !result_.Commands.isEmpty()))
                Fail(QStringLiteral("'ports' runs alone, without camera commands"));
            else if (doctor && !result_.Commands.isEmpty())
                Fail(QStringLiteral("'doctor' runs alone, without camera commands"));
            else if (!listPorts && !doctor && result_.Commands.isEmpty())
                Fail(QStringLiteral("no command given"));
        }
        if (!error_.isEmpty()) {
            result_.Action = TCliAction::UsageError;
            result_.Error = error_;
        } else if (listPorts) {
            result_.Action = TCliAction::ListPorts;
        } else if (doctor) {
            result_.Action = TCliAction::Doctor;
        }
        return result_;
    }

  private:
    void Fail(const QString& error) {
        if (error_.isEmpty()) error_ = error;
    }

    // An option's value, or a usage error when it is missing.
    QString Required(const QString& name, const std::optional<QString>& value) {
        if (!value || value->isEmpty()) {
            Fail(QStringLiteral("%1 needs a value").arg(name));
            return {};
        }
        return *value;
    }

    // A number of seconds above 0 and at most max, or a usage error.
    double Seconds(const QString& name, const std::optional<QString>& value, double max) {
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
            result_.Port = Required(QStringLiteral("--port"), value);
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
            const int id = digits && number ? parsed : -1;
            if (!text.isEmpty() && (id < 0 || id > 255))
                Fail(QStringLiteral("--id %1 is not a serial number from 0 to 255").arg(text));
            else
                result_.SerialNumber = static_cast<uint8_t>(std::max(id, 0));
            return true;
        }
        return false;
    }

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
            case TCliCommandKind::Send:
                TakeHexTokens(command);
                break;
            default:
                break;
        }
        result_.Commands.append(command);
    }

    void TakeDoctorOptions() {
        std::optional<QString> value;
        while (walk_.TakeOption(QStringLiteral("--listen"), value)) {
            result_.ListenSeconds =
                Seconds(QStringLiteral("doctor --listen"), value, MaxListenSeconds);
        }
    }

    void TakeSnapshotOptions(TCliCommand& command) {
        std::optional<QString> value;
        while (walk_.TakeOption(QStringLiteral("-o"), value) ||
               walk_.TakeOption(QStringLiteral("--output"), value)) {
            Required(QStringLiteral("snapshot -o"), value);
            command.OutputFile = walk_.LastBytes();
        }
    }

    void TakeMotionOptions(TCliCommand& command) {
        std::optional<QString> value;
        for (;;) {
            if (walk_.TakeOption(QStringLiteral("--count"), value)) {
                bool number = false;
                command.Count = Required(QStringLiteral("motion --count"), value).toInt(&number);
                if (value && (!number || command.Count < 1))
                    Fail(QStringLiteral("motion --count needs a whole number of 1 or more"));
            } else if (walk_.TakeOption(QStringLiteral("--timeout"), value)) {
                command.TimeoutSeconds =
                    Seconds(QStringLiteral("motion --timeout"), value, MaxTimeoutSeconds);
            } else {
                break;
            }
        }
        if (command.Count < 1) Fail(QStringLiteral("motion needs --count N"));
    }

    // The tokens up to the next command or long option; "check" would read
    // as the hexadecimal number C, so a command word always ends the list.
    void TakeHexTokens(TCliCommand& command) {
        QStringList tokens;
        while (!walk_.AtEnd()) {
            const QString& next = walk_.Peek();
            if (IsLongOption(next) || next == PortsWord || next == DoctorWord ||
                CommandForWord(next))
                break;
            tokens.append(walk_.Take());
        }
        command.HexLine = tokens.join(QLatin1Char(' '));
        if (command.HexLine.trimmed().isEmpty())
            Fail(QStringLiteral("send needs the bytes to send"));
    }

    TArgumentWalk walk_;
    TCliArguments result_;
    QString error_;
};

}  // namespace

TCliArguments ParseCliArguments(const QByteArrayList& arguments) {
    return TParser(arguments).Parse();
}

TCliArguments ParseCliArguments(const QStringList& arguments) {
    QByteArrayList bytes;
    for (const QString& argument : arguments) bytes.append(QFile::encodeName(argument));
    return ParseCliArguments(bytes);
}

QString CommandName(TCliCommandKind kind) {
    for (const TCommandWord& entry : CommandWords) {
        if (entry.Kind == kind) return QLatin1String(entry.Name);
    }
    return {};
}

QString CliHelpText() {
    return QStringLiteral(
        "Usage: vc0706-cli ports\n"
        "       vc0706-cli doctor [--port PATH|COMn] [--listen S] [--id N] [--json]\n"
        "       vc0706-cli [--port PATH|COMn] [--baud N] [--id N] [--verbose] [--json]\n"
        "                  COMMAND...\n"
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
        "  check                      ask for the version (communication check)\n"
        "  reset                      reset the camera and let it restart\n"
        "  snapshot [-o FILE]         take a picture into FILE (default rimage.jpg)\n"
        "  resolution                 write the five image-size registers\n"
        "  motion --count N [--timeout S]\n"
        "                             switch motion detection on, wait for N reports\n"
        "                             (at most S seconds, up to 1000000), switch it off\n"
        "  send HEX...                send these bytes (e.g. 56 00 11 00), print the reply\n"
        "\n"
        "Options:\n"
        "  --port PATH|COMn           the port (default: the one listed port where a\n"
        "                             camera answers)\n"
        "  --baud N                   line speed, 8N1 (default: the rate the camera\n"
        "                             answers at, tried 115200, 38400, 57600, 19200, 9600)\n"
        "  --id N                     the camera's serial number, 0 to 255 (default 0)\n"
        "  --verbose                  the exchanged frames on standard error\n"
        "  --json                     one JSON object per command instead of a line\n"
        "  -h, --help                 this text\n"
        "  -v, --version              print the version and exit\n"
        "\n"
        "Exit status: 0 all commands succeeded, 1 a command failed, 2 bad usage,\n"
        "3 the port could not be opened, 130 interrupted.\n");
}
