#include "camera/link_host.h"

#include <cassert>

namespace {
ILinkHost* currentHost = nullptr;
}

void SetLinkHost(ILinkHost* host) { currentHost = host; }

ILinkHost& LinkHost() {
    assert(currentHost != nullptr && "the main window registers itself at creation");
    return *currentHost;
}
