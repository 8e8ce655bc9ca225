#include "platform/handler_guard.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/app_services.h"
#include "platform/boxes.h"

namespace platform {

namespace {

// Per thread: handlers nest on the thread that dispatches them, and a camera
// link's waits on another thread ask about that thread's handlers only.
thread_local int Depth = 0;
thread_local std::function<void()> PendingAction;
// Index: nesting depth of the handler while it runs.
thread_local std::vector<uint64_t> BusyMsAtDepth;

// Runs the function; whatever escapes it is shown in the error box.
void RunShowingErrors(const std::function<void()>& function) {
    try {
        function();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
}

void RunPendingAction() {
    if (!PendingAction) return;
    auto action = std::move(PendingAction);
    PendingAction = nullptr;
    // Not counted as a handler: the action may itself ask whether any runs.
    RunShowingErrors(action);
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
    ++Depth;
    const int level = Depth;
    if (BusyMsAtDepth.size() <= static_cast<size_t>(level)) BusyMsAtDepth.resize(level + 1, 0);
    const uint32_t started = GetTickCount();
    // The error box is shown while the depth still counts this handler, so a
    // close request made while it is up waits as well.
    RunShowingErrors(handler);
    BusyMsAtDepth[level] += GetTickCount() - started;
    --Depth;
    if (Depth == 0) RunPendingAction();
}

int HandlerDepth() { return Depth; }

uint64_t HandlerBusyMs(int level) {
    return level >= 0 && static_cast<size_t>(level) < BusyMsAtDepth.size() ? BusyMsAtDepth[level]
                                                                           : 0;
}

void WhenHandlersReturned(std::function<void()> action) {
    PendingAction = std::move(action);
    if (Depth == 0) RunPendingAction();
}

}  // namespace platform
