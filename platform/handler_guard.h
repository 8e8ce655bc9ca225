#pragma once
// Every event handler of the windows runs under RunHandler: whatever escapes
// the handler is shown in the standard error box instead of crossing the event
// loop, and the nesting depth is counted so that a close request made while a
// handler waits can be held back until the outermost handler has returned.

#include <cstdint>
#include <functional>

namespace platform {

void RunHandler(const std::function<void()>& handler);

// Number of handlers running now, nested ones included.
int HandlerDepth();

// Milliseconds (by the tick counter) spent so far in the handlers that ran at
// this nesting depth (1: outermost), the handlers nested in them included. A
// wait compares it before and after to tell the time that handlers run inside
// it took from its own idle time.
uint64_t HandlerBusyMs(int depth);

// Runs action once, as soon as no handler runs: at once when none runs now,
// else when the outermost handler returns. A later call replaces an earlier
// one that has not run yet.
void WhenHandlersReturned(std::function<void()> action);

}  // namespace platform
