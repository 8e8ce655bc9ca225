#pragma once
// The snapshot's progress on a terminal: one line, "20480 of 45552 bytes  44%",
// rewritten in place on its stream. Nothing at all when disabled.

#include <cstdint>
#include <cstdio>

class TProgressLine {
  public:
    TProgressLine(std::FILE* stream, bool enabled) : stream_(stream), enabled_(enabled) {}

    // Whether the stream is a terminal.
    static bool IsTerminal(std::FILE* stream);

    void Show(uint64_t done, uint32_t length);
    // Erases the line, so that what is written next starts on a clean line.
    void Clear();

  private:
    std::FILE* stream_;
    bool enabled_;
    bool shown_ = false;
};
