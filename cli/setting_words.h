#pragma once
// The words and numbers the settings commands take and print: sizes as
// "320x240", bytes as 53 or 0x35, colour modes, data types and addresses.

#include <QString>
#include <cstdint>
#include <optional>

#include "camera/module_exchange.h"
#include "camera/module_settings.h"
#include "camera/picture_header.h"

// "640x480", "320x240" or "160x120" (an upper-case X too).
std::optional<Vc0706::TPictureSize> ParseSize(const QString& text);
QString SizeText(Vc0706::TPictureSize size);

// A number from 0 to max: decimal digits, or hexadecimal after 0x.
std::optional<int> ParseNumber(const QString& text, int max);
// Milliseconds with at most two decimals ("30", "0.5", "2.55") as a read's
// delay word, in units of 0.01 ms: 0 to 0xFFFF (655.35 ms).
std::optional<int> ParseDelayWord(const QString& text);
// "30 ms", "0.1 ms", "2.55 ms".
QString DelayText(int delayWord);
// Hexadecimal, with or without 0x, at most four digits.
std::optional<uint16_t> ParseAddress(const QString& text);

// "1.2 s".
QString SecondsText(uint32_t ms);

// "38400 baud".
QString RateText(int baud);

// "0x35"; "0x0019" for an address.
QString ByteText(uint8_t value);
QString AddressText(uint16_t address);

// "auto", "colour" (or "color") and "mono".
std::optional<Vc0706::TColourMode> ParseColourMode(const QString& text);
QString ColourModeText(Vc0706::TColourMode mode);

// 1 to 6, or "chip", "sensor", "ccir656", "eeprom", "spi-eeprom", "flash".
std::optional<Vc0706::TDataType> ParseDataType(const QString& text);
QString DataTypeText(Vc0706::TDataType type);

// The single data byte of a good reply to a read of one byte.
std::optional<uint8_t> SingleByte(const Vc0706::TModuleReply& reply);

// Why the picture's frame header could not be read; empty when it was.
QString PictureHeaderFaultText(Vc0706::THeaderReadEnd end);
