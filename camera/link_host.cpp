/*
 * Keeps the current host as a bare pointer, not owned, which a later registration replaces.
 */
#include "camera/link_host.h"

#include <cassert>

namespace {
ILinkHost* CurrentHost = nullptr;
}

void SetLinkHost(ILinkHost* host) { CurrentHost = host; }

ILinkHost& LinkHost() {
    assert(CurrentHost != nullptr && "the main window registers itself at creation");
    return *CurrentHost;
}
