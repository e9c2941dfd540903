// The Google sign-in plug-in, as the account controller uses it.
#include "services/account/google_sign_in_helper.h"

#include "orvane/platform/plugin_registry.h"
#include "infra/crash/guarded_scope.h"
#include "infra/settings/app_settings.h"

#include <QtGlobal>

#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;
using orvane::platform::GoogleSignInPlatform;

namespace {

std::shared_ptr<GoogleSignInPlatform> plugin()
{
    return orvane::platform::PluginRegistry::instance().service<GoogleSignInPlatform>();
}

} // namespace

// The one initialisation of the plug-in, awaited by every caller.
struct GoogleSignInHelper::Initialization {
    bool finished = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(std::exception_ptr failure)
    {
        finished = true;
        error = std::move(failure);
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {}))
            waiter.resume();
    }

    struct Awaiter {
        Initialization* state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
        }
    };
};

GoogleSignInHelper::GoogleSignInHelper() = default;
GoogleSignInHelper::~GoogleSignInHelper() = default;

bool GoogleSignInHelper::isNativePluginAvailable()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

void GoogleSignInHelper::reset()
{
    m_initialization.reset();
}

namespace {

QCoro::Task<void> runInitialization(std::shared_ptr<GoogleSignInPlatform> platform,
                                    std::shared_ptr<GoogleSignInHelper::Initialization> state)
{
    std::exception_ptr failure;
    try {
        // Without a plug-in there is nothing to prepare (the cloud mode on this
        // machine); choosing an account then fails as unavailable.
        if (!platform) {
            state->finish(nullptr);
            co_return;
        }
        const AppSettings& settings = AppSettings::instance();
        const QString clientId = settings.value(QString::fromLatin1(SettingKey::googleOAuthClientId));
        const QString serverClientId = settings.value(QString::fromLatin1(SettingKey::googleServerClientId));
        QCoro::Task<void> initializing = platform->initialize(clientId, serverClientId);
        co_await initializing;
    } catch (...) {
        failure = std::current_exception();
    }
    state->finish(failure);
}

} // namespace

QCoro::Task<void> GoogleSignInHelper::ensureInitialized()
{
    if (!isNativePluginAvailable())
        co_return;
    if (!m_initialization) {
        m_initialization = std::make_shared<Initialization>();
        GuardedScope::start(runInitialization(plugin(), m_initialization));
    }
    std::shared_ptr<Initialization> state = m_initialization; // stays alive while we wait
    Initialization::Awaiter waiting{state.get()};
    co_await waiting;
}

QCoro::Task<orvane::platform::GoogleSignInAccount> GoogleSignInHelper::authenticate(QObject* context)
{
    QCoro::Task<void> initializing = ensureInitialized();
    co_await initializing;
    const std::shared_ptr<GoogleSignInPlatform> platform = plugin();
    if (!platform)
        throw GoogleSignInException(GoogleSignInErrorCode::unavailable,
                                    QStringLiteral("no Google sign-in plug-in is registered"));
    QCoro::Task<orvane::platform::GoogleSignInAccount> choosing = platform->authenticate(context);
    co_return co_await choosing;
}

QCoro::Task<void> GoogleSignInHelper::signOutSilently()
{
    if (!isNativePluginAvailable())
        co_return;
    try {
        QCoro::Task<void> initializing = ensureInitialized();
        co_await initializing;
        if (const std::shared_ptr<GoogleSignInPlatform> platform = plugin()) {
            QCoro::Task<void> signingOut = platform->signOut();
            co_await signingOut;
        }
    } catch (...) {
        // Swallowed: signing the plug-in out is best effort.
    }
}
