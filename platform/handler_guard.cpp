#include "platform/handler_guard.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/app_services.h"
#include "platform/boxes.h"

namespace platform {

namespace {

int depth = 0;
std::function<void()> pendingAction;
// Index: nesting depth of the handler while it runs.
std::vector<uint64_t> busyMsAtDepth;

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
    if (!pendingAction) return;
    auto action = std::move(pendingAction);
    pendingAction = nullptr;
    // Not counted as a handler: the action may itself ask whether any runs.
    RunShowingErrors(action);
}

}  // namespace

void RunHandler(const std::function<void()>& handler) {
    ++depth;
    const int level = depth;
    if (busyMsAtDepth.size() <= static_cast<size_t>(level)) busyMsAtDepth.resize(level + 1, 0);
    const uint32_t started = GetTickCount();
    // The error box is shown while the depth still counts this handler, so a
    // close request made while it is up waits as well.
    RunShowingErrors(handler);
    busyMsAtDepth[level] += GetTickCount() - started;
    --depth;
    if (depth == 0) RunPendingAction();
}

int HandlerDepth() { return depth; }

uint64_t HandlerBusyMs(int level) {
    return level >= 0 && static_cast<size_t>(level) < busyMsAtDepth.size() ? busyMsAtDepth[level]
                                                                           : 0;
}

void WhenHandlersReturned(std::function<void()> action) {
    pendingAction = std::move(action);
    if (depth == 0) RunPendingAction();
}

}  // namespace platform
