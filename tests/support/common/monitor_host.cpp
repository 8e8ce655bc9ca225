/*
 * Turns each observer call that the code under test must not make into an immediate abort, with
 * the method's name on stderr.
 */
#include "tests/support/common/monitor_host.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

// Aborting, unlike a recorded test failure, leaves the caller no way to carry on.
[[noreturn]] void Misused(const char* what) {
    std::fprintf(stderr, "TMonitorHost: unexpected use of %s\n", what);
    std::abort();
}

}  // namespace

void TMonitorHost::CommandLogAdd(const QString&) { Misused("CommandLogAdd"); }
void TMonitorHost::PortNotOpen() { Misused("PortNotOpen"); }
void TMonitorHost::CaptureLength(uint32_t) { Misused("CaptureLength"); }
void TMonitorHost::ChunkStored(uint32_t, uint64_t, uint32_t) { Misused("ChunkStored"); }
void TMonitorHost::CaptureEnded(const Vc0706::TCaptureResult&) { Misused("CaptureEnded"); }

}  // namespace testsupport
