#pragma once
// The simulator's end of the line: the master side of a new pseudo-terminal
// (whose slave the tool opens) or a serial device.

#include <string>

namespace sim {

class TLineDevice {
  public:
    TLineDevice() = default;
    TLineDevice(const TLineDevice&) = delete;
    TLineDevice& operator=(const TLineDevice&) = delete;
    TLineDevice(TLineDevice&& other) noexcept;
    TLineDevice& operator=(TLineDevice&& other) noexcept;
    ~TLineDevice();

    // Both throw std::runtime_error saying why.
    // The slave starts at baud (115200 when it has no constant), as an adapter
    // left at the camera's rate would.
    static TLineDevice OpenPseudoTerminal(int baud = 115200);
    static TLineDevice OpenSerialDevice(const std::string& path, int baud);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }  // non-blocking, read and write
    const std::string& ToolPath() const { return toolPath_; }
    bool IsPseudoTerminal() const { return pty_; }
    // A serial device follows the rate; a pseudo-terminal has none of its own.
    void SetSpeed(int baud);
    // Bytes written that the far end has not taken yet (the tool's unread
    // input on a pseudo-terminal, the unsent output of a serial device).
    int PendingOutput() const;
    // The rate the tool set on a pseudo-terminal's slave; 0 on a serial device
    // (it follows the rate itself) or when the rate has no number here.
    int ToolBaud() const;
    void Close();

  private:
    int fd_ = -1;
    int slaveFd_ = -1;  // kept open so the master never sees a hang-up and the settings stay
    bool pty_ = false;
    std::string toolPath_;
};

// The termios speed constant for a baud rate; 0 when there is none.
unsigned SpeedConstant(int baud);
// The baud rate of a termios speed constant; 0 when it is none of SpeedConstant's.
int BaudOfSpeedConstant(unsigned speed);

}  // namespace sim
