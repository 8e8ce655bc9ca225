#pragma once
// What the simulated module does with a command frame: its state (frame
// buffer, motion detection, registers, EEPROM, line rate) and the reply bytes.
// No input/output and no clock here; the caller paces and sends the segments.

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sim/eeprom_image.h"
#include "sim/out_segment.h"

namespace sim {

// Where the delay word of a frame-buffer read (0x32) goes: before the data,
// between the data and the closing header, or both; documents disagree.
enum class TReadDelayAt { Before, After, Both };

// What one module is like: its rates, serial number, boot and video standard,
// and how it serves frame-buffer reads.
struct TModuleVariant {
    int StartBaud = 115200;    // the rate it runs at from the start
    int FactoryBaud = 115200;  // the rate after a reset or power cycle
    uint8_t SerialNumber = 0;
    std::chrono::milliseconds BootTime{20};  // from a restart to the end of its boot text
    int VideoLines = 525;                    // 525 (NTSC) or 625 (PAL), a line of the boot text
    TReadDelayAt ReadDelayAt = TReadDelayAt::Both;
    int ReadLimit = 0;  // a frame-buffer read of more bytes gets status 03; 0: no limit
};

class TCameraModel {
  public:
    explicit TCameraModel(int defaultBaud);
    // stored: the EEPROM image kept from an earlier run; its stored rate is
    // then the start and factory rate (unpaced stays unpaced). Without it the
    // image is a new module's, with the variant's factory rate.
    explicit TCameraModel(const TModuleVariant& variant,
                          const std::optional<TEepromImage>& stored = std::nullopt);

    // The reply to one complete frame (56 <serial> <code> <n> data); empty
    // when the module gives none (another serial number).
    TOutSegments Handle(const std::vector<uint8_t>& frame);

    // A restart as after command 26 or a power glitch: the session's state
    // gone, size, compression and rate as the EEPROM stores them, the frame
    // running and a new one taken. powerLost (a power cycle) also brings back
    // the variant's serial number, which a reset keeps. Returns what the
    // module then sends: the acknowledgement when asked for, and the boot
    // text, ending the boot time after a pause of pauseBefore (the boot text
    // segment marked EndsBoot).
    TOutSegments Restart(bool acknowledged, std::chrono::nanoseconds pauseBefore = {},
                         bool powerLost = false);

    // The motion report the module sends by itself.
    std::vector<uint8_t> MotionReport() const;
    uint8_t SerialNumber() const { return serialNumber_; }

    // The frame the length reply and the reads serve; waits for a picture
    // still being made.
    const std::vector<uint8_t>& FrameBuffer();
    void SetFixedPicture(std::vector<uint8_t> bytes);
    // The fixed picture that the next new frame takes, after those queued
    // before it; the last one taken stays, as SetFixedPicture's does.
    void QueueFixedPicture(std::vector<uint8_t> bytes);
    void UseGeneratedPicture();
    // The frame buffer takes a new frame although it is frozen, as on a module
    // whose frame was never frozen: the next generated or queued picture, and
    // always of another length than the frame it replaces (four more fill
    // bytes before a JPEG's end marker, or at the end of other bytes).
    void OverwriteFrozenFrame();
    bool MotionOn() const { return motionOn_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int FrameNumber() const { return frameNumber_; }
    bool TvOutOn() const { return tvOut_; }
    // 00 auto, 01 colour, 02 black and white (command 0x3C).
    uint8_t ColourMode() const { return colourMode_; }
    const TEepromImage& Eeprom() const { return eeprom_; }
    // Counts the EEPROM writes taken, so that a caller can tell when to save the image.
    int EepromWrites() const { return eepromWrites_; }
    int Baud() const { return baud_; }
    // The rate the bits really go at: the divider's (57600 set as 1C 1C is 57,971).
    double ActualBaud() const { return actualBaud_; }
    void SetBaud(int baud) {
        baud_ = baud;
        actualBaud_ = baud;
    }

  private:
    using TBytes = std::vector<uint8_t>;

    TBytes Header(uint8_t code, uint8_t status, uint8_t dataLength) const;
    TOutSegments Plain(uint8_t code, uint8_t status = 0) const;
    TOutSegments OneByte(uint8_t code, uint8_t value) const;  // status 00 and one data byte
    TOutSegments Reset();
    TOutSegments FrameControl(uint8_t control);
    TOutSegments FrameLength(uint8_t which);
    TOutSegments ReadFrame(const TBytes& data);
    TOutSegments WriteData(const TBytes& data);
    TOutSegments ReadData(const TBytes& data);
    TOutSegments SetPort(const TBytes& data);
    TOutSegments SetSerialNumber(const TBytes& data);
    TOutSegments SetColour(const TBytes& data);
    TOutSegments TvOut(uint8_t on);
    TOutSegments WriteEeprom(uint16_t address, const TBytes& bytes);
    void RestartRate();
    void SetStoredRate();
    void NewFrame();
    void Prepare(int number);
    void ResetRegisters();
    void ApplyPictureSizeRegisters();
    uint16_t Register16(uint16_t address) const;  // chip register, low byte first
    uint8_t Register8(uint16_t address) const;    // chip register

    TModuleVariant variant_;
    int baud_;
    double actualBaud_;
    uint8_t serialNumber_;  // set by 0x21; kept across a reset, not a power cycle
    TEepromImage eeprom_;
    int eepromWrites_ = 0;
    uint8_t colourMode_ = 0;
    bool tvOut_ = true;
    bool motionOn_ = false;
    bool frozen_ = false;
    uint8_t downsize_ = 0;  // as set by 0x54; reported by 0x55
    int width_ = 640;
    int height_ = 480;
    int frameNumber_ = 0;
    std::optional<TBytes> fixed_;
    std::deque<TBytes> queued_;  // fixed pictures of the frames to come
    TBytes frame_;
    // Pictures are made on a thread of their own, the next one ahead of time,
    // so that a resume is acknowledged at once; one made with other settings
    // is made again.
    struct TPrepared {
        int Number;
        int Width;
        int Height;
        int Quality;
        bool Grey;
        std::shared_future<TBytes> Picture;
    };
    std::optional<TPrepared> prepared_;
    bool framePending_ = false;
    std::map<std::pair<uint8_t, uint16_t>, uint8_t> registers_;  // (type, address) -> byte
};

}  // namespace sim
