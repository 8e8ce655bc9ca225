#pragma once
// The module's serial protocol as the tool speaks it: command frames
//   56 <serial> <code> <n> <n data bytes>
// and replies
//   76 <serial> <code> <status> <n> <n data bytes>.
// The simulated camera keeps its own, independent copy of these facts
// (sim/camera_model.cpp), so that it checks the tool rather than repeats it.

#include <cstdint>

namespace Vc0706::Protocol {

// ---- frames ---------------------------------------------------------------
constexpr uint8_t CommandMark = 0x56;
constexpr uint8_t ReplyMark = 0x76;
constexpr uint8_t FactorySerialNumber = 0x00;  // the serial number a module leaves the factory with
constexpr uint16_t ReplyHeaderSize = 5;

// Offsets in a reply.
constexpr int ReplyMarkAt = 0;
constexpr int ReplyCodeAt = 2;
constexpr int ReplyStatusAt = 3;

// Status byte of a reply.
constexpr uint8_t StatusOk = 0x00;

// ---- command codes ----------------------------------------------------------
constexpr uint8_t CmdCheck = 0x11;            // version request; the reply carries the version text
constexpr uint8_t CmdReset = 0x26;            // system reset
constexpr uint8_t CmdWriteData = 0x31;        // write registers or memory
constexpr uint8_t CmdReadFrame = 0x32;        // read a part of the frame buffer
constexpr uint8_t CmdFrameLength = 0x34;      // length of the picture in the frame buffer
constexpr uint8_t CmdFrameControl = 0x36;     // freeze the frame buffer or let it run
constexpr uint8_t CmdMotionSwitch = 0x37;     // motion detection on or off
constexpr uint8_t CmdMotionReport = 0x39;     // sent by the module when it sees motion
constexpr uint8_t CmdMotionSetup = 0x42;      // motion detection's control settings
constexpr uint8_t CmdSetSerialNumber = 0x21;  // the module answers only to the new number then
constexpr uint8_t CmdSetPortRate = 0x24;      // the line rate of this session
constexpr uint8_t CmdReadData = 0x30;         // read registers or memory
constexpr uint8_t CmdMotionStatus = 0x38;     // whether motion detection is on
constexpr uint8_t CmdSetColour = 0x3C;        // colour, black and white, or automatic
constexpr uint8_t CmdGetColour = 0x3D;
constexpr uint8_t CmdTvOut = 0x44;  // the video output on or off

// ---- the version request --------------------------------------------------------
constexpr uint16_t CheckReplySize = 16;  // header and version text, e.g. "VC0703 1.00"

// ---- frame buffer control (0x36) ------------------------------------------------
constexpr uint8_t FreezeFrame = 0x00;      // stop the current frame: it can be read
constexpr uint8_t FreezeNextFrame = 0x01;  // stop at the next frame instead
constexpr uint8_t ResumeFrame = 0x03;      // let the frame buffer run again

// ---- frame length (0x34) --------------------------------------------------------
constexpr uint8_t CurrentFrame = 0x00;  // buffer type: the frozen (current) frame
constexpr uint16_t LengthReplySize = 9;
// The length is bytes 6 to 8 of the reply, most significant first.
constexpr int LengthAt = 6;

// ---- reading the frame buffer (0x32) ---------------------------------------------
// A read of n bytes is answered by a header, the n data bytes and the header
// again as a trailer.
constexpr uint16_t ReadReplyOverhead = 2 * ReplyHeaderSize;
// Bytes fetched per read request.
constexpr uint32_t ChunkSize = 2048;
// The read's control byte: the data come over the serial line.
constexpr uint8_t ReadControlSerial = 0x0A;
// The delay word of a read, in units of 0.01 ms, high byte first: how long the
// module waits between its reply header and the data.
constexpr uint8_t ReadDelayHigh = 0x0B;
constexpr uint8_t ReadDelayLow = 0xB8;  // 0x0BB8 = 3000

// ---- writing data (0x31) ------------------------------------------------------
constexpr uint8_t MaxWriteCount = 16;
// The data types a write may name: chip registers, CCIR656 registers, the
// I2C EEPROM.
constexpr uint8_t WriteChipRegister = 1;
constexpr uint8_t WriteCcir656Register = 3;
constexpr uint8_t WriteI2cEeprom = 4;

// ---- motion detection --------------------------------------------------------------
// Motion control (0x42): motion detection by the module itself, switched on.
constexpr uint8_t MotionSetupData[3] = {0x00, 0x01, 0x01};
constexpr uint8_t MotionOff = 0x00;
constexpr uint8_t MotionOn = 0x01;

}  // namespace Vc0706::Protocol
