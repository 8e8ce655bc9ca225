#pragma once
// A reset that waits for the module to be ready again: the acknowledgement,
// then the port at the rate the module comes back at, then its boot text up
// to "Init end", rather than a fixed pause.

#include <cstdint>

#include "cli/boot_text.h"

namespace Vc0706 {
class TCameraLink;
}

// Real modules take up to about 2 s from the reset to "Init end".
constexpr uint32_t BootTextWaitMs = 4000;

enum class TRestartEnd {
    Ready,       // the boot text ended with "Init end"
    Unended,     // acknowledged, but no "Init end" came in time
    NotReset,    // the reset got no acknowledgement
    PortFailed,  // the port could not be opened at the boot rate
};

// bootRate: the rate the module restarts at (its stored rate); the port is
// switched to it after the acknowledgement. Nothing heard is left behind; what
// was found of the boot text goes to heard when given.
TRestartEnd RestartModule(Vc0706::TCameraLink& link, int bootRate, uint32_t waitMs = BootTextWaitMs,
                          TBootText* heard = nullptr);
