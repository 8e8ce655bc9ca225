#pragma once
// The command line of vc0706-sim: options, the faults to set, and the help text.

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_camera.h"

namespace sim {

struct SimCommandLine {
    SimOptions options;
    std::vector<std::function<void(SimCamera&)>> faults;  // applied once started
    int burstBytes = 0;  // sent once, after the reply to the first frame
    int floodPackages = 0;
    int floodGapMs = 0;
    std::string linkPath;  // non-empty: a symbolic link to the device while running
    bool help = false;
    std::string error;  // non-empty: the command line was refused

    static constexpr int kDefaultMotionIntervalMs = 3000;
    // Longer than the library's default: frames may be typed by hand in a terminal.
    static constexpr int kDefaultFrameTimeoutMs = 2000;
};

SimCommandLine ParseSimCommandLine(const std::vector<std::string>& args);
std::string SimHelpText(const std::string& program);
// Every option by its long name, in the order of the help text.
const std::vector<std::string>& SimOptionNames();

// A command code as written on the command line: hexadecimal ("32", "0x32"), or "all" (-1).
bool ParseCommandCode(const std::string& text, int& code);

}  // namespace sim
