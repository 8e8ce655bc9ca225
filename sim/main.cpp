// vc0706-sim: the simulated camera as a program of its own.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "serial/port_list.h"
#include "sim/port_link.h"
#include "sim/sim_camera.h"
#include "sim/sim_command_line.h"

namespace {

// Carries signal numbers from the handler to the poll loop in main: read end first, write end
// second.
int SignalPipe[2] = {-1, -1};

// Only write is called, since little else is allowed in a signal handler. errno is restored
// because the interrupted code may be about to read it.
void OnSignal(int number) {
    const unsigned char byte = static_cast<unsigned char>(number);
    const int saved = errno;
    [[maybe_unused]] auto n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

void InstallSignals() {
    // The pipe must exist before the handlers that write to it. Non-blocking, a full pipe drops a
    // signal instead of stalling the handler, and the drain loop in main can end.
    if (::pipe2(SignalPipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restarts interrupted reads and writes, but not poll, which still fails with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGHUP}) sigaction(s, &action, nullptr);
    // A write to a closed pipe then returns an error instead of ending the program.
    signal(SIGPIPE, SIG_IGN);
    // Run in the background of a terminal, reading it must not stop the program.
    signal(SIGTTIN, SIG_IGN);
}

// Standard input is read unless it is a terminal this program is in the background of.
bool MayReadStdin() { return !isatty(0) || tcgetpgrp(0) == getpgrp(); }

std::string DeviceLabel(const std::string& path) {
    const int portNo = PortNoForDevice(QString::fromStdString(path));
    if (portNo > 0) return path + " (COM" + std::to_string(portNo) + ")";
    return path;
}

// One line typed on standard input; false to stop.
bool RunStdinCommand(const std::string& line, sim::TSimCamera& camera) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word.empty()) return true;
    if (word == "quit" || word == "exit") return false;
    if (word == "motion") {
        if (camera.MotionDetectionOn())
            camera.TriggerMotion();
        else
            std::cerr << "motion detection is off: no report sent\n";
        return true;
    }
    if (word == "power") {
        camera.PowerCycle();
        return true;
    }
    int a = 0;
    int b = 0;
    // A missing or non-positive number falls through to the command list below, so "burst 0" sends
    // nothing and the program goes on.
    if (word == "burst" && (in >> a) && a > 0) {
        camera.SendBurst(a);
        return true;
    }
    if (word == "flood" && (in >> a >> b) && a > 0 && b >= 0) {
        camera.SendFlood(a, b);
        return true;
    }
    std::cerr << "commands: motion | power | burst N | flood N GAP_MS | quit\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    sim::TSimCommandLine cl = sim::ParseSimCommandLine(args);
    // Help and version win over a parse error.
    if (cl.Help) {
        std::cout << sim::SimHelpText(argv[0]);
        return 0;
    }
    if (cl.Version) {
        std::cout << "vc0706-sim " << VC0706_VERSION << "\n";
        return 0;
    }
    if (!cl.Error.empty()) {
        std::cerr << argv[0] << ": " << cl.Error << "\n(--help describes every option)\n";
        return 2;
    }

    try {
        // Comes before the camera starts, so a signal during start-up waits in the pipe until the
        // loop reads it.
        InstallSignals();
        sim::TSimCamera camera(cl.Options);
        camera.Start();
        // The parser stores faults as callables, since there is no camera yet when the options are
        // read.
        for (auto& fault : cl.Faults) fault(camera);
        if (!cl.Options.ImagePath.empty()) {
            const auto bytes = camera.FrameBuffer();
            if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
                std::cerr << "warning: " << cl.Options.ImagePath
                          << " does not start like a JPEG; served as it is\n";
        }
        // Declared after the camera: on every way out the link goes first.
        sim::TPortLink link;
        std::string linkError;
        if (!cl.LinkPath.empty() && !link.Create(cl.LinkPath, camera.SlavePath(), linkError)) {
            std::cerr << argv[0] << ": " << linkError << "\n";
            return 1;
        }
        // std::endl flushes, so a program reading this output through a pipe learns the device
        // path at once.
        std::cout << "VC0706 simulator on " << DeviceLabel(camera.SlavePath()) << std::endl;
        if (!link.Path().empty())
            std::cout << "link " << link.Path() << " -> " << camera.SlavePath() << std::endl;
        if (cl.Options.ImagePath.empty()) {
            std::cout << "picture " << camera.PictureWidth() << "x" << camera.PictureHeight();
        } else {
            std::cout << "picture " << cl.Options.ImagePath;
            for (const std::string& next : cl.Options.NextImagePaths)
                std::cout << ", then " << next;
        }
        std::cout << ", "
                  << (camera.Baud() ? std::to_string(camera.Baud()) + " baud"
                                    : std::string("unpaced"))
                  << "; Ctrl-C stops" << std::endl;

        bool stdinOpen = true;
        std::string pendingInput;
        bool running = true;
        while (running) {
            // Checked anew in each round, because the program can move between foreground and
            // background.
            const bool readStdin = stdinOpen && MayReadStdin();
            // poll skips a negative descriptor and leaves its revents at 0.
            pollfd fds[2] = {{SignalPipe[0], POLLIN, 0}, {readStdin ? 0 : -1, POLLIN, 0}};
            // The 100 ms limit bounds how long a hang-up or the first frame, which do not wake
            // poll, can go unnoticed.
            const int ready = ::poll(fds, 2, 100);
            // After EINTR the revents are still 0 from the initialiser, so the round passes on and
            // the next one finds the signal byte.
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                unsigned char number = 0;
                // Several signals may be waiting; reading stops when the pipe is empty. SIGINT,
                // SIGTERM and SIGHUP all end the loop.
                while (::read(SignalPipe[0], &number, 1) == 1) {
                    if (number == SIGUSR1)
                        camera.TriggerMotion();
                    else if (number == SIGUSR2)
                        camera.PowerCycle();
                    else
                        running = false;
                }
            }
            // A closed pipe may report POLLHUP alone; the read then returns 0 and marks the end of
            // input.
            if (readStdin && (fds[1].revents & (POLLIN | POLLHUP))) {
                char buffer[256];
                const ssize_t n = ::read(0, buffer, sizeof buffer);
                if (n < 0 && (errno == EIO || errno == EINTR || errno == EAGAIN)) {
                    // Put in the background meanwhile: try again later.
                } else if (n <= 0) {
                    // End of input does not stop the simulator, it only ends the polling of it.
                    stdinOpen = false;
                } else {
                    pendingInput.append(buffer, static_cast<size_t>(n));
                    size_t eol;
                    // Input can arrive in pieces: "pow" waits here until "er" and a newline
                    // follow. After quit, the remaining lines are not run.
                    while (running && (eol = pendingInput.find('\n')) != std::string::npos) {
                        running = RunStdinCommand(pendingInput.substr(0, eol), camera);
                        pendingInput.erase(0, eol + 1);
                    }
                }
            }
            // Sent once, after the camera has recorded its first frame; zeroing the counts keeps
            // later rounds from repeating it.
            if ((cl.BurstBytes > 0 || cl.FloodPackages > 0) && !camera.Frames().empty()) {
                if (cl.BurstBytes > 0) camera.SendBurst(cl.BurstBytes);
                if (cl.FloodPackages > 0) camera.SendFlood(cl.FloodPackages, cl.FloodGapMs);
                cl.BurstBytes = 0;
                cl.FloodPackages = 0;
            }
            if (camera.HungUp()) {
                std::cout << "line closed (hang-up fault or device gone); exiting" << std::endl;
                running = false;
            }
        }
        camera.Stop();
        std::cout << "stopped" << std::endl;
    } catch (const std::exception& e) {
        // Failures during set-up or in the loop end here with status 1; the link and the camera
        // have already been destroyed by then.
        std::cerr << argv[0] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
