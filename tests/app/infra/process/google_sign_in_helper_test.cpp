#include "services/account/google_sign_in_helper.h"

#include "orvane/platform/plugin_registry.h"
#include "infra/settings/app_settings.h"

#include "support/coro_test.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using orvane::platform::GoogleSignInAccount;
using orvane::platform::GoogleSignInErrorCode;
using orvane::platform::GoogleSignInException;
using orvane::platform::GoogleSignInPlatform;
using orvane::platform::PluginRegistry;

class CountingPlugin final : public GoogleSignInPlatform {
public:
    PendingResult<bool> initialization;
    QStringList calls;
    QCoro::Task<void> initialize(QString clientId, QString serverClientId) override
    {
        calls << "initialize " + clientId + " " + serverClientId;
        QCoro::Task<bool> waiting = initialization.get();
        // Suspends until the test settles `initialization`. A failure set there is thrown here and
        // so leaves through the task of initialize.
        co_await waiting;
    }
    QCoro::Task<GoogleSignInAccount> authenticate(QObject*) override
    {
        calls << "authenticate";
        GoogleSignInAccount account;
        account.idToken = "t";
        co_return account;
    }
    QCoro::Task<void> signOut() override
    {
        calls << "sign out";
        throw std::runtime_error("plug-in down");
        // Never reached, but it makes this function a coroutine: the throw above is then kept in
        // the returned task and comes out when that is awaited, not at the call.
        co_return;
    }
};

class GoogleSignInHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        helper.reset();
        // The two ids differ, so the recorded "initialize client server" also proves their order.
        AppSettings::instance().set(SettingKey::googleOAuthClientId, "client");
        AppSettings::instance().set(SettingKey::googleServerClientId, "server");
    }
    void TearDown() override
    {
        // A plug-in left registered would be found by later tests in the same process.
        PluginRegistry::instance().unregisterService<GoogleSignInPlatform>();
        AppSettings::instance().set(SettingKey::googleOAuthClientId, QString());
        AppSettings::instance().set(SettingKey::googleServerClientId, QString());
        helper.reset();
    }
    GoogleSignInHelper helper;
};

TEST_F(GoogleSignInHelperTest, EveryCallerWaitsForTheOneInitialisation)
{
    auto plugin = std::make_shared<CountingPlugin>();
    PluginRegistry::instance().registerService<GoogleSignInPlatform>(plugin);
    int finished = 0;
    const auto wait = [&]() -> QCoro::Task<void> {
        QCoro::Task<void> initializing = helper.ensureInitialized();
        co_await initializing;
        ++finished;
    };
    // Tasks start at once, so both callers are already suspended inside ensureInitialized when
    // `finished` is checked, the second having joined the initialisation begun by the first.
    QCoro::Task<void> first = wait();
    QCoro::Task<void> second = wait();
    EXPECT_EQ(finished, 0);
    plugin->initialization.complete(true);
    // Completing the result resumes both callers before complete returns, so no event loop has to
    // run in between.
    EXPECT_EQ(finished, 2);
    runTask(helper.ensureInitialized());
    EXPECT_EQ(runTask(helper.authenticate(nullptr)).idToken, "t");
    runTask(helper.signOutSilently()); // the plug-in's failure is swallowed
    // Three callers asked for initialisation, two during it and one after, yet it is listed once.
    EXPECT_EQ(plugin->calls, (QStringList{"initialize client server", "authenticate", "sign out"}));
}

TEST_F(GoogleSignInHelperTest, AFailedInitialisationReachesEveryCallerAndWithoutAPluginNothingIsChosen)
{
    auto plugin = std::make_shared<CountingPlugin>();
    PluginRegistry::instance().registerService<GoogleSignInPlatform>(plugin);
    // Failed before anyone asks, so the first caller meets the error without waiting.
    plugin->initialization.fail(std::runtime_error("no client id"));
    EXPECT_THROW(runTask(helper.ensureInitialized()), std::runtime_error);
    EXPECT_THROW(runTask(helper.ensureInitialized()), std::runtime_error);
    // The second caller got the kept failure; the plug-in was not asked again.
    EXPECT_EQ(plugin->calls.size(), 1);

    // Forgets the kept failure, which the next ensureInitialized would otherwise throw again.
    helper.reset();
    PluginRegistry::instance().unregisterService<GoogleSignInPlatform>();
    runTask(helper.ensureInitialized()); // nothing to prepare
    try {
        runTask(helper.authenticate(nullptr));
        FAIL() << "no plug-in";
    } catch (const GoogleSignInException& error) {
        // Without a plug-in, preparing succeeds quietly, and only the actual sign-in reports it,
        // with a code the caller can tell apart.
        EXPECT_EQ(error.code(), GoogleSignInErrorCode::unavailable);
    }
}

} // namespace
