#pragma once
// Waiting in tests: the event loop runs until the condition holds or a
// generous time limit has passed (the suite must pass on a loaded machine).

#include <functional>

namespace testsupport {

constexpr int GenerousMs = 15000;

// Dispatches events until condition() is true; false when the limit passed.
bool WaitFor(const std::function<bool()>& condition, int limitMs = GenerousMs);

// Dispatches events for about ms milliseconds.
void Pump(int ms);

}  // namespace testsupport
