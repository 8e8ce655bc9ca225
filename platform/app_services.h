#pragma once
// The few application services the program relies on: dispatching pending
// messages, the millisecond tick counter, message boxes and the error box.

#include <QString>
#include <cstdint>
#include <exception>
#include <functional>

namespace platform {

// Dispatches every pending event of the GUI thread and returns; never blocks.
void ProcessMessages();

// Sleeps until an event arrives or maxMs have passed, then dispatches the
// pending events. The building block of waits that must not spin.
void WaitForMessages(uint32_t maxMs);

// Milliseconds since some fixed moment, unsigned 32-bit, wrapping to 0.
uint32_t GetTickCount();
// Tests replace the tick source (e.g. to cross the wrap); nullptr restores it.
void SetTickSource(std::function<uint32_t()> source);

// Ends the application's message loop, whatever windows are still shown.
// Does nothing while no message loop runs (tests drive windows without one,
// and a request to quit then must not linger for the next loop).
void QuitApplication();

// The run is ending: the dialogs open now are cancelled, and no box is shown
// any more.
void StopShowingBoxes();

// Plain modal box with an OK button.
void ShowMessage(const QString& text);
// How many ShowMessage boxes have been asked for so far.
uint64_t MessagesShown();
void MessageBox(const QString& text, const QString& caption);

// The application's standard error box for an exception that escaped a handler.
void ShowException(const std::exception& error);
void ShowUnknownException();

}  // namespace platform
