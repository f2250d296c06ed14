#pragma once

#include <functional>
#include <utility>

namespace tovi {

class Dialogs;

// Runs a handler; an error that escapes it is shown in the standard error box and goes no
// further, so that no exception crosses the event loop.
void runGuarded(Dialogs &dialogs, const std::function<void()> &handler);

// A slot that runs f through runGuarded.
template <class F>
auto guarded(Dialogs &dialogs, F f)
{
    return [&dialogs, f = std::move(f)]() { runGuarded(dialogs, f); };
}

} // namespace tovi
