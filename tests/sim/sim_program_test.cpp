// vc0706-sim as a program: prints its line, answers, reacts to signals and
// standard input, logs what it received, and exits cleanly on SIGTERM.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "sim/test_picture.h"
#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

#ifdef VC0706_SIM_PROGRAM

namespace {

// Runs the simulator as a separate process and checks it from outside: its arguments, standard
// input, signals, exit status, files and pseudo-terminal. SimProgram forks the child with pipes on
// its standard streams and gathers the output in one string, which the waiting, the device lookup
// and the failure messages share. Tests that use the line call Device first, because it waits for
// the whole announcement, and then open a ToolEnd on the path it returns. WaitForExit collects the
// exit status; a child not collected that way is killed by the destructor. The tests exist only
// when VC0706_SIM_PROGRAM names the program to run.
class SimProgram {
  public:
    // errorsToo: its standard error goes with its output.
    explicit SimProgram(std::vector<std::string> args, bool errorsToo = false) {
        int out[2];
        int in[2];
        EXPECT_EQ(::pipe(out), 0);
        EXPECT_EQ(::pipe(in), 0);
        pid_ = ::fork();
        // The child puts its pipe ends on descriptors 0 and 1 and closes the parent's ends. If it
        // kept in[1], it would hold its own input open and never see end of file there.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            if (errorsToo) ::dup2(out[1], 2);
            ::dup2(in[0], 0);
            ::close(out[0]);
            ::close(in[1]);
            std::vector<char*> argv;
            static std::string program = VC0706_SIM_PROGRAM;
            argv.push_back(program.data());
            for (auto& a : args) argv.push_back(a.data());
            // execv needs the closing null pointer. If it fails, _exit(127) ends the child without
            // running exit handlers or flushing buffers copied from the test process, and
            // WaitForExit returns 127.
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        // The parent has closed its copies of the child's ends by now; with out[1] still open
        // here, reading would not report end of file after the child's exit.
        out_ = out[0];
        in_ = in[1];
    }
    ~SimProgram() {
        // A collected pid may already belong to another process, and a pid of -1 from a failed
        // fork would make kill signal far more than the child, hence both conditions.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(in_);
    }

    // Reads standard output until it contains pattern (or the timeout passed).
    bool WaitForOutput(const std::string& pattern, std::chrono::milliseconds timeout = 10s) {
        // A fixed end time, so output that trickles in does not extend the timeout.
        const auto end = Clock::now() + timeout;
        // Searches everything gathered so far, so text that an earlier call read is found at once.
        while (output_.find(pattern) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            // End of output: the program has gone, so waiting out the timeout would bring nothing
            // more.
            if (n <= 0) return output_.find(pattern) != std::string::npos;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // The pseudo-terminal of its first line, once the whole announcement came;
    // empty when it did not.
    std::string Device() {
        std::smatch m;
        // Waits for the last part of the announcement and not just the first line, so that callers
        // can look for its other lines in Output() afterwards.
        if (!WaitForOutput("Ctrl-C stops") ||
            !std::regex_search(output_, m, std::regex("^VC0706 simulator on (/dev/pts/[0-9]+)")))
            return {};
        // The match refers into output_, which later reads change, so the path is returned as a
        // copy.
        return m[1].str();
    }
    void Type(const std::string& line) {
        // The caller supplies the newline that ends a command.
        EXPECT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
    void Signal(int s) { ::kill(pid_, s); }
    // Exit status, or -1 when it did not end within the timeout.
    int WaitForExit(std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        int status = 0;
        while (Clock::now() < end) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Keeps the destructor from signalling a process that has already been collected.
                exited_ = true;
                // A death by signal stays distinct from a clean exit: a handled SIGTERM with exit
                // status 0 gives 0, an unhandled one gives 128 + 15 = 143.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10'000);
        }
        return -1;
    }
    // Holds only what WaitForOutput has read so far; it does not read the pipe itself.
    const std::string& Output() const { return output_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    bool exited_ = false;
    std::string output_;
};

std::string TempPath(const char* name) {
    // The process id keeps test processes running side by side apart. Within one process the same
    // name gives the same path again.
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid())))
        .string();
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program is started on it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Takes from up to but not including to, which must not exceed the size: Part(b, 2048, 4096) is
// 2048 bytes.
Bytes Part(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

TEST(SimProgram, ServesItsLineAndStopsCleanlyOnSigterm) {
    const std::string log = TempPath("vc0706-sim-log-");
    SimProgram program({"--log", log, "--motion-interval", "0"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    ToolEnd tool(device);
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16).size(), 16u);

    // Motion reports on request: SIGUSR1 and the line "motion", once detection is on.
    tool.Exchange(Frame(0x37, {0x01}), 5);
    // Detection has to be on already, as the frame before this sees to.
    program.Signal(SIGUSR1);
    EXPECT_EQ(tool.ReadExactly(5), (Bytes{0x76, 0x00, 0x39, 0x00, 0x00}));
    program.Type("motion\n");
    EXPECT_EQ(tool.ReadExactly(5), (Bytes{0x76, 0x00, 0x39, 0x00, 0x00}));
    program.Type("burst 4100\n");
    EXPECT_EQ(tool.ReadExactly(4100, 10s).size(), 4100u);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(), 0);
    // What the program wrote before it ended stays in the pipe and can still be read.
    EXPECT_TRUE(program.WaitForOutput("stopped"));

    // Read only after the exit, when the program can add nothing more to the log.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(std::regex_search(text.str(), std::regex("[0-9]+\\.[0-9]{6} RX 56 00 11 00\n")))
        << text.str();
    EXPECT_TRUE(std::regex_search(text.str(), std::regex("RX 56 00 37 01 01\n")));
    std::filesystem::remove(log);
}

TEST(SimProgram, LinksItsLineWhileRunningAndRemovesTheLinkOnEachEndingSignal) {
    const std::string link = TempPath("vc0706-sim-link-");
    for (int ending : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(ending));
        SimProgram program({"--link", link, "--baud", "0"});
        const std::string device = program.Device();
        ASSERT_FALSE(device.empty()) << program.Output();
        // The leading newline requires the link to have a line of its own after the first one.
        EXPECT_NE(program.Output().find("\nlink " + link + " -> " + device + "\n"),
                  std::string::npos)
            << program.Output();
        EXPECT_EQ(std::filesystem::read_symlink(link), device);
        ToolEnd tool(link);
        EXPECT_EQ(tool.Exchange(Frame(0x11), 16).size(), 16u);
        program.Signal(ending);
        EXPECT_EQ(program.WaitForExit(), 0);
        // symlink_status looks at the link itself. Following it would report a dangling link as
        // absent once the pseudo-terminal is gone, and a link left behind would pass.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    }
}

TEST(SimProgram, RefusesToLinkOverAFile) {
    const std::string path = TempPath("vc0706-sim-notes-");
    std::ofstream(path) << "notes";
    SimProgram program({"--link", path});
    // Status 1 here, as against 2 for a bad option.
    EXPECT_EQ(program.WaitForExit(), 1);
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "notes");
    std::filesystem::remove(path);
}

TEST(SimProgram, RefusesABadOptionAndPrintsHelp) {
    SimProgram bad({"--baud", "fast"});
    EXPECT_EQ(bad.WaitForExit(), 2);
    // --motion is the beginning of --motion-interval; it must be refused and not taken as a short
    // form of it.
    SimProgram unknown({"--motion", "--baud", "0"});
    EXPECT_EQ(unknown.WaitForExit(), 2);
    SimProgram help({"--help"});
    EXPECT_TRUE(help.WaitForOutput("--hang-up-after-bytes"));
    EXPECT_EQ(help.WaitForExit(), 0);
}

TEST(SimProgram, PowerCyclesOnTheLinePowerAndOnSigusr2) {
    SimProgram program({"--baud", "0", "--video", "625"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    ToolEnd tool(device);
    const Bytes boot =
        Text("VC0703 1.00\r\nCtrl infr exist\r\nUser-defined sensor\r\n625\r\nInit end\r\n");
    program.Type("power\n");
    EXPECT_EQ(tool.ReadUntilQuiet(1s, 10s), boot);
    program.Signal(SIGUSR2);
    EXPECT_EQ(tool.ReadUntilQuiet(1s, 10s), boot);
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16).size(), 16u);
}

// A client that probes from the slowest rate upwards, as many do: each rate in
// turn, raw, a version request, the reply looked for.
TEST(SimProgram, AProbingClientFindsTheCameraAtItsRateOnly) {
    SimProgram program({"--baud", "38400", "--motion-interval", "0"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    const Bytes answer = {0x76, 0x00, 0x11, 0x00};
    int found = 0;
    for (int baud : {9600, 19200, 38400, 57600, 115200}) {
        // A new tool end for each rate, closed before the next one opens.
        ToolEnd tool(device, baud);
        tool.Send(Frame(0x11));
        const Bytes got = tool.ReadUntilQuiet(300ms);
        // The reply is searched for and need not come first, so stray bytes ahead of it do not
        // hide it.
        if (std::search(got.begin(), got.end(), answer.begin(), answer.end()) != got.end()) {
            found = baud;
            break;
        }
    }
    // The loop stops at the first hit, so this also shows that 9600 and 19200 brought no valid
    // reply.
    EXPECT_EQ(found, 38400);
}

TEST(SimProgram, ExitsWhenAHangUpFaultClosesTheLine) {
    SimProgram program({"--hang-up-after-frames", "1", "--baud", "0"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    ToolEnd tool(device);
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16).size(), 16u);
    EXPECT_TRUE(tool.SeesHangUp());
    // No signal is sent: the hang-up alone has to end the program.
    EXPECT_EQ(program.WaitForExit(), 0);
}

// What was stored in the EEPROM file is there after a power cycle and in the
// next run of the program with the same file: its size, and its rate, which
// then wins over --baud.
TEST(SimProgram, KeepsItsEepromInTheFileAcrossPowerCyclesAndRuns) {
    const std::string path = TempPath("vc0706-sim-eeprom-");
    // A file left from an earlier run would be loaded, and the checks below are on a newly created
    // one.
    std::filesystem::remove(path);
    {
        SimProgram program({"--eeprom", path, "--baud", "38400", "--motion-interval", "0"});
        const std::string device = program.Device();
        ASSERT_FALSE(device.empty()) << program.Output();
        const Bytes created = FileBytes(path);
        ASSERT_EQ(created.size(), 256u);
        // The stored rate divider for 38400, which comes from --baud when the file is created.
        EXPECT_EQ(Bytes(created.begin() + 8, created.begin() + 10), (Bytes{0x2A, 0xF2}));
        EXPECT_EQ(created[0x19], 0x00);
        EXPECT_EQ(created[0x1A], 0x35);
        ToolEnd tool(device, 38400);
        // One byte, 0x11, to address 0x0019 of the EEPROM.
        EXPECT_EQ(tool.Exchange(Frame(0x31, {0x04, 0x01, 0x00, 0x19, 0x11}), 5), Ack(0x31));
        // Checked while the program runs: the byte is in the file by the time the write is
        // acknowledged.
        EXPECT_EQ(FileBytes(path)[0x19], 0x11);
        program.Type("power\n");
        EXPECT_EQ(tool.ReadUntilQuiet(1s, 10s), BootText());
        // The size stored at 0x19 takes effect with the power cycle. The register comes low byte
        // first: 0x40, 0x01 is 0x0140 = 320.
        EXPECT_EQ(tool.Exchange(Frame(0x30, {0x01, 0x02, 0x1A, 0x06}), 7),
                  (Bytes{0x76, 0x00, 0x30, 0x00, 0x02, 0x40, 0x01}))
            << "320 wide";
        program.Type("quit\n");
        EXPECT_EQ(program.WaitForExit(), 0);
    }
    // The block above has ended the first program, so the two never share the file.
    SimProgram again({"--eeprom", path, "--baud", "115200", "--motion-interval", "0"});
    const std::string device = again.Device();
    ASSERT_FALSE(device.empty()) << again.Output();
    EXPECT_NE(again.Output().find("picture 320x240, 38400 baud"), std::string::npos)
        << again.Output();
    ToolEnd tool(device, 38400);
    // Two bytes from 0x0019: the stored 0x11, and 0x35, which the write of one byte left as
    // created.
    EXPECT_EQ(tool.Exchange(Frame(0x30, {0x04, 0x02, 0x00, 0x19}), 7),
              (Bytes{0x76, 0x00, 0x30, 0x00, 0x02, 0x11, 0x35}));
    std::filesystem::remove(path);
}

// A rate stored at 0x0008 counts from the next reset: before it the module
// answers at its rate of now, after it only at the stored one.
TEST(SimProgram, AStoredRateCountsFromTheNextReset) {
    const std::string path = TempPath("vc0706-sim-rate-");
    std::filesystem::remove(path);
    SimProgram program({"--eeprom", path, "--baud", "38400", "--motion-interval", "0"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    auto answersAt = [&device](int baud) {
        ToolEnd tool(device, baud);
        tool.Send(Frame(0x11));
        // Only a whole, exact reply counts, so bytes garbled by a wrong rate are no answer.
        return tool.ReadUntilQuiet(300ms) == VersionReply();
    };
    {
        // The block closes this tool end before answersAt opens its own; two open at once would
        // compete for the same incoming bytes.
        ToolEnd tool(device, 38400);
        // 0x0D, 0xA6 is the divider for 115200.
        EXPECT_EQ(tool.Exchange(Frame(0x31, {0x04, 0x02, 0x00, 0x08, 0x0D, 0xA6}), 5), Ack(0x31));
    }
    EXPECT_TRUE(answersAt(38400));
    EXPECT_FALSE(answersAt(115200));
    {
        ToolEnd tool(device, 38400);
        // The acknowledgement still comes at the old rate, so this tool can read it.
        EXPECT_EQ(tool.Exchange(Frame(0x26), 5), (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
        // Only drained, not compared, because this tool still listens at 38400.
        tool.ReadUntilQuiet(500ms, 10s);  // the boot text, at the stored rate
    }
    EXPECT_TRUE(answersAt(115200));
    EXPECT_FALSE(answersAt(38400));
    const Bytes stored = FileBytes(path);
    ASSERT_EQ(stored.size(), 256u);
    EXPECT_EQ(Bytes(stored.begin() + 8, stored.begin() + 10), (Bytes{0x0D, 0xA6}));
    std::filesystem::remove(path);
}

// The frame-read options on the line, in one run: a read over the limit
// refused, the delay only between the data and the closing header, one
// damaged reply over an intact frame buffer, and the frozen frame overwritten
// once by the next picture, shorter than the read that reaches the address.
TEST(SimProgram, TheFrameReadOptionsActOnTheLine) {
    const std::string first = TempPath("vc0706-sim-first-");
    const std::string next = TempPath("vc0706-sim-next-");
    const Bytes a = sim::MakeTestPicture(160, 120, 1);
    const Bytes b = sim::MakeTestPicture(16, 16, 2);
    // The first picture must fill reads up to 4096, and the second must end inside a 2048-byte
    // read, for the cases below to arise.
    ASSERT_GT(a.size(), 4096u);
    ASSERT_LT(b.size(), 2048u);
    WriteBytes(first, a);
    WriteBytes(next, b);
    SimProgram program({"--baud", "0", "--image", first, "--next-image", next, "--read-delay-at",
                        "after", "--max-read", "2048", "--damage-read", "3000", "--unfreeze-at",
                        "100"});
    const std::string device = program.Device();
    ASSERT_FALSE(device.empty()) << program.Output();
    // Removed before the first read, so the program must not need to open them by name later.
    std::filesystem::remove(first);
    std::filesystem::remove(next);
    ToolEnd tool(device);
    const Bytes refused = {0x76, 0x00, 0x32, 0x03, 0x00};
    const Bytes header = {0x76, 0x00, 0x32, 0x00, 0x00};  // opening and closing
    auto read = [&tool](uint32_t address, uint32_t count) {
        const Bytes reply = tool.Exchange(ReadFrameCommand(address, count, 0), count + 10);
        return reply.size() == count + 10 ? Part(reply, 5, count + 5) : Bytes{};
    };
    EXPECT_EQ(tool.Exchange(Frame(0x36, {0x00}), 5), (Bytes{0x76, 0x00, 0x36, 0x00, 0x00}));
    // 4 bytes over --max-read but well inside the picture, so only the limit can refuse it.
    tool.Send(ReadFrameCommand(0, 2052, 0));
    EXPECT_EQ(tool.ReadUntilQuiet(200ms), refused);

    // A delay word of 200 ms.
    tool.Send(ReadFrameCommand(2048, 2048, 0x4E20));
    const auto data = tool.ReadArrivals(5 + 2048);
    const auto end = tool.ReadArrivals(5);
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(end.empty());
    // The delay word 0x4E20 is 20000, in units of 0.01 ms; 150 of the 200 ms are required. The
    // first read took the opening header and all data, so the gap lies before the closing header.
    EXPECT_GE(end.front().At - data.back().At, 150ms);
    Bytes got;
    for (const Arrival& piece : data) got.insert(got.end(), piece.Bytes.begin(), piece.Bytes.end());
    Bytes damaged = Part(a, 2048, 4096);
    // The fault's address counts from the start of the picture and this data from 2048, so the
    // pair stands at index 952.
    damaged[3000 - 2048] = 0xFF;
    damaged[3001 - 2048] = 0xD9;
    EXPECT_EQ(got, Concat(header, damaged));
    EXPECT_EQ(end.front().Bytes, header);
    // Reads from 2048 on do not reach address 100, so the first picture is still being served.
    EXPECT_EQ(read(2048, 2048), Part(a, 2048, 4096)) << "one damaged reply";

    // Beyond the new frame's end the read in progress goes on with the old bytes.
    EXPECT_EQ(read(0, 2048),
              Concat(Concat(Part(a, 0, 100), Part(b, 100, b.size())), Part(a, b.size(), 2048)));
    EXPECT_EQ(read(0, static_cast<uint32_t>(b.size())), b) << "once only";
    const auto n = static_cast<uint32_t>(b.size());
    // The length is sent high byte first in 4 bytes; the upper two are zero because the new
    // picture is under 2048 bytes.
    EXPECT_EQ(tool.Exchange(Frame(0x34, {0x00}), 9),
              Concat({0x76, 0x00, 0x34, 0x00, 0x04, 0x00, 0x00},
                     {static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}));
    // The first picture would have covered this read; the end that counts now is the new one's.
    tool.Send(ReadFrameCommand(0, n + 4, 0));
    EXPECT_EQ(tool.ReadUntilQuiet(200ms), refused);
}

TEST(SimProgram, RefusesAnEepromFileOfAnotherSize) {
    const std::string path = TempPath("vc0706-sim-short-");
    std::ofstream(path, std::ios::binary) << std::string(100, '\0');
    // Standard error is captured too, so the message is found on either stream.
    SimProgram program({"--eeprom", path, "--baud", "0"}, true);
    EXPECT_EQ(program.WaitForExit(), 1);
    EXPECT_TRUE(program.WaitForOutput("is 100 bytes, not 256")) << program.Output();
    EXPECT_EQ(program.Output().find("VC0706 simulator on"), std::string::npos);
    // The refused file keeps its size: it is neither filled up to 256 bytes nor replaced.
    EXPECT_EQ(FileBytes(path).size(), 100u);
    std::filesystem::remove(path);
}

#endif
