/*
 * Turns the simulator's argument list into a TSimCommandLine and supplies the help text.
 * ParseSimCommandLine walks the arguments from left to right, checks each name against
 * SimOptionNames, and hands the value to strict helpers that report failure by returning false.
 * Settings land directly in Options, while faults are stored as callables, because parsing has no
 * TSimCamera to set them on; they are meant to be run on one afterwards. The first bad argument
 * ends the parse with a message in Error, so the other fields count only when Error is empty. An
 * option must appear in the name list, in the parser's chain and in the help text.
 */
#include "sim/sim_command_line.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace sim {

namespace {

// Plain digits only: strtol alone would also take a sign and leading blanks.
bool AllDigits(const std::string& text, int base) {
    // Empty text is refused explicitly, since all_of is true for an empty range and a missing
    // number would otherwise pass.
    return !text.empty() && std::all_of(text.begin(), text.end(), [base](char c) {
        // The character functions are undefined for negative values other than EOF, which a plain
        // char above 127 can be.
        const auto u = static_cast<unsigned char>(c);
        return base == 16 ? std::isxdigit(u) != 0 : std::isdigit(u) != 0;
    });
}

// Accepts decimal text within min and max, both inclusive, and leaves value untouched on failure,
// so a default set beforehand survives. No sign gets past AllDigits, so a negative number is
// refused whatever min says.
bool ParseInt(const std::string& text, int& value, int min, int max) {
    if (!AllDigits(text, 10)) return false;
    char* end = nullptr;
    // An overflowing number comes back as LONG_MAX and is then caught by the range check. Where
    // long is 32 bits this works only while max stays below 2147483647.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < min || v > max) return false;
    value = static_cast<int>(v);
    return true;
}

// Cuts text at every separator and keeps empty pieces, so "32::5" gives "32", "" and "5". Empty
// text gives no pieces at all, so callers must check the size before they read the first one.
std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    // getline yields no final empty piece after a trailing separator, so it is added here. Without
    // it "32:" would split into just "32" and pass as a valid value for an option that takes a
    // code alone.
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

// Reads pairs of hex digits, with blanks and commas dropped wherever they stand: "AA BB,CC" and
// "AABBCC" both give AA BB CC. The result is appended to bytes, which is not cleared first.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ',') digits += c;
    // This check comes before the first push_back, so an odd digit count or a stray character
    // leaves bytes as it was. Text without a single digit fails too.
    if (!AllDigits(digits, 16) || digits.size() % 2 != 0) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = digits.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        bytes.push_back(static_cast<uint8_t>(v));
    }
    return true;
}

// "<value>[@<times>]": the optional count of replies a fault hits.
bool TakeTimes(std::string& value, int& times) {
    // -1 stands for "no suffix" and is what the camera's fault setters take as "every reply".
    times = -1;
    const auto at = value.find('@');
    if (at == std::string::npos) return true;
    // The cut is at the first '@', so a second one ends up in the count and makes ParseInt refuse
    // it, as does an empty count ("32@"). value loses its suffix even when the count turns out
    // bad.
    const std::string count = value.substr(at + 1);
    value.resize(at);
    // The count starts at 1, so a negative times after success can only mean that no suffix was
    // given.
    return ParseInt(count, times, 1, 1'000'000'000);
}

// The general upper bound for numbers. It lies below 2147483647, the largest 32-bit int, so a
// clamped overflow from strtol is still out of range.
constexpr int MaxInt = 2'000'000'000;
constexpr int MaxBootMs = 60'000;
// The same figure is written out in the help text of --max-read. The 0 that means "no limit" in
// TSimOptions cannot be given as a value; leaving the option out has that effect.
constexpr int MinReadLimit = 8;

// Counts the fewest single-character insertions, deletions and replacements that turn a into b.
// Swapped neighbours cost two, so "--buad" is 2 away from "--baud" and still gets suggested.
size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the usual table is enough: before round i, row[j] holds the distance from the
    // first i - 1 characters of a to the first j of b. The start values are the j insertions
    // needed from an empty a.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // diagonal carries the previous round's row[j - 1], which has already been overwritten by
        // the time column j needs it.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            // The three candidates are deleting from a, inserting from b, and replacing; the
            // comparison adds 0 for equal characters and 1 otherwise. row[j] is still the old row
            // here, while row[j - 1] is already the new one.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "unknown option: --motion (did you mean --motion-interval?)" and the options, wrapped.
std::string UnknownOptionText(const std::string& arg) {
    // A name is near when the argument is its beginning, however much is missing, or when it is at
    // most two edits away. The prefix test is what finds "--motion-interval" for "--motion", which
    // is nine edits off.
    std::vector<std::string> near;
    for (const std::string& name : SimOptionNames())
        if (name.rfind(arg, 0) == 0 || EditDistance(arg, name) <= 2) near.push_back(name);
    std::string text = "unknown option: " + arg;
    // The first name opens the bracket, the last of several is joined by "or", and those between
    // by commas: "(did you mean a, b or c?)". Testing i == 0 first keeps a single name from being
    // taken as the last.
    for (size_t i = 0; i < near.size(); ++i)
        text += (i == 0 ? " (did you mean " : i + 1 == near.size() ? " or " : ", ") + near[i];
    if (!near.empty()) text += "?)";
    std::string line = "options:";
    for (const std::string& name : SimOptionNames()) {
        // The extra 1 is the blank before the name, so a finished line has at most 78 characters.
        if (line.size() + 1 + name.size() > 78) {
            text += "\n" + line;
            // One blank here and one before the name indent continuation lines by two.
            line = " ";
        }
        line += " " + name;
    }
    // The line being filled has not been added to text yet, so it goes in here.
    return text + "\n" + line;
}

bool IsOption(const std::string& arg) {
    const auto& names = SimOptionNames();
    return std::find(names.begin(), names.end(), arg) != names.end();
}

}  // namespace

// Reads a command code as hex with or without 0x: "32" and "0x32" both give 50, never decimal 32.
// "all" gives -1, which the fault setters take as every command. On failure code keeps its value.
bool ParseCommandCode(const std::string& text, int& code) {
    if (text == "all") {
        code = -1;
        return true;
    }
    std::string digits = text;
    // The length test keeps a bare "0x" whole, so that its 'x' fails the digit check below.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits = digits.substr(2);
    // At most two digits keep the code within one byte, 0 to 255; "032" is refused because only a
    // 0x prefix is stripped.
    if (!AllDigits(digits, 16) || digits.size() > 2) return false;
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, 16);
    if (*end != '\0' || v < 0) return false;
    code = static_cast<int>(v);
    return true;
}

// For single settings a repeated option overwrites the earlier one, while faults and --next-image
// files pile up in the order given. Nothing is opened or checked on disk here; paths are only
// stored.
TSimCommandLine ParseSimCommandLine(const std::vector<std::string>& args) {
    TSimCommandLine cl;
    // These two replace the defaults of TSimOptions with the constants that SimHelpText prints, so
    // the help stays true for a run without the options.
    cl.Options.MotionIntervalMs = TSimCommandLine::DefaultMotionIntervalMs;
    cl.Options.FrameTimeoutMs = TSimCommandLine::DefaultFrameTimeoutMs;
    // Returns a copy of cl as filled so far, with Error set, so each check can leave the parser in
    // a single statement.
    auto fail = [&cl](const std::string& why) {
        cl.Error = why;
        return cl;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Parsing goes on after this, so a later bad argument still sets Error alongside Help or
        // Version. "-h" is absent from SimOptionNames and must therefore be handled before the
        // IsOption check.
        if (arg == "-h" || arg == "--help") {
            cl.Help = true;
            continue;
        }
        if (arg == "--version") {
            cl.Version = true;
            continue;
        }
        if (arg.rfind("-", 0) != 0) return fail("unexpected argument: " + arg);
        // Checked before a value is asked for, so a mistyped last option is reported as unknown
        // and not as lacking its value.
        if (!IsOption(arg)) return fail(UnknownOptionText(arg));
        // Options without a value must be handled above the next check, or they would swallow the
        // following argument.
        if (arg == "--no-rx") {
            cl.Options.NoRx = true;
            continue;
        }
        if (i + 1 >= args.size()) return fail(arg + " needs a value");
        // The next argument is taken whatever it looks like, so in "--baud -5" the "-5" is judged
        // as a number and refused. From here i points at the value while arg still refers to the
        // option name. value is a copy because TakeTimes shortens it.
        std::string value = args[++i];
        int times = -1;
        int code = 0;
        int n = 0;
        std::vector<std::string> parts;
        // Splits "CODE:...[@TIMES]" into exactly count parts and fills times, parts and code. For
        // "32:2057@1" and count 2 it sets times to 1, parts to "32" and "2057", and code to 0x32.
        // It must run before parts is used, and its size check is what makes parts[1] and parts[2]
        // valid in the conditions that follow it.
        auto codeAnd = [&](size_t count) {
            if (!TakeTimes(value, times)) return false;
            parts = SplitOn(value, ':');
            return parts.size() == count && ParseCommandCode(parts[0], code);
        };
        // Built from args[i] so that the message shows the value as typed, with its @ suffix.
        const std::string bad = "bad value for " + arg + ": " + args[i];

        if (arg == "--device") {
            cl.Options.Device = value;
        } else if (arg == "--baud") {
            if (!ParseInt(value, cl.Options.Baud, 0, 4'000'000)) return fail(bad);
        } else if (arg == "--factory-baud") {
            if (!ParseInt(value, cl.Options.FactoryBaud, 0, 4'000'000)) return fail(bad);
        } else if (arg == "--id") {
            if (!ParseInt(value, cl.Options.SerialNumber, 0, 255)) return fail(bad);
        } else if (arg == "--boot-ms") {
            if (!ParseInt(value, cl.Options.BootMs, 0, MaxBootMs)) return fail(bad);
        } else if (arg == "--video") {
            if (value != "525" && value != "625") return fail(bad);
            cl.Options.VideoLines = value == "525" ? 525 : 625;
        } else if (arg == "--read-delay-at") {
            if (value == "before")
                cl.Options.ReadDelayAt = TReadDelayAt::Before;
            else if (value == "after")
                cl.Options.ReadDelayAt = TReadDelayAt::After;
            else if (value == "both")
                cl.Options.ReadDelayAt = TReadDelayAt::Both;
            else
                return fail(bad);
        } else if (arg == "--max-read") {
            if (!ParseInt(value, cl.Options.ReadLimit, MinReadLimit, MaxInt)) return fail(bad);
        } else if (arg == "--eeprom") {
            if (value.empty()) return fail(bad);
            cl.Options.EepromPath = value;
        } else if (arg == "--image") {
            cl.Options.ImagePath = value;
        } else if (arg == "--next-image") {
            if (value.empty()) return fail(bad);
            cl.Options.NextImagePaths.push_back(value);
        } else if (arg == "--motion-interval") {
            if (!ParseInt(value, cl.Options.MotionIntervalMs, 0, MaxInt)) return fail(bad);
        } else if (arg == "--log") {
            cl.Options.LogPath = value;
        } else if (arg == "--frame-timeout") {
            if (!ParseInt(value, cl.Options.FrameTimeoutMs, 1, MaxInt)) return fail(bad);
        } else if (arg == "--link") {
            if (value.empty()) return fail(bad);
            cl.LinkPath = value;
        } else if (arg == "--seed") {
            if (!ParseInt(value, n, 0, MaxInt)) return fail(bad);
            // The range check has ruled out negative numbers, so the conversion keeps the value.
            cl.Options.RandomSeed = static_cast<unsigned>(n);
        } else if (arg == "--no-reply") {
            if (!codeAnd(1)) return fail(bad);
            // The captures are by value because code, n and times belong to this round of the loop
            // and are gone when the fault is applied.
            cl.Faults.push_back([=](TSimCamera& s) { s.SetNoReplyTo(code, times); });
        } else if (arg == "--cut-reply") {
            if (!codeAnd(2) || !ParseInt(parts[1], n, 0, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetCutReplyAfter(code, n, times); });
        } else if (arg == "--wrong-byte0") {
            if (!codeAnd(1)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetWrongByte0(code, true, times); });
        } else if (arg == "--wrong-echo") {
            if (!codeAnd(1)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetWrongEcho(code, true, times); });
        } else if (arg == "--split-reply") {
            int ms = 0;
            // The split point starts at 1, so at least one byte precedes the silence; a plain late
            // start is what --reply-delay is for.
            if (!codeAnd(3) || !ParseInt(parts[1], n, 1, MaxInt) ||
                !ParseInt(parts[2], ms, 0, MaxInt))
                return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetSplitReply(code, n, ms, times); });
        } else if (arg == "--extra-bytes") {
            std::vector<uint8_t> extra;
            // The blanks and commas that ParseHexBytes allows can be used within the HEX part, but
            // a colon cannot, since it would make a third part.
            if (!codeAnd(2) || !ParseHexBytes(parts[1], extra)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetExtraBytes(code, extra, times); });
        } else if (arg == "--reply-delay") {
            if (!codeAnd(2) || !ParseInt(parts[1], n, 0, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetReplyDelay(code, n, times); });
        } else if (arg == "--noise") {
            if (!ParseInt(value, n, 0, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetNoise(n); });
        } else if (arg == "--burst") {
            // Burst and flood are kept as numbers and not as entries in Faults: SendBurst and
            // SendFlood send at once when called, whereas the help promises them after the first
            // reply.
            if (!ParseInt(value, cl.BurstBytes, 1, 100'000'000)) return fail(bad);
        } else if (arg == "--flood") {
            parts = SplitOn(value, ':');
            if (parts.size() != 2 || !ParseInt(parts[0], cl.FloodPackages, 1, 1'000'000) ||
                !ParseInt(parts[1], cl.FloodGapMs, 0, 100'000))
                return fail(bad);
        } else if (arg == "--stop-after") {
            if (!ParseInt(value, n, 0, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetStopAnsweringAfter(n); });
        } else if (arg == "--hang-up-after-frames") {
            // The setter would take 0 as "close now", but the option starts at the first frame.
            // The byte count below does allow 0.
            if (!ParseInt(value, n, 1, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetHangUpAfterFrames(n); });
        } else if (arg == "--hang-up-after-bytes") {
            if (!ParseInt(value, n, 0, MaxInt)) return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetHangUpAfterDownloadBytes(n); });
        } else if (arg == "--restart-at") {
            parts = SplitOn(value, ':');
            const bool acknowledged = parts.size() == 2 && parts[1] == "ack";
            // One part is a plain address, and two are accepted only when the second is exactly
            // "ack"; so "100:" and "100:ACK" both fail. An empty value has no parts and is refused
            // before parts[0] is read.
            if ((parts.size() != 1 && !acknowledged) || !ParseInt(parts[0], n, 0, MaxInt))
                return fail(bad);
            cl.Faults.push_back([=](TSimCamera& s) { s.SetRestartAt(n, acknowledged); });
        } else if (arg == "--unfreeze-at" || arg == "--damage-read") {
            // ADDRESS[@TIMES], once unless told.
            if (!TakeTimes(value, times) || !ParseInt(value, n, 0, MaxInt)) return fail(bad);
            // Unlike the faults tied to a command code, these two default to a single hit, so the
            // -1 for a missing suffix must not reach the setters.
            if (times < 0) times = 1;
            if (arg == "--unfreeze-at")
                cl.Faults.push_back([=](TSimCamera& s) { s.SetUnfreezeAt(n, times); });
            else
                cl.Faults.push_back([=](TSimCamera& s) { s.SetDamageRead(n, times); });
        } else {
            return fail(UnknownOptionText(arg));  // listed, but not handled here
        }
    }
    // The generated picture changes with every frame by itself.
    if (!cl.Options.NextImagePaths.empty() && cl.Options.ImagePath.empty())
        return fail("--next-image needs --image");
    // The --next-image check stands after the loop so that the two options may come in either
    // order.
    return cl;
}

// IsOption refuses a name missing here before its branch in the parser is reached, and a name
// without a branch ends in the parser's last else. The order is the one in which the
// unknown-option message lists names. The list is built on the first call and lives until the
// program ends, so the reference stays valid.
const std::vector<std::string>& SimOptionNames() {
    static const std::vector<std::string> Names = {"--device",
                                                   "--baud",
                                                   "--factory-baud",
                                                   "--id",
                                                   "--boot-ms",
                                                   "--video",
                                                   "--read-delay-at",
                                                   "--max-read",
                                                   "--no-rx",
                                                   "--eeprom",
                                                   "--image",
                                                   "--next-image",
                                                   "--motion-interval",
                                                   "--log",
                                                   "--frame-timeout",
                                                   "--seed",
                                                   "--link",
                                                   "--no-reply",
                                                   "--cut-reply",
                                                   "--wrong-byte0",
                                                   "--wrong-echo",
                                                   "--split-reply",
                                                   "--extra-bytes",
                                                   "--reply-delay",
                                                   "--noise",
                                                   "--burst",
                                                   "--flood",
                                                   "--stop-after",
                                                   "--hang-up-after-frames",
                                                   "--hang-up-after-bytes",
                                                   "--restart-at",
                                                   "--unfreeze-at",
                                                   "--damage-read",
                                                   "--version",
                                                   "--help"};
    return Names;
}

// Only the motion interval and frame timeout defaults are inserted from constants. The other
// defaults and limits, such as 115200, 20 ms, 525 and N >= 8, are typed into the text and must be
// changed together with TSimOptions and the parser's ranges.
std::string SimHelpText(const std::string& program) {
    std::ostringstream out;
    out << "Usage: " << program << " [options]\n"
        << "A simulated VC0706 serial JPEG camera on a new pseudo-terminal (or a serial device).\n"
        << "Runs until Ctrl-C or SIGTERM. SIGUSR1, or the line \"motion\" on standard input,\n"
        << "sends a motion report while motion detection is on; \"burst N\" and\n"
        << "\"flood N GAP_MS\" on standard input send those faults at once. SIGUSR2, or the\n"
        << "line \"power\", cycles the power: no acknowledgement, 200 ms off (silent, deaf),\n"
        << "then the boot text at the factory rate, every setting of the session gone.\n"
        << "A tool whose rate is more than 3 % off the camera's is not heard (its bytes are\n"
        << "logged as RX-WRONG-RATE) and reads what its UART makes of the camera's bytes;\n"
        << "unpaced (--baud 0) and on --device the rates always agree.\n\n"
        << "Line and picture:\n"
        << "  --device PATH            serve this serial device instead of a pseudo-terminal\n"
        << "  --baud N                 pacing of what it sends, 8N1 (default 115200; 0: as fast\n"
        << "                           as the line takes)\n"
        << "  --factory-baud N         the rate after a reset or power cycle (default: --baud);\n"
        << "                           command 24 changes the rate for the session only\n"
        << "  --id N                   the module's serial number, 0 to 255 (default 0); frames\n"
        << "                           with another get no answer\n"
        << "  --boot-ms MS             from a reset or power-on to the end of the boot text\n"
        << "                           (default 20; real modules take up to about 2000); frames\n"
        << "                           meanwhile get no answer\n"
        << "  --video 525|625          the video standard the boot text names (default 525)\n"
        << "  --read-delay-at AT       where a frame read's delay word goes: before (the data),\n"
        << "                           after (the data, before the closing header) or both\n"
        << "                           (default both)\n"
        << "  --max-read N             a frame read of more than N bytes (N >= 8) gets status\n"
        << "                           03 and no data, as on a module with a read limit\n"
        << "  --no-rx                  a broken wire to the camera's RX: the boot text comes,\n"
        << "                           commands are never heard (logged as RX-UNHEARD)\n"
        << "  --eeprom FILE            keep the module's EEPROM (256 bytes, raw) in this file:\n"
        << "                           made with the defaults when missing, written at every\n"
        << "                           EEPROM write; its stored rate, size and compression\n"
        << "                           are what the module comes up with (--baud and\n"
        << "                           --factory-baud then only say whether it is paced)\n"
        << "  --image FILE             serve this JPEG file instead of the generated picture\n"
        << "                           (any bytes, as they are: the size, compression and\n"
        << "                           colour settings change nothing; an empty file: length 0)\n"
        << "  --next-image FILE        with --image: the picture of the next new frame (after\n"
        << "                           control 03 or a reset); repeat for the frames after it,\n"
        << "                           the last one stays\n"
        << "  --motion-interval MS     motion reports while detection is on (default "
        << TSimCommandLine::DefaultMotionIntervalMs << "; 0: only on request)\n"
        << "  --log FILE               write every received frame as a line: seconds, kind, hex\n"
        << "  --frame-timeout MS       drop an incomplete frame after this silence (default "
        << TSimCommandLine::DefaultFrameTimeoutMs << ")\n"
        << "  --seed N                 seed of the noise fault (default 1)\n"
        << "  --link PATH              make PATH a symbolic link to the line while running\n"
        << "                           (replaces only a link left by a simulator)\n\n"
        << "Faults (CODE: command code in hex, e.g. 32 or 0x32, or \"all\"; an optional @N\n"
        << "suffix makes a fault hit only N replies, e.g. --cut-reply 32:2057@1; the motion\n"
        << "reports count as replies with code 39):\n"
        << "  --no-reply CODE          ignore such frames: no reply\n"
        << "  --cut-reply CODE:N       cut the reply after N bytes\n"
        << "  --wrong-byte0 CODE       reply byte 0 is 77 instead of 76\n"
        << "  --wrong-echo CODE        reply byte 2 is the code XOR FF\n"
        << "  --split-reply CODE:AT:MS a silence of MS ms after the first AT bytes of the reply\n"
        << "  --extra-bytes CODE:HEX   append these bytes to the reply (e.g. 32:AABBCC)\n"
        << "  --reply-delay CODE:MS    start the reply MS ms late\n"
        << "  --noise MS               random noise bytes, on average every MS ms (default off)\n"
        << "  --burst N                one unbroken burst of N bytes after the first reply\n"
        << "  --flood N:GAP            N short packages with GAP ms between, after the first "
           "reply\n"
        << "  --stop-after K           answer K frames, then none\n"
        << "  --hang-up-after-frames K close the line after the reply to the K-th frame\n"
        << "  --hang-up-after-bytes K  close the line after K picture bytes of downloads\n"
        << "  --restart-at N[:ack]     restart once a frame-buffer read reaches address N: the\n"
        << "                           reply stops there, boot text after a pause, the frame\n"
        << "                           runs again (no acknowledgement, as a power glitch; :ack\n"
        << "                           sends one as on command 26)\n"
        << "  --unfreeze-at N[@K]      a frame never frozen: once a frame read reaches address\n"
        << "                           N, the frame buffer takes a new frame of another length;\n"
        << "                           that read serves it from N on, later reads and command\n"
        << "                           34 serve it too (for K reads reaching N; default once)\n"
        << "  --damage-read N[@K]      the first read (K reads) covering address N gets FF D9\n"
        << "                           there, in that reply only (the frame buffer stays\n"
        << "                           intact); a decoder sees it only if N lies in the\n"
        << "                           picture's entropy-coded data\n"
        << "  --version                print the version and exit\n"
        << "  -h, --help               this text\n";
    return out.str();
}

}  // namespace sim
