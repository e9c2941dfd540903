#include "utils/helper/async_action_guard/async_action_guard.h"

#include "utils/helper/error/error_text.h"

#include <QDebug>

AsyncActionGuard::AsyncActionGuard() : m_busy(std::make_shared<bool>(false)) {}

QCoro::Task<void> AsyncActionGuard::runDetached(std::shared_ptr<bool> busy, std::function<QCoro::Task<void>()> action)
{
    // Nobody awaits a bound press, so its failure has no caller to go to.
    try {
        co_await runGuarded(std::move(busy), std::move(action));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("AsyncActionGuard.bindNullable: ") + ErrorText::of(std::current_exception());
    }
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
