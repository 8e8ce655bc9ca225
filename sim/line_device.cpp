/*
 * Opens and configures a terminal line and answers questions about its rate and unread output.
 * Both open functions build a local object first, so a throw halfway closes what was already
 * opened. On a pseudo-terminal, settings and queued input are examined through the slave
 * descriptor; on a serial device the one descriptor serves for everything.
 */
#include "sim/line_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

// Call it directly after the failing call, before anything else can change errno.
std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// Raw 8N1, no echo, no flow control.
void MakeRaw(int fd, int baud) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) throw SystemError("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    // CLOCAL ignores the modem control lines, so a missing carrier does not matter.
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN 0 a non-blocking read of an empty tty gives 0, not EAGAIN,
    // which would look like the end of the device.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // SpeedConstant gives 0 for an unknown rate, which termios would take as a request to hang up.
    const speed_t speed = SpeedConstant(baud) ? SpeedConstant(baud) : B115200;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) throw SystemError("tcsetattr");
}

}  // namespace

unsigned SpeedConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            return 0;
    }
}

int BaudOfSpeedConstant(unsigned speed) {
    // This list must match the switch above; a rate added only there would be reported as 0.
    for (int baud : {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
        if (SpeedConstant(baud) == speed) return baud;
    return 0;
}

// The member initialisers run first, so the Close inside the assignment finds no descriptors.
TLineDevice::TLineDevice(TLineDevice&& other) noexcept { *this = std::move(other); }

TLineDevice& TLineDevice::operator=(TLineDevice&& other) noexcept {
    if (this != &other) {
        Close();
        // The source is left with -1, so its destructor cannot close descriptors that now belong
        // here.
        fd_ = std::exchange(other.fd_, -1);
        slaveFd_ = std::exchange(other.slaveFd_, -1);
        pty_ = std::exchange(other.pty_, false);
        toolPath_ = std::move(other.toolPath_);
    }
    return *this;
}

TLineDevice::~TLineDevice() { Close(); }

TLineDevice TLineDevice::OpenPseudoTerminal(int baud) {
    TLineDevice line;
    line.fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd_ < 0) throw SystemError("posix_openpt");
    line.pty_ = true;
    // The slave can be opened only after it has been granted and unlocked.
    if (grantpt(line.fd_) != 0) throw SystemError("grantpt");
    if (unlockpt(line.fd_) != 0) throw SystemError("unlockpt");
    char name[128] = {};
    if (ptsname_r(line.fd_, name, sizeof name) != 0) throw SystemError("ptsname_r");
    line.toolPath_ = name;
    line.slaveFd_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.slaveFd_ < 0) throw SystemError(std::string("open ") + name);
    MakeRaw(line.slaveFd_, baud);
    return line;
}

TLineDevice TLineDevice::OpenSerialDevice(const std::string& path, int baud) {
    TLineDevice line;
    line.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.fd_ < 0) throw SystemError("open " + path);
    if (!isatty(line.fd_)) throw std::runtime_error(path + " is not a serial device");
    MakeRaw(line.fd_, baud);
    line.toolPath_ = path;
    return line;
}

void TLineDevice::SetSpeed(int baud) {
    if (pty_ || fd_ < 0 || SpeedConstant(baud) == 0) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    cfsetispeed(&t, SpeedConstant(baud));
    cfsetospeed(&t, SpeedConstant(baud));
    // Waits until the bytes already written have left at the old rate.
    tcsetattr(fd_, TCSADRAIN, &t);
}

int TLineDevice::PendingOutput() const {
    int n = 0;
    // What the master writes lands in the slave's input queue, so the unread count is asked there.
    if (pty_ && slaveFd_ >= 0) {
        if (ioctl(slaveFd_, FIONREAD, &n) != 0) return 0;
    } else if (fd_ >= 0) {
        if (ioctl(fd_, TIOCOUTQ, &n) != 0) return 0;
    }
    return n;
}

int TLineDevice::ToolBaud() const {
    if (!pty_ || slaveFd_ < 0) return 0;
    // Settings belong to the terminal, not to a descriptor, so a change the tool makes shows up
    // here.
    termios t{};
    if (tcgetattr(slaveFd_, &t) != 0) return 0;
    return BaudOfSpeedConstant(static_cast<unsigned>(cfgetospeed(&t)));
}

void TLineDevice::Close() {
    // Resetting to -1 makes repeated calls harmless.
    if (slaveFd_ >= 0) ::close(std::exchange(slaveFd_, -1));
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace sim
