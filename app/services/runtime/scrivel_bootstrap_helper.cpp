// The editor core's start, once per process: every editor render box relies on it.
#include "services/runtime/scrivel_bootstrap_helper.h"

#include "kernels/text_store/editor_core_bridge.h"
#include "infra/async/shared_future.h"
#include "infra/crash/app_crash_report_helper.h"
#include "infra/crash/stack_trace_text.h"
#include "infra/error/error_text.h"

#include <QCoro/QCoroFuture>
#include <QDebug>

namespace {

// Shared by all calls in the process. pendingInit is the attempt that concurrent callers wait on
// together; lastError keeps the latest failure until an attempt succeeds or the state is reset.
struct BootstrapState {
    bool initialized = false;
    std::optional<SharedFuture<bool>> pendingInit;
    std::optional<QString> lastError;
    ScrivelBootstrapHelper::Hooks hooks;
};

ScrivelBootstrapHelper::Hooks defaultHooks()
{
    return {[] { return EditorCoreBridge::init(); },
            [](QString code, QString place, QString text, QString stack) {
                return AppCrashReportHelper::report(code, place, text, stack);
            }};
}

BootstrapState& state()
{
    static BootstrapState s{false, std::nullopt, std::nullopt, defaultHooks()};
    return s;
}

bool isAlreadyInitialized(const std::exception_ptr& error)
{
    // An exception_ptr does not reveal its type directly, so it is rethrown and sorted by the
    // handlers.
    try {
        std::rethrow_exception(error);
    } catch (const EditorCoreAlreadyInitializedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> initialize()
{
    BootstrapState& s = state();
    // Carries the failure out of the handler, because co_await is not allowed inside a catch block
    // and the report must be awaited.
    std::exception_ptr failure;
    try {
        QFuture<void> init = s.hooks.init();
        co_await init;
        init.waitForFinished(); // rethrows a failure the future carries
    } catch (...) {
        failure = std::current_exception();
    }
    // A core that was already running is as good as one started here, so that error is neither
    // logged nor reported.
    if (!failure || isAlreadyInitialized(failure)) {
        s.initialized = true;
        s.lastError.reset();
        co_return true;
    }
    const QString text = ErrorText::of(failure);
    // An exception keeps no stack of its own: the stack where the failure
    // arrived is the nearest there is.
    const QString stack = StackTraceText::current();
    // Stored before the report is awaited, so lastError() can give the text while the report is
    // still under way.
    s.lastError = text;
    qWarning().noquote() << QStringLiteral("ScrivelBootstrapHelper: EditorCoreBridge.init failed: %1\n%2").arg(text, stack);
    auto reporting = s.hooks.report(QString::fromLatin1(ScrivelBootstrapHelper::initFailureCode),
                                    QString::fromLatin1(ScrivelBootstrapHelper::initFailurePlace), text, stack);
    co_await reporting;
    co_return false;
}

} // namespace

QCoro::Task<bool> ScrivelBootstrapHelper::ensureInitialized()
{
    BootstrapState& s = state();
    if (s.initialized)
        co_return true;
    // Callers that arrive during an attempt join it instead of starting the core a second time.
    if (!s.pendingInit)
        s.pendingInit = startShared(initialize());
    // A copy, because pendingInit may be reset or replaced during the wait. If two callers share a
    // failed attempt and the first clears it and a retry begins, the comparison below keeps the
    // second from dropping the new attempt.
    const SharedFuture<bool> pending = *s.pendingInit;
    auto waiting = pending.wait();
    const std::optional<bool> ready = co_await waiting;
    // A failed attempt is forgotten so that the next call tries again.
    if (!ready.value_or(false) && s.pendingInit && *s.pendingInit == pending)
        s.pendingInit.reset();
    co_return ready.value_or(false);
}

bool ScrivelBootstrapHelper::isInitialized()
{
    return state().initialized;
}

std::optional<QString> ScrivelBootstrapHelper::lastError()
{
    return state().lastError;
}

void ScrivelBootstrapHelper::setHooks(Hooks hooks)
{
    // Takes effect with the next attempt; once the core is marked initialized, the new init hook
    // is not called.
    state().hooks = std::move(hooks);
}

void ScrivelBootstrapHelper::resetForTesting()
{
    // Assigns over the same static object, so references from state() stay valid, and puts the
    // default hooks back.
    state() = BootstrapState{false, std::nullopt, std::nullopt, defaultHooks()};
}
