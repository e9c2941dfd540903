/*
 * Tests how ControllerConfig loads remote values, follows updates, refreshes on resume and opens
 * the maintenance view. An in-memory remote configuration keeps served, fetched and active values
 * apart, so a value reaches the model only after both a fetch and an activation. The fixture plays
 * the platform and the navigation: it stores the resume listeners and frame callbacks, and a test
 * fires them with resume() and drawFrame(). Updates are applied from the event loop, so a test
 * drains events after publishing before it looks at the model.
 */
#include "controller/config_controller/controller_config.h"

#include "orvane/platform/firebase/remote_config.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"
#include "infra/navigation_service/app_routes.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace orvane::platform::firebase;
using namespace std::chrono_literals;

namespace {

// Remote configuration in memory: `served` is what the backend would answer.
class FakeRemoteConfig final : public RemoteConfig {
public:
    QHash<QString, QString> served;
    QHash<QString, QString> defaults;
    std::optional<RemoteConfigSettings> settings;
    int fetches = 0;
    bool failFetch = false;
    bool failListen = false;

    QCoro::Task<void> setConfigSettings(RemoteConfigSettings s) override
    {
        settings = s;
        co_return;
    }
    QCoro::Task<void> setDefaults(QVariantMap values) override
    {
        // Replaces the whole set, so a default left out by a later call does not linger. Values
        // are kept as text: a bool false becomes "false" and 6 becomes "6".
        defaults.clear();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            defaults.insert(it.key(), it.value().toString());
        co_return;
    }
    QCoro::Task<void> fetch() override
    {
        // Counted before the failure check, so failed attempts count as well.
        ++fetches;
        // Throws before m_fetched is touched, so what an earlier fetch brought is still there
        // afterwards.
        if (failFetch)
            throw RemoteConfigError("fetch failed: unreachable");
        m_fetched = served;
        co_return;
    }
    QCoro::Task<bool> activate() override
    {
        // Compared before the copy; a second activation with nothing newly fetched returns false.
        const bool changed = m_active != m_fetched;
        m_active = m_fetched;
        co_return changed;
    }
    QCoro::Task<bool> fetchAndActivate() override
    {
        // When the fetch throws, the exception leaves at the await and the active values stay as
        // they were.
        auto fetchTask = fetch();
        co_await fetchTask;
        auto activateTask = activate();
        co_return co_await activateTask;
    }
    RemoteConfigValue getValue(const QString& key) const override
    {
        // An activated value wins over a default, and a key found in neither gives an empty
        // result. Values that are fetched but not yet active are not seen here.
        if (m_active.contains(key))
            return {m_active.value(key), RemoteConfigValueSource::remoteValue};
        if (defaults.contains(key))
            return {defaults.value(key), RemoteConfigValueSource::defaultValue};
        return {};
    }
    std::unique_ptr<RemoteConfigSubscription> onConfigUpdated(UpdateCallback onUpdate, ErrorCallback onError) override
    {
        if (failListen)
            throw RemoteConfigError("cannot listen");
        // The caller owns the subscription, and the fake keeps just a weak reference to its token.
        // Dropping the subscription therefore ends listening with no call back into the fake.
        struct Subscription : RemoteConfigSubscription {
            std::shared_ptr<int> token = std::make_shared<int>(0);
        };
        auto subscription = std::make_unique<Subscription>();
        m_alive = subscription->token;
        m_onUpdate = std::move(onUpdate);
        m_onError = std::move(onError);
        return subscription;
    }

    // The backend publishes new values: the update stream fetches them.
    void publish(const QHash<QString, QString>& values)
    {
        served = values;
        // Fetched but not activated: the listener has to call activate() before getValue() returns
        // the new values. The fetch counter is left alone.
        m_fetched = values;
        if (hasListener() && m_onUpdate)
            m_onUpdate(QSet<QString>(values.keyBegin(), values.keyEnd()));
    }
    void streamError(const QString& error)
    {
        // Errors go only to a live listener; after a cancel the stored callback is still there but
        // must not be run.
        if (hasListener() && m_onError)
            m_onError(error);
    }
    bool hasListener() const { return !m_alive.expired(); }

private:
    QHash<QString, QString> m_fetched;
    QHash<QString, QString> m_active;
    // Expired when there has been no subscription yet or the last one was destroyed. A new
    // subscription replaces the token, so the latest one is tracked.
    std::weak_ptr<int> m_alive;
    UpdateCallback m_onUpdate;
    ErrorCallback m_onError;
};

class ControllerConfigTest : public ::testing::Test {
protected:
    // The client, the resume listeners, the frames and the screens are the fixture's.
    class Neighbours final : public ConfigPlatform, public ConfigNavigation {
    public:
        // Holds a plain reference, so the fixture must outlive the controller that keeps this
        // object.
        explicit Neighbours(ControllerConfigTest& test) : m_test(test) {}

        std::shared_ptr<RemoteConfig> remoteConfig() override
        {
            // A test gets the case without a service by resetting client; the controller then
            // meets an exception, not a null pointer.
            if (!m_test.client)
                throw RemoteConfigError("no remote configuration service is registered");
            return m_test.client;
        }
        void addResumeListener(std::function<void()> listener) override
        {
            m_test.resumeListeners.push_back(std::move(listener));
        }
        void afterNextFrame(std::function<void()> callback) override
        {
            // Kept until a test calls drawFrame(), which makes the time between request and frame
            // visible.
            m_test.frameCallbacks.push_back(std::move(callback));
        }
        QString currentRoute() override { return m_test.topRoute; }
        QObject* navigatorContext() override { return m_test.hasNavigator ? &m_test.navigator : nullptr; }
        void goToMaintenanceView(QObject* context) override
        {
            EXPECT_EQ(context, &m_test.navigator);
            ++m_test.maintenanceNavigations;
            // The new view is now on top, so a later check of the current route finds it there.
            m_test.topRoute = AppRoutes::maintenanceView;
        }

    private:
        ControllerConfigTest& m_test;
    };

    ControllerConfigTest()
    {
        // One object fills both roles, so it is passed twice.
        auto neighbours = std::make_shared<Neighbours>(*this);
        controller = std::make_unique<ControllerConfig>(ControllerConfig::Neighbours{neighbours, neighbours});
        QObject::connect(controller.get(), &ControllerConfig::changed, [this] { ++notifications; });
    }

    void drawFrame()
    {
        // The list is emptied before the callbacks run, so one that asks for another frame waits
        // for the next drawFrame() and does not change the vector being walked.
        auto callbacks = std::exchange(frameCallbacks, {});
        for (auto& callback : callbacks)
            callback();
    }
    void resume()
    {
        for (auto& listener : resumeListeners)
            listener();
        // The listeners only start the refresh; its result is there once the events are drained.
        drainEvents();
    }

    FakeClock clock;
    FakeClockScope clockScope{clock};
    std::shared_ptr<FakeRemoteConfig> client = std::make_shared<FakeRemoteConfig>();
    std::vector<std::function<void()>> resumeListeners;
    std::vector<std::function<void()>> frameCallbacks;
    QString topRoute = QStringLiteral("/DashboardView");
    QObject navigator;
    bool hasNavigator = true;
    int maintenanceNavigations = 0;
    int notifications = 0;
    // Declared last and so destroyed first, while the client, the navigator and the counters it
    // reaches through the neighbours still exist.
    std::unique_ptr<ControllerConfig> controller;
};

} // namespace

TEST_F(ControllerConfigTest, InitConfigRegistersDefaultsFetchesEveryTimeAndPrintsTheModel)
{
    client->served = {{"billingMarginPercent", "40"}, {"appVersionMacOS", "2.1.0"}};
    MessageCapture console;
    runTask(controller->initConfig());

    ASSERT_TRUE(client->settings);
    EXPECT_EQ(client->settings->fetchTimeout, 60s);
    // A zero interval means that no cached result is accepted, so each load really fetches.
    EXPECT_EQ(client->settings->minimumFetchInterval.count(), 0);
    EXPECT_EQ(client->defaults.value("isMaintenance"), "false");
    EXPECT_EQ(client->defaults.value("billingSecurityPercent"), "6");
    EXPECT_EQ(client->defaults.value("appVersionWeb"), "1.0.0");
    EXPECT_EQ(client->defaults.value("appDownloadSha256MacOS"), "");
    EXPECT_EQ(client->defaults.value("appDownloadSizeMacOS"), "0");
    // Has to change together with the set of configuration keys when one is added or removed.
    EXPECT_EQ(client->defaults.size(), 14);

    EXPECT_EQ(controller->remoteConfig().billingMarginPercent, 40);
    EXPECT_EQ(controller->remoteConfig().appVersionMacOS, "2.1.0");
    EXPECT_EQ(console.startingWith("{\"billingMarginPercent\":40,").size(), 1);
    EXPECT_TRUE(client->hasListener());
    EXPECT_GE(notifications, 1);
    EXPECT_EQ(maintenanceNavigations, 0);
    // Maintenance is off in the served values, so no frame callback is even requested.
    EXPECT_TRUE(frameCallbacks.empty());
}

TEST_F(ControllerConfigTest, FailuresLeaveTheDefaultsAndArePrinted)
{
    client->served = {{"billingMarginPercent", "40"}};
    runTask(controller->initConfig());
    ASSERT_EQ(controller->remoteConfig().billingMarginPercent, 40);

    // A later load that cannot fetch starts over from the defaults.
    client->failFetch = true;
    MessageCapture console;
    runTask(controller->initConfig());
    // The 40 loaded before is gone and the model is back at its defaults, 35 for this value.
    EXPECT_EQ(controller->remoteConfig(), RemoteConfigModel());
    EXPECT_EQ(console.startingWith("ControllerConfig.initConfig: fetch failed: unreachable").size(), 1);
    const QStringList fallback = console.startingWith("ControllerConfig: using local defaults ({\"billingMarginPercent\":35,");
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_TRUE(fallback.first().contains("rebuild"));
    EXPECT_TRUE(client->hasListener()); // still listening for updates
}

TEST_F(ControllerConfigTest, WithoutAClientTheDefaultsStay)
{
    // Every request for the service now throws, so both the load and the start of the update
    // stream fail, and each prints its own line.
    client.reset();
    MessageCapture console;
    runTask(controller->initConfig());
    EXPECT_EQ(controller->remoteConfig(), RemoteConfigModel());
    EXPECT_EQ(console.startingWith("ControllerConfig.initConfig: no remote configuration service").size(), 1);
    EXPECT_EQ(console.startingWith("ControllerConfig: using local defaults (").size(), 1);
    EXPECT_EQ(console.startingWith("ControllerConfig._initStreamConfig: ").size(), 1);
    EXPECT_EQ(notifications, 1);

    // Coming back to the foreground without a client refreshes nothing.
    ASSERT_EQ(resumeListeners.size(), 1u);
    console.clear();
    resume();
    EXPECT_TRUE(console.messages().isEmpty());
}

TEST_F(ControllerConfigTest, UpdatesAreActivatedAppliedAndStreamErrorsPrinted)
{
    runTask(controller->initConfig());
    MessageCapture console;
    client->publish({{"marketplaceCommissionPercent", "12"}});
    drainEvents();
    EXPECT_EQ(controller->remoteConfig().marketplaceCommissionPercent, 12);
    // The whole model is printed after an update; the margin was not in the published values, so
    // it shows its default of 35.
    EXPECT_EQ(console.startingWith("{\"billingMarginPercent\":35,").size(), 1);

    client->streamError("file is not a JSON object");
    EXPECT_EQ(console.startingWith("ControllerConfig.onConfigUpdated: file is not a JSON object").size(), 1);

    controller->cancelStreamConfig();
    EXPECT_FALSE(client->hasListener());
    // The fake holds this value as fetched, but with the subscription gone nothing activates it
    // and 12 stays.
    client->publish({{"marketplaceCommissionPercent", "20"}});
    drainEvents();
    EXPECT_EQ(controller->remoteConfig().marketplaceCommissionPercent, 12);
}

TEST_F(ControllerConfigTest, MaintenanceNavigatesOnceWhenSwitchedOn)
{
    // Maintenance is already on in the first load, which counts as being switched on.
    client->served = {{"isMaintenance", "true"}};
    runTask(controller->initConfig());
    EXPECT_EQ(maintenanceNavigations, 0); // waits for the frame
    ASSERT_EQ(frameCallbacks.size(), 1u);
    drawFrame();
    EXPECT_EQ(maintenanceNavigations, 1);

    // Still on (another value changed): no second navigation.
    client->publish({{"isMaintenance", "true"}, {"billingMarginPercent", "50"}});
    drainEvents();
    EXPECT_TRUE(frameCallbacks.empty());

    // Off, then on again twice before a frame is drawn: one navigation at most,
    // and none while the maintenance view is on top.
    client->publish({{"isMaintenance", "false"}});
    drainEvents();
    // The text "1" switches maintenance on just as "true" does.
    client->publish({{"isMaintenance", "1"}});
    drainEvents();
    controller->apply(RemoteConfigModel()); // off
    client->publish({{"isMaintenance", "1"}});
    drainEvents();
    // Switched on twice, yet one callback is waiting: the second switch finds a frame already
    // requested and does not ask for another.
    EXPECT_EQ(frameCallbacks.size(), 1u);
    drawFrame();
    // The callback ran but found the maintenance view from the first navigation still on top, so
    // the count stays at 1.
    EXPECT_EQ(maintenanceNavigations, 1);

    // On again with another screen on top navigates again.
    topRoute = QStringLiteral("/DashboardView");
    // It has to go off first, because a value that stays on does not count as a switch.
    client->publish({{"isMaintenance", "false"}});
    drainEvents();
    client->publish({{"isMaintenance", "true"}});
    drainEvents();
    drawFrame();
    EXPECT_EQ(maintenanceNavigations, 2);
}

TEST_F(ControllerConfigTest, MaintenanceNavigationNeedsTheNavigatorAndStillMaintenance)
{
    hasNavigator = false;
    client->served = {{"isMaintenance", "true"}};
    runTask(controller->initConfig());
    // The callback is used up here without navigating, as there is no navigator to go from.
    drawFrame();
    EXPECT_EQ(maintenanceNavigations, 0);

    hasNavigator = true;
    client->publish({{"isMaintenance", "false"}});
    drainEvents();
    client->publish({{"isMaintenance", "true"}});
    drainEvents();
    client->publish({{"isMaintenance", "false"}}); // off again before the frame
    drainEvents();
    drawFrame();
    // The callback looks at the setting again when the frame comes, not at what it was when
    // requested.
    EXPECT_EQ(maintenanceNavigations, 0);
}

TEST_F(ControllerConfigTest, ResumeRefreshesAtMostEvery30Seconds)
{
    runTask(controller->initConfig());
    runTask(controller->initConfig());
    ASSERT_EQ(resumeListeners.size(), 1u); // registered once
    // Taken as the base, since the two loads above fetch as well.
    const int afterInit = client->fetches;

    client->served = {{"billingMarginPercent", "41"}};
    // The clock has not moved since the loads, yet this fetches: the 30 seconds are counted
    // between refreshes on resume, not from a load.
    resume();
    EXPECT_EQ(client->fetches, afterInit + 1);
    EXPECT_EQ(controller->remoteConfig().billingMarginPercent, 41);

    clock.advance(10s);
    resume();
    EXPECT_EQ(client->fetches, afterInit + 1);
    // 10 + 20 = 30 s, so reaching the limit exactly is enough to refresh again.
    clock.advance(20s); // 30 s after the last refresh
    resume();
    EXPECT_EQ(client->fetches, afterInit + 2);

    MessageCapture console;
    client->failFetch = true;
    // Needed so that the refresh is tried at all; sooner it would be skipped and nothing printed.
    clock.advance(30s);
    resume();
    EXPECT_EQ(console.startingWith("ControllerConfig._refreshRemoteConfigFromNetwork: fetch failed").size(), 1);
    // Unlike a failed initConfig(), which falls back to the defaults, a failed refresh leaves the
    // model alone.
    EXPECT_EQ(controller->remoteConfig().billingMarginPercent, 41); // the last good model stays
}
