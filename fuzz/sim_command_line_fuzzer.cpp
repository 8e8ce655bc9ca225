// Arbitrary command lines through vc0706-sim's option parser. The input is
// split on NUL bytes into the arguments after the program's name. Checks,
// besides crashes: the same arguments parse the same way again; an accepted
// line has its values in their documented ranges, each number written in
// plain digits (command codes and bytes in plain hexadecimal) and equal to
// its reading, the last of a repeated option winning; its faults apply to a
// camera. A refused line says why.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "sim/sim_camera.h"
#include "sim/sim_command_line.h"

namespace {

using fuzzsupport::Check;

// Plain comparisons work for a byte of 0x80 or above too, which is negative where char is signed
// and would be undefined for std::isdigit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A number in plain decimal digits (leading zeros allowed, one beyond every
// range read as the largest), or -1.
long long Decimal(const std::string& text) {
    // A sign, a space or an empty text gives -1. Every range checked in this file starts at 0 or
    // higher, so -1 fails each of them and needs no test of its own.
    if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return -1;
    // For a text of zeros alone the search gives npos. The min turns that into the text's size, so
    // substr returns an empty string instead of throwing: "007" leaves "7", "000" leaves nothing
    // and reads as 0.
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size()));
    // At most 12 digits get to stoll, so it cannot throw for overflow. Anything longer is beyond
    // the largest limit used here, 2'000'000'000.
    if (digits.size() > 12) return std::numeric_limits<long long>::max();
    return digits.empty() ? 0 : std::stoll(digits);
}

// The text up to a separator, or all of it; takes it off `text`.
std::string TakeUpTo(std::string& text, char separator) {
    const size_t at = text.find(separator);
    std::string head = text.substr(0, at);
    // "5" and "5:" both leave an empty rest. A caller that must tell them apart has to look for
    // the separator in the original value.
    text = at == std::string::npos ? std::string() : text.substr(at + 1);
    return head;
}

// "all", or one or two hex digits after an optional 0x.
bool IsCommandCode(std::string text) {
    if (text == "all") return true;
    // The size test keeps a bare "0x" whole, and it then fails on the x. "0x5" becomes "5", while
    // "0x123" leaves three digits and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = text.substr(2);
    return !text.empty() && text.size() <= 2 && std::all_of(text.begin(), text.end(), IsHexDigit);
}

bool InRange(long long value, long long min, long long max) { return value >= min && value <= max; }

// A fault option's value as accepted: CODE, then `numbers` numbers (the hex
// bytes for --extra-bytes) after colons, then an optional @TIMES.
void CheckFaultValue(const std::string& option, std::string value, int numbers) {
    // The count comes off first, or it would stay attached to the last number: "26:5@3" is checked
    // as 3 times and "26:5". An @ with nothing behind it reads as -1 and fails.
    const size_t at = value.find('@');
    if (at != std::string::npos) {
        Check(InRange(Decimal(value.substr(at + 1)), 1, 1'000'000'000));
        value.resize(at);
    }
    Check(IsCommandCode(TakeUpTo(value, ':')));
    for (int i = 0; i < numbers; ++i) {
        // A missing part comes back empty, which fails both checks below, so too few numbers are
        // caught without counting the colons.
        const std::string part = TakeUpTo(value, ':');
        if (option == "--extra-bytes") {
            std::string digits;
            // Spaces and commas may stand anywhere; only the digits that remain count. "0A, 1B"
            // leaves "0A1B", four digits, which makes two bytes.
            for (char c : part) {
                if (c == ' ' || c == ',') continue;
                Check(IsHexDigit(c));
                digits += c;
            }
            Check(!digits.empty() && digits.size() % 2 == 0);
        } else {
            // Only the first number of --split-reply must be at least 1; its second, and the
            // number of the other options, may be 0.
            Check(
                InRange(Decimal(part), option == "--split-reply" && i == 0 ? 1 : 0, 2'000'000'000));
        }
    }
}

// An accepted line, option by option, against what the parser made of it.
void CheckAccepted(const std::vector<std::string>& args, const sim::TSimCommandLine& cl) {
    // The expected result starts from the defaults, so an option that is not on the line must have
    // left its field untouched in the parser's result.
    sim::TSimOptions options;
    options.MotionIntervalMs = sim::TSimCommandLine::DefaultMotionIntervalMs;
    options.FrameTimeoutMs = sim::TSimCommandLine::DefaultFrameTimeoutMs;
    long long burst = 0;
    long long floodPackages = 0;
    long long floodGap = 0;
    std::string link;
    size_t faults = 0;
    const auto number = [](const std::string& text, long long min, long long max) {
        // The range is checked before the cast. No limit passed in is above 2'000'000'000, which
        // fits a 32-bit int, so the cast loses nothing.
        const long long value = Decimal(text);
        Check(InRange(value, min, max));
        return static_cast<int>(value);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "-h" || option == "--help" || option == "--version") continue;
        if (option == "--no-rx") {
            options.NoRx = true;
            continue;
        }
        // From here on each option takes the next word as its value, whatever it looks like: in
        // "--device --no-rx" the second word is the device, not a switch.
        Check(i + 1 < args.size());
        const std::string& value = args[++i];
        if (option == "--device") {
            options.Device = value;
        } else if (option == "--baud") {
            options.Baud = number(value, 0, 4'000'000);
        } else if (option == "--factory-baud") {
            options.FactoryBaud = number(value, 0, 4'000'000);
        } else if (option == "--id") {
            options.SerialNumber = number(value, 0, 255);
        } else if (option == "--boot-ms") {
            options.BootMs = number(value, 0, 60'000);
        } else if (option == "--video") {
            Check(value == "525" || value == "625");
            // The text is already one of two, so this only converts it; "0525" has failed above
            // although it reads as 525.
            options.VideoLines = number(value, 525, 625);
        } else if (option == "--read-delay-at") {
            Check(value == "before" || value == "after" || value == "both");
            options.ReadDelayAt = value == "before"  ? sim::TReadDelayAt::Before
                                  : value == "after" ? sim::TReadDelayAt::After
                                                     : sim::TReadDelayAt::Both;
        } else if (option == "--max-read") {
            options.ReadLimit = number(value, 8, 2'000'000'000);
        } else if (option == "--eeprom") {
            Check(!value.empty());
            options.EepromPath = value;
        } else if (option == "--image") {
            options.ImagePath = value;
        } else if (option == "--next-image") {
            Check(!value.empty());
            // These add up in the order given, unlike the plain settings, where a later value
            // replaces the earlier one.
            options.NextImagePaths.push_back(value);
        } else if (option == "--motion-interval") {
            options.MotionIntervalMs = number(value, 0, 2'000'000'000);
        } else if (option == "--log") {
            options.LogPath = value;
        } else if (option == "--frame-timeout") {
            options.FrameTimeoutMs = number(value, 1, 2'000'000'000);
        } else if (option == "--link") {
            Check(!value.empty());
            link = value;
        } else if (option == "--seed") {
            options.RandomSeed = static_cast<unsigned>(number(value, 0, 2'000'000'000));
        } else if (option == "--burst") {
            burst = number(value, 1, 100'000'000);
        } else if (option == "--flood") {
            std::string rest = value;
            floodPackages = number(TakeUpTo(rest, ':'), 1, 1'000'000);
            // The rest is read whole: "10:5" gives 10 and 5, while "10" leaves an empty rest and
            // "10:5:1" leaves a colon in it, and both fail.
            floodGap = number(rest, 0, 100'000);
        } else if (option == "--noise" || option == "--stop-after" ||
                   option == "--hang-up-after-bytes") {
            // Called for its range check alone. The faults are callables that cannot be compared
            // with a value, so only their number is tallied.
            number(value, 0, 2'000'000'000);
            ++faults;
        } else if (option == "--hang-up-after-frames") {
            number(value, 1, 2'000'000'000);
            ++faults;
        } else if (option == "--restart-at") {
            std::string rest = value;
            number(TakeUpTo(rest, ':'), 0, 2'000'000'000);
            // An empty rest is right only if there was no colon at all: "5" and "5:ack" pass, "5:"
            // does not.
            Check(rest.empty() ? value.find(':') == std::string::npos : rest == "ack");
            ++faults;
        } else if (option == "--unfreeze-at" || option == "--damage-read") {
            std::string rest = value;
            number(TakeUpTo(rest, '@'), 0, 2'000'000'000);
            // As with --restart-at, the original value tells "7", which is fine, from "7@", which
            // lacks its count.
            Check(rest.empty() ? value.find('@') == std::string::npos
                               : InRange(Decimal(rest), 1, 1'000'000'000));
            ++faults;
        } else {
            const int numbers =
                option == "--no-reply" || option == "--wrong-byte0" || option == "--wrong-echo" ? 0
                : option == "--split-reply"                                                     ? 2
                                                                                                : 1;
            // An option that no branch knows gets a numbers value of 1 above and is not in this
            // list, so a parser that accepts an unknown option is caught here.
            Check(option == "--cut-reply" || option == "--extra-bytes" ||
                  option == "--reply-delay" || option == "--split-reply" || numbers == 0);
            CheckFaultValue(option, value, numbers);
            ++faults;
        }
    }
    // Compared only after the whole walk, since a repeated option may still change a field until
    // the last word.
    Check(cl.Options.Device == options.Device && cl.Options.Baud == options.Baud &&
          cl.Options.ImagePath == options.ImagePath &&
          cl.Options.NextImagePaths == options.NextImagePaths &&
          cl.Options.MotionIntervalMs == options.MotionIntervalMs &&
          cl.Options.LogPath == options.LogPath &&
          cl.Options.FrameTimeoutMs == options.FrameTimeoutMs &&
          cl.Options.RandomSeed == options.RandomSeed &&
          cl.Options.FactoryBaud == options.FactoryBaud &&
          cl.Options.SerialNumber == options.SerialNumber && cl.Options.BootMs == options.BootMs &&
          cl.Options.VideoLines == options.VideoLines && cl.Options.NoRx == options.NoRx &&
          cl.Options.EepromPath == options.EepromPath &&
          cl.Options.ReadDelayAt == options.ReadDelayAt &&
          cl.Options.ReadLimit == options.ReadLimit);
    Check(cl.BurstBytes == burst && cl.FloodPackages == floodPackages &&
          cl.FloodGapMs == floodGap && cl.LinkPath == link);
    // Each fault option adds one entry, repeated ones included; here the last does not replace the
    // others.
    Check(cl.Faults.size() == faults);
    // Further pictures only follow a first one.
    Check(options.NextImagePaths.empty() || !options.ImagePath.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    std::vector<std::string> args;
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    // The loop goes one step past the last byte to close a final word that has no NUL. The end is
    // tested first, so data[size] is never read.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            // Empty words between NULs are kept, but a NUL at the very end opens no further word:
            // "a", NUL, NUL, "b" gives three words, "a" and NUL just one, and an empty input none.
            if (i < size || i > start) args.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }

    const sim::TSimCommandLine cl = sim::ParseSimCommandLine(args);
    const sim::TSimCommandLine again = sim::ParseSimCommandLine(args);
    Check(again.Error == cl.Error && again.Help == cl.Help && again.Version == cl.Version &&
          again.Faults.size() == cl.Faults.size());
    if (!cl.Error.empty()) return 0;
    CheckAccepted(args, cl);

    // One camera, never started, takes every accepted line's faults.
    static sim::TSimCamera camera;
    for (const auto& fault : cl.Faults) fault(camera);
    // The camera is static and outlives this input, so faults left on it would pile up and make a
    // later run depend on earlier ones.
    camera.ClearFaults();
    return 0;
}
