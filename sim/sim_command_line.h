#pragma once
// The command line of vc0706-sim: options, the faults to set, and the help text.

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_camera.h"

namespace sim {

struct TSimCommandLine {
    TSimOptions Options;
    std::vector<std::function<void(TSimCamera&)>> Faults;  // applied once started
    int BurstBytes = 0;  // sent once, after the reply to the first frame
    int FloodPackages = 0;
    int FloodGapMs = 0;
    std::string LinkPath;  // non-empty: a symbolic link to the device while running
    bool Help = false;
    bool Version = false;
    std::string Error;  // non-empty: the command line was refused

    static constexpr int DefaultMotionIntervalMs = 3000;
    // Longer than the library's default: frames may be typed by hand in a terminal.
    static constexpr int DefaultFrameTimeoutMs = 2000;
};

TSimCommandLine ParseSimCommandLine(const std::vector<std::string>& args);
std::string SimHelpText(const std::string& program);
// Every option by its long name, in the order of the help text.
const std::vector<std::string>& SimOptionNames();

// A command code as written on the command line: hexadecimal ("32", "0x32"), or "all" (-1).
bool ParseCommandCode(const std::string& text, int& code);

}  // namespace sim
