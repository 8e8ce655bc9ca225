#include "tests/support/common/monitor_host.h"

#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

[[noreturn]] void Misused(const char* what) {
    std::fprintf(stderr, "TMonitorHost: unexpected use of %s\n", what);
    std::abort();
}

}  // namespace

TQzCommDevice& TMonitorHost::Comm() { Misused("Comm"); }
void TMonitorHost::CommandLogAdd(const QString&) { Misused("CommandLogAdd"); }
void TMonitorHost::ResultSet(const QString&) { Misused("ResultSet"); }
void TMonitorHost::ResultAdd(const QString&) { Misused("ResultAdd"); }
void TMonitorHost::LoadPicture(const QString&) { Misused("LoadPicture"); }

}  // namespace testsupport
