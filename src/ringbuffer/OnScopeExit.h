// Runs an action when the scope it guards is left, by return or by an
// exception (a host's logger may throw through the library's frames).
#ifndef BEXO_TAV_ON_SCOPE_EXIT_H
#define BEXO_TAV_ON_SCOPE_EXIT_H

#include <utility>

namespace Velmor::Capture::Internal {

template <typename Action>
class OnScopeExit {
public:
    explicit OnScopeExit(Action action) : _action(std::move(action)) {}
    ~OnScopeExit() { _action(); }

    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    Action _action;
};

}  // namespace Velmor::Capture::Internal

#endif  // BEXO_TAV_ON_SCOPE_EXIT_H
