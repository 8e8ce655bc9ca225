#pragma once
// The snapshot's progress on a terminal: one line, "20480 of 45552 bytes  44%",
// rewritten in place. Nothing at all when standard output is no terminal.

#include <cstdint>

class TProgressLine {
  public:
    explicit TProgressLine(bool enabled) : enabled_(enabled) {}

    // Whether standard output is a terminal.
    static bool OutputIsTerminal();

    void Show(uint64_t done, uint32_t length);
    // Erases the line, so that what is written next starts on a clean line.
    void Clear();

  private:
    bool enabled_;
    bool shown_ = false;
};
