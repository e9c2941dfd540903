#include "infra/async_action_guard/async_action_guard.h"

#include "infra/crash/guarded_scope.h"

AsyncActionGuard::AsyncActionGuard() : m_busy(std::make_shared<bool>(false)) {}

void AsyncActionGuard::runDetached(std::shared_ptr<bool> busy, std::function<QCoro::Task<void>()> action)
{
    // Nobody awaits a bound press: its failure goes to the crash hooks as an
    // uncaught error of the guarded scope.
    GuardedScope::start(runGuarded(std::move(busy), std::move(action)));
}

namespace GlobalActionGuards {

AsyncActionGuard& folderPicker()
{
    static AsyncActionGuard guard;
    return guard;
}

AsyncActionGuard& filePicker()
{
    static AsyncActionGuard guard;
    return guard;
}

} // namespace GlobalActionGuards
