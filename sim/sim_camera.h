#pragma once
// A simulated VC0706 camera module on the master side of a pseudo-terminal
// (or on a given serial device). It runs on a thread of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/camera_model.h"

namespace sim {

struct TSimOptions {
    std::string Device;     // empty: create a pseudo-terminal
    int Baud = 115200;      // pacing of what it sends; 0: as fast as possible
    std::string ImagePath;  // empty: generated test picture
    // With ImagePath: the files the following new frames serve, one each, in
    // order; the last one stays.
    std::vector<std::string> NextImagePaths;
    int MotionIntervalMs = 0;  // automatic motion reports while detection is on; 0: none
    std::string LogPath;       // non-empty: every received frame as a text line in this file
    int FrameTimeoutMs = 500;  // a frame left incomplete this long is discarded
    unsigned RandomSeed = 1;   // noise bytes and their times
    // The module variant: the rate after power-on and reset (-1: Baud), its
    // serial number (frames with another get no answer), the time from a
    // restart to the end of its boot text, and the video standard the boot
    // text names (525 or 625 lines).
    int FactoryBaud = -1;
    int SerialNumber = 0;
    int BootMs = 20;
    int VideoLines = 525;
    bool NoRx = false;  // a broken wire to its RX: it sends, but never hears a byte
    // Where a frame-buffer read's delay goes, and the longest read it serves
    // (a longer one gets status 03; 0: no limit).
    TReadDelayAt ReadDelayAt = TReadDelayAt::Both;
    int ReadLimit = 0;
    // Non-empty: the EEPROM image lives in this raw file of 256 bytes, made
    // with the defaults when missing and written at every EEPROM write. Its
    // stored rate is then the start and factory rate (Baud 0 stays unpaced).
    std::string EepromPath;
};

// One command frame as the simulator assembled it from what it received.
struct TReceivedFrame {
    std::chrono::steady_clock::time_point At;  // arrival of its first byte
    std::vector<uint8_t> Bytes;                // 56 00 code len data...
};

class TSimCamera {
  public:
    // Throws std::runtime_error when the EEPROM file cannot be read or made,
    // or is not 256 bytes.
    explicit TSimCamera(TSimOptions options = {});
    ~TSimCamera();  // stops

    void Start();  // throws std::runtime_error when the device cannot be set up
    void Stop();

    // Path of the tool's end (the pseudo-terminal slave, or the device).
    std::string SlavePath() const;

    // Every complete frame received, in order, answered or not (another
    // serial number, a fault).
    std::vector<TReceivedFrame> Frames() const;
    void ClearFrames();
    // Received bytes that belong to no frame: runs of bytes before a 0x56, and
    // frames left incomplete for FrameTimeoutMs. Cleared by ClearFrames too.
    std::vector<TReceivedFrame> Discarded() const;

    // Bytes the length reply and the reads serve now (the frozen frame).
    std::vector<uint8_t> FrameBuffer() const;
    // Replace the picture (tests: exact lengths such as 100, 2048, 2064, ...).
    // It stays, frame after frame, until UseGeneratedPicture().
    void SetFrameBuffer(std::vector<uint8_t> bytes);
    void UseGeneratedPicture();
    int PictureWidth() const;  // size of the generated picture
    int PictureHeight() const;
    int FrameNumber() const;  // counts the frames made since the start

    bool MotionDetectionOn() const;
    bool TvOutOn() const;  // set by command 0x44; on after every restart
    void TriggerMotion();  // sends one motion report now if detection is on
    void SetBaud(int baud);
    int Baud() const;  // the pacing rate now (changed by command 0x24 and reset)
    // Power off and on again: no acknowledgement, a pause in which the line is
    // silent and nothing is heard, then after the boot time the boot text at
    // the factory rate; every setting of the session is gone and a new frame taken.
    void PowerCycle();

    // True once the line was closed by a hang-up fault.
    bool HungUp() const;
    // Nothing in flight on the line: no frame half received, no reply waiting
    // to be sent (delayed and split ones included), none unread by the tool.
    bool Quiet() const;

    // ---- faults on demand (code -1 = every command) ----
    // The per-command faults take an optional count: the fault hits that many
    // replies and then ends by itself; -1 hits every one until ClearFaults().
    // Calls add up: two SetNoReplyTo calls silence two codes. The motion
    // reports the module sends by itself count as replies with code 0x39.
    void SetNoReplyTo(int code, int times = -1);                 // the frame is ignored: no reply
    void SetCutReplyAfter(int code, int bytes, int times = -1);  // reply cut after N bytes
    void SetWrongByte0(int code, bool on, int times = -1);       // byte 0 0x77, not 0x76
    void SetWrongEcho(int code, bool on, int times = -1);        // byte 2 the code XOR 0xFF
    // A silence of silenceMs after the first atByte bytes of the reply.
    void SetSplitReply(int code, int atByte, int silenceMs, int times = -1);
    void SetExtraBytes(int code, std::vector<uint8_t> extra,
                       int times = -1);                    // appended after the reply
    void SetReplyDelay(int code, int ms, int times = -1);  // reply delayed by T ms
    // Noise: single random bytes at random times (exponential gaps of this
    // mean), sent between the other things it sends; 0 off.
    void SetNoise(int meanIntervalMs);
    void SendBurst(int bytes);  // one unbroken burst now: bytes i & 0xFF
    // Many short packages now: package j is AA 55 <j high> <j low>, with
    // gapMs of silence between two.
    void SendFlood(int packages, int gapMs);
    void SetStopAnsweringAfter(int frames);  // -1 off; counts frames from this call
    // Close the line after the reply to the K-th frame from this call; 0 now; -1 off.
    void SetHangUpAfterFrames(int frames);
    // Close the line once K more image bytes (data of command 0x32) were sent; -1 off.
    void SetHangUpAfterDownloadBytes(int bytes);
    // Restart once a frame-buffer read reaches this address: its reply is cut
    // there, the module restarts (acknowledged as after command 26, or not, as
    // after a power glitch), takes no frames for a pause, then prints its boot
    // text; the frame runs again and a new one is taken. -1 off.
    void SetRestartAt(int address, bool acknowledged = false);
    // A frame never frozen: once a frame-buffer read reaches this address, the
    // frozen frame is overwritten by a new one of another length; that read
    // serves the new frame's bytes from the address on (the old frame's beyond
    // the new one's end), the reads after it and the length reply the new
    // frame. For the first `times` reads that reach it; address -1: off.
    void SetUnfreezeAt(int address, int times = 1);
    // The first `times` frame-buffer reads whose data covers this address get
    // FF D9 written there (one byte earlier at the read's last byte), in the
    // reply only: the frame buffer stays intact. Address -1: off.
    void SetDamageRead(int address, int times = 1);
    void ClearFaults();

  private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace sim
