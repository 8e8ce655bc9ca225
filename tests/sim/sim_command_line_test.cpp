// The command line of vc0706-sim: values, refusals, and faults that work.

#include "sim/sim_command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/sim/tool_end.h"

using namespace simtest;
using namespace std::chrono_literals;

// Parses an empty line and then one that gives many options at once, and checks the field each
// value ends up in. The empty result is kept to show that fields the second line fills are empty
// by default.
TEST(SimCommandLine, DefaultsAndValues) {
    const auto defaults = sim::ParseSimCommandLine({});
    EXPECT_TRUE(defaults.Error.empty());
    EXPECT_EQ(defaults.Options.Baud, 115200);
    EXPECT_EQ(defaults.Options.MotionIntervalMs, sim::TSimCommandLine::DefaultMotionIntervalMs);
    EXPECT_TRUE(defaults.Options.Device.empty());
    EXPECT_TRUE(defaults.Faults.empty());

    const auto cl = sim::ParseSimCommandLine({"--device",
                                              "/dev/ttyUSB0",
                                              "--baud",
                                              "0",
                                              "--image",
                                              "a.jpg",
                                              "--next-image",
                                              "b.jpg",
                                              "--next-image",
                                              "c.jpg",
                                              "--motion-interval",
                                              "0",
                                              "--log",
                                              "rx.txt",
                                              "--frame-timeout",
                                              "250",
                                              "--burst",
                                              "5000",
                                              "--flood",
                                              "40:3",
                                              "--no-reply",
                                              "42",
                                              "--cut-reply",
                                              "32:2057@1",
                                              "--stop-after",
                                              "9",
                                              "--link",
                                              "/tmp/camera",
                                              "--eeprom",
                                              "eeprom.bin"});
    ASSERT_TRUE(cl.Error.empty()) << cl.Error;
    EXPECT_EQ(cl.Options.Device, "/dev/ttyUSB0");
    EXPECT_EQ(cl.Options.Baud, 0);
    EXPECT_EQ(cl.Options.ImagePath, "a.jpg");
    EXPECT_EQ(cl.Options.NextImagePaths, (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_EQ(cl.Options.MotionIntervalMs, 0);
    EXPECT_EQ(cl.Options.LogPath, "rx.txt");
    EXPECT_EQ(cl.Options.FrameTimeoutMs, 250);
    EXPECT_EQ(cl.BurstBytes, 5000);
    EXPECT_EQ(cl.FloodPackages, 40);
    EXPECT_EQ(cl.FloodGapMs, 3);
    // --no-reply, --cut-reply and --stop-after make one entry each; --burst and --flood have
    // fields of their own and add none.
    EXPECT_EQ(cl.Faults.size(), 3u);
    EXPECT_EQ(cl.LinkPath, "/tmp/camera");
    EXPECT_EQ(cl.Options.EepromPath, "eeprom.bin");
    EXPECT_TRUE(defaults.Options.EepromPath.empty());
    EXPECT_TRUE(defaults.LinkPath.empty());
    EXPECT_TRUE(sim::ParseSimCommandLine({"--help"}).Help);
}

TEST(SimCommandLine, TheModuleVariant) {
    const auto defaults = sim::ParseSimCommandLine({});
    EXPECT_EQ(defaults.Options.FactoryBaud, -1) << "the start rate";
    EXPECT_EQ(defaults.Options.SerialNumber, 0);
    EXPECT_EQ(defaults.Options.VideoLines, 525);
    EXPECT_FALSE(defaults.Options.NoRx);
    EXPECT_EQ(defaults.Options.ReadDelayAt, sim::TReadDelayAt::Both);
    EXPECT_EQ(defaults.Options.ReadLimit, 0) << "no limit";
    // Two values sit at the edge of what is accepted: --id 255 and --max-read 8, as 256 and 7 are
    // refused below.
    const auto cl =
        sim::ParseSimCommandLine({"--factory-baud", "38400", "--id", "255", "--no-rx", "--boot-ms",
                                  "2000", "--video", "625", "--max-read", "8"});
    ASSERT_TRUE(cl.Error.empty()) << cl.Error;
    EXPECT_EQ(cl.Options.FactoryBaud, 38400);
    EXPECT_EQ(cl.Options.SerialNumber, 255);
    EXPECT_TRUE(cl.Options.NoRx);
    EXPECT_EQ(cl.Options.BootMs, 2000);
    EXPECT_EQ(cl.Options.VideoLines, 625);
    EXPECT_EQ(cl.Options.ReadLimit, 8);
    // Both is also the default, so only the first two rows show that the text is really read.
    for (auto [text, at] : {std::pair{"before", sim::TReadDelayAt::Before},
                            std::pair{"after", sim::TReadDelayAt::After},
                            std::pair{"both", sim::TReadDelayAt::Both}}) {
        const auto parsed = sim::ParseSimCommandLine({"--read-delay-at", text});
        ASSERT_TRUE(parsed.Error.empty()) << parsed.Error;
        EXPECT_EQ(parsed.Options.ReadDelayAt, at) << text;
    }
}

TEST(SimCommandLine, RefusesBadValues) {
    // Several rows differ little from a line accepted elsewhere in these tests, so each pins one
    // rule: --cut-reply 32 lacks the byte count that 32:2057@1 has, 100:nak has another word than
    // 4:ack, and 0625 is refused although 625 is valid. --no-rx --id fails for --id, which is left
    // without a value.
    const std::vector<std::vector<std::string>> bad = {
        {"--baud", "fast"},
        {"--baud"},
        {"--no-reply", "zz"},
        {"--no-reply", "123"},
        {"--cut-reply", "32"},
        {"--cut-reply", "32:-1"},
        {"--split-reply", "11:5"},
        {"--extra-bytes", "11:ABC"},
        {"--extra-bytes", "11:GG"},
        {"--reply-delay", "11:10@0"},
        {"--flood", "10"},
        {"--hang-up-after-frames", "0"},
        {"--frame-timeout", "0"},
        {"--restart-at", "-1"},
        {"--restart-at", "100:nak"},
        {"--read-delay-at", "between"},
        {"--read-delay-at", "Before"},
        {"--max-read", "7"},
        {"--max-read", "+64"},
        {"--unfreeze-at", "-1"},
        {"--unfreeze-at", "100@0"},
        {"--unfreeze-at", "32:100"},
        {"--damage-read", "100@"},
        {"--damage-read", "0x100"},
        // Numbers in plain digits: no sign, no blank.
        {"--noise", "+0"},
        {"--baud", " 9600"},
        {"--stop-after", "-0"},
        {"--reply-delay", "11:+5"},
        {"--extra-bytes", "11:-1"},
        {"--extra-bytes", "11:+F"},
        {"--no-reply", "0x+1"},
        {"--next-image", "b.jpg"},  // only after a picture of --image
        {"--image", "a.jpg", "--next-image", ""},
        {"--what", "1"},
        {"stray"},
        {"--factory-baud", "-1"},
        {"--id", "256"},
        {"--id", "+1"},
        {"--boot-ms", "fast"},
        {"--video", "600"},
        {"--video", "0625"},
        {"--no-rx", "--id"},
        {"--eeprom", ""},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        EXPECT_FALSE(sim::ParseSimCommandLine(args).Error.empty());
    }
}

TEST(SimCommandLine, AnUnknownOptionIsNamedWithTheNearOnesAndTheList) {
    struct Case {
        std::vector<std::string> Args;
        std::string FirstLine;
    };
    // Near names are offered after an unknown option: --lnk is one letter short of --link and two
    // letters off --log. --colour and -x get the bare line. In the fifth row the valid --baud
    // comes first and must not hide the unknown option after it.
    const Case cases[] = {
        // Not taken for the start of --motion-interval, nor as needing a value.
        {{"--motion"}, "unknown option: --motion (did you mean --motion-interval?)"},
        {{"--baudd", "9600"}, "unknown option: --baudd (did you mean --baud?)"},
        {{"--lnk", "/tmp/c"}, "unknown option: --lnk (did you mean --log or --link?)"},
        {{"--hang-up", "3"},
         "unknown option: --hang-up (did you mean --hang-up-after-frames or "
         "--hang-up-after-bytes?)"},
        {{"--baud", "0", "--colour", "1"}, "unknown option: --colour"},
        {{"-x"}, "unknown option: -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.front());
        const std::string error = sim::ParseSimCommandLine(c.Args).Error;
        EXPECT_EQ(error.substr(0, error.find('\n')), c.FirstLine);
        // Then every option, in the order of the help.
        const auto list = error.find("\noptions:");
        ASSERT_NE(list, std::string::npos) << error;
        // Skips the 9 characters of the searched text, newline and colon included. Reading word by
        // word makes the check independent of line breaks, but any word after the last option
        // would fail it.
        std::istringstream words(error.substr(list + 9));
        std::vector<std::string> listed;
        for (std::string w; words >> w;) listed.push_back(w);
        EXPECT_EQ(listed, sim::SimOptionNames());
    }
}

TEST(SimCommandLine, CommandCodesAreHex) {
    struct Case {
        const char* Text;
        bool Ok;
        int Code;
    };
    // A code is one byte in hex, with or without a prefix: 0X0b gives 11, while 100 would be 256
    // and is refused. A sign is refused even after the prefix, as in 0x+1. Code is compared only
    // for accepted texts, with -1 for all.
    for (Case c : {Case{"32", true, 0x32}, Case{"0x32", true, 0x32}, Case{"0X0b", true, 0x0B},
                   Case{"all", true, -1}, Case{"", false, 0}, Case{"1g", false, 0},
                   Case{"100", false, 0}, Case{"-1", false, 0}, Case{"+F", false, 0},
                   Case{" F", false, 0}, Case{"0x-0", false, 0}, Case{"0x+1", false, 0}}) {
        SCOPED_TRACE(c.Text);
        int code = 0;
        EXPECT_EQ(sim::ParseCommandCode(c.Text, code), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(code, c.Code);
        }
    }
}

// Runs the parsed faults against a live camera. The parser only collects them as callables, so
// each has to be called with the camera before it acts.
TEST(SimCommandLine, ParsedFaultsActOnTheCamera) {
    const auto cl = sim::ParseSimCommandLine({"--wrong-echo", "11@1", "--extra-bytes", "36:AA,BB",
                                              "--baud", "0", "--restart-at", "4:ack"});
    ASSERT_TRUE(cl.Error.empty()) << cl.Error;
    sim::TSimCamera camera(cl.Options);
    camera.Start();
    for (auto& f : cl.Faults) f(camera);
    ToolEnd tool(camera.SlavePath());
    // A version reply is 16 bytes, a header of 5 and 11 of text. Byte 2 repeats the command code,
    // which the fault turns into EE.
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16)[2], 0xEE);
    EXPECT_EQ(tool.Exchange(Frame(0x11), 16)[2], 0x11) << "@1: once only";
    tool.Send(Frame(0x36, {0x03}));
    // AA and BB follow a reply whose length byte still says 00, so a read of the usual 5 bytes
    // would miss them; hence the wait for quiet.
    EXPECT_EQ(tool.ReadUntilQuiet(150ms), (Bytes{0x76, 0x00, 0x36, 0x00, 0x00, 0xAA, 0xBB}));
    tool.Send(ReadFrameCommand(0, 8, 0));
    // Header, 4 of the 8 data bytes, the acknowledgement, the boot text.
    const Bytes restart = tool.ReadUntilQuiet(1s);
    // Ends the test on a short answer, before the iterators below could pass its end. The header
    // takes bytes 0 to 4, the data 5 to 8 and the reset acknowledgement 9 to 13, so the boot text
    // starts at 14.
    ASSERT_EQ(restart.size(), 5 + 4 + 5 + BootText().size());
    EXPECT_EQ(Bytes(restart.begin() + 9, restart.begin() + 14),
              (Bytes{0x76, 0x00, 0x26, 0x00, 0x00}));
    EXPECT_EQ(Bytes(restart.begin() + 14, restart.end()), BootText());
}

// --image, then --next-image: each new frame (a resume) takes the next file,
// and the last one stays; an empty file is a frame buffer of length 0.
TEST(SimCommandLine, NextImagesServeTheFollowingFrames) {
    // The process id keeps test processes running side by side out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("sim-next-image-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // All three differ in size, and the empty one stands in the middle to show that the file after
    // it is still taken.
    const std::vector<Bytes> pictures = {{0xFF, 0xD8, 1, 2, 3}, {}, {0xFF, 0xD8, 9}};
    std::vector<std::string> args;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string path = (dir / ("p" + std::to_string(i))).string();
        // The stream is a temporary that closes, and so flushes, at the end of this statement,
        // before the camera is created.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(pictures[i].data()),
                   static_cast<std::streamsize>(pictures[i].size()));
        args.insert(args.end(), {i == 0 ? "--image" : "--next-image", path});
    }
    args.insert(args.end(), {"--baud", "0"});
    const auto cl = sim::ParseSimCommandLine(args);
    ASSERT_TRUE(cl.Error.empty()) << cl.Error;
    sim::TSimCamera camera(cl.Options);
    camera.Start();
    // The files go before the first resume, so the pictures expected below can only come from
    // memory: the camera has to have read them all by the end of Start.
    std::filesystem::remove_all(dir);
    ToolEnd tool(camera.SlavePath());
    const Bytes ack = {0x76, 0x00, 0x36, 0x00, 0x00};

    EXPECT_EQ(camera.FrameBuffer(), pictures[0]);
    // A freeze keeps the frame; a resume takes the next picture.
    EXPECT_EQ(tool.Exchange(Frame(0x36, {0x00}), 5), ack);
    EXPECT_EQ(camera.FrameBuffer(), pictures[0]);
    EXPECT_EQ(tool.Exchange(Frame(0x36, {0x03}), 5), ack);
    EXPECT_EQ(camera.FrameBuffer(), pictures[1]);
    // The last four bytes are the length, 0 for the empty picture; the 04 before them counts those
    // bytes.
    EXPECT_EQ(tool.Exchange(Frame(0x34, {0x00}), 9),
              (Bytes{0x76, 0x00, 0x34, 0x00, 0x04, 0, 0, 0, 0}));
    // The first resume moves on to the third picture; the second finds no further file and must
    // keep it.
    for (int resume = 0; resume < 2; ++resume) {
        EXPECT_EQ(tool.Exchange(Frame(0x36, {0x03}), 5), ack);
        EXPECT_EQ(camera.FrameBuffer(), pictures[2]);
    }
}

TEST(SimCommandLine, HelpNamesEveryOption) {
    const std::string help = sim::SimHelpText("vc0706-sim");
    // The options the help describes, one a line, are the listed ones.
    std::vector<std::string> described;
    std::istringstream lines(help);
    std::string line;
    // Two blanks, an optional short form, then the name in group 2, which must be followed by a
    // blank. Lines indented further, such as continued descriptions, don't match.
    const std::regex optionLine("^  (-h, )?(--[a-z0-9-]+) ");
    for (std::smatch m; std::getline(lines, line);)
        if (std::regex_search(line, m, optionLine)) described.push_back(m[2]);
    EXPECT_EQ(described, sim::SimOptionNames());
    // Guards against both lists being empty or nearly so, which the comparison above would accept.
    EXPECT_GT(described.size(), 20u);
    // Every listed option is one the parser handles; --no-rx takes no value.
    for (const std::string& option : sim::SimOptionNames()) {
        if (option != "--help" && option != "--version") {
            // An option given alone must complain of its missing value. For --next-image this has
            // to come before any complaint about the missing --image.
            EXPECT_EQ(sim::ParseSimCommandLine({option}).Error,
                      option == "--no-rx" ? "" : option + " needs a value");
        }
    }
}
