/*
 * Verbose log lines clear the shared progress line before they print; each stored chunk hands it
 * new totals.
 */
#include "cli/cli_link_observer.h"

#include <cstdio>

#include "cli/progress_line.h"

void TCliLinkObserver::CommandLogAdd(const QString& line) {
    if (!verbose_) return;
    progress_.Clear();
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

void TCliLinkObserver::ChunkStored(uint32_t /*count*/, uint64_t done, uint32_t length) {
    progress_.Show(done, length);
}
