#pragma once
// What a UART at one rate makes of bytes sent at another: the bytes laid out
// as 8N1 bit levels at the sender's rate and sampled as a receiver does.

#include <cstdint>
#include <vector>

namespace sim {

// A receiver hunts for a low level (a start bit), samples the middle of each
// of its own bit times, and after the stop bit's sample hunts again. A start
// bit high at its middle is a false start; a low stop bit is a framing error,
// passed on as the byte 0x00, as a Linux tty does by default. The line is
// idle (high) before and after the bytes.
std::vector<uint8_t> ResampleUart(const std::vector<uint8_t>& bytes, double senderBaud,
                                  double receiverBaud);

// True when a UART at receiverBaud takes what is sent at senderBaud: within 3 %.
bool RatesMatch(double senderBaud, double receiverBaud);

// The camera's true line rate for the divider of command 0x24 (high, low byte).
double RateOfDivider(uint8_t high, uint8_t low);

}  // namespace sim
