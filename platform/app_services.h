#pragma once
// The few application services the program relies on: dispatching pending
// messages and the millisecond tick counter. Qt Core only; the boxes are in
// platform/boxes.h.

#include <cstdint>
#include <functional>

namespace platform {

// Dispatches every pending event of the calling thread (the GUI thread, or
// the thread a camera link works on) and returns; never blocks.
void ProcessMessages();

// Sleeps until an event of the calling thread arrives or maxMs have passed,
// then dispatches the pending events. The building block of waits that must
// not spin.
void WaitForMessages(uint32_t maxMs);

// Milliseconds since some fixed moment, unsigned 32-bit, wrapping to 0.
uint32_t GetTickCount();
// Milliseconds from start, a GetTickCount() value, to now, across the wrap.
uint32_t MsSince(uint32_t start);
// Tests replace the tick source (e.g. to cross the wrap); nullptr restores it.
void SetTickSource(std::function<uint32_t()> source);

// Ends the application's message loop, whatever windows are still shown.
// Does nothing while no message loop runs (tests drive windows without one,
// and a request to quit then must not linger for the next loop).
void QuitApplication();

}  // namespace platform
