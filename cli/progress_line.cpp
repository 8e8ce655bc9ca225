/*
 * Draws and erases a progress line; shown_ ties the two, so Clear writes nothing unless Show has
 * drawn since the last erasure.
 */
#include "cli/progress_line.h"

#include <unistd.h>

bool TProgressLine::IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

void TProgressLine::Show(uint64_t done, uint32_t length) {
    // A length of zero would make the percentage divide by zero.
    if (!enabled_ || length == 0) return;
    // Carriage return, the figures, then erase whatever a longer line left.
    std::fprintf(stream_, "\r%llu of %u bytes  %llu%%\033[K", static_cast<unsigned long long>(done),
                 length, static_cast<unsigned long long>(done * 100 / length));
    std::fflush(stream_);
    shown_ = true;
}

void TProgressLine::Clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
    shown_ = false;
}
