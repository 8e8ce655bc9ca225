/*
 * Turns each stored chunk into text: 32, 64 and 100 give "32 64/100".
 */
#include "tests/support/recording_observer.h"

namespace testsupport {

void TRecordingObserver::ChunkStored(uint32_t count, uint64_t done, uint32_t length) {
    Chunks << QStringLiteral("%1 %2/%3").arg(count).arg(done).arg(length);
}

}  // namespace testsupport
