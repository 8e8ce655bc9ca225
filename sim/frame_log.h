#pragma once
// The text record of what the simulator received: one line per frame or
// discarded run, "<seconds since start> <kind> <hex bytes>".

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

class TFrameLog {
  public:
    TFrameLog() = default;
    TFrameLog(const TFrameLog&) = delete;
    TFrameLog& operator=(const TFrameLog&) = delete;
    ~TFrameLog();

    // Throws std::runtime_error when the file cannot be created.
    void Open(const std::string& path, std::chrono::steady_clock::time_point epoch);
    bool IsOpen() const { return file_ != nullptr; }
    // kind: "RX" for a frame, "RX-DISCARDED" for bytes that made none.
    void Write(std::chrono::steady_clock::time_point at, const char* kind,
               const std::vector<uint8_t>& bytes);
    void Close();

    static std::string FormatLine(std::chrono::nanoseconds sinceStart, const char* kind,
                                  const std::vector<uint8_t>& bytes);

  private:
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point epoch_{};
};

}  // namespace sim
