/*
 * Writes received bytes as text lines with times relative to the epoch given to Open. Write does
 * nothing while no file is open, so callers need not check first.
 */
#include "sim/frame_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

TFrameLog::~TFrameLog() { Close(); }

void TFrameLog::Open(const std::string& path, std::chrono::steady_clock::time_point epoch) {
    // Reopening must not leak the earlier file.
    Close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    epoch_ = epoch;
}

std::string TFrameLog::FormatLine(std::chrono::nanoseconds sinceStart, const char* kind,
                                  const std::vector<uint8_t>& bytes) {
    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(sinceStart).count();
    char head[64];
    // 1234567 microseconds print as 1.234567; the padding keeps the leading zeros of the fraction.
    std::snprintf(head, sizeof head, "%lld.%06lld %s", us / 1000000, us % 1000000, kind);
    std::string line = head;
    static const char Hex[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        line += ' ';
        line += Hex[b >> 4];
        line += Hex[b & 0x0F];
    }
    return line;
}

void TFrameLog::Write(std::chrono::steady_clock::time_point at, const char* kind,
                      const std::vector<uint8_t>& bytes) {
    if (!file_) return;
    const std::string line = FormatLine(at - epoch_, kind, bytes);
    std::fprintf(file_, "%s\n", line.c_str());
    // Flushed per line, so the record is readable while the program runs.
    std::fflush(file_);
}

void TFrameLog::Close() {
    if (file_) std::fclose(file_);
    // Makes a second Close, such as the destructor's, harmless.
    file_ = nullptr;
}

}  // namespace sim
