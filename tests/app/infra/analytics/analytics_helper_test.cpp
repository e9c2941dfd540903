/*
 * Checks the analytics helpers from the clean-up of names and parameters up to the ready-made
 * product events. The clean-up tests call Ga4AnalyticsHelper directly and need no service. The
 * others put a recording fake into the plugin registry, where AnalyticsHelper looks for it, and
 * then read back what arrived. The fake can also be told to throw, which shows that a failing
 * service costs a printed line and nothing more.
 */
#include "infra/analytics/analytics_helper.h"
#include "infra/analytics/ga4_analytics_helper.h"
#include "infra/analytics/product_analytics_helper.h"

#include "orvane/platform/firebase/analytics.h"
#include "orvane/platform/plugin_registry.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/message_capture.h"

#include <gtest/gtest.h>

using namespace orvane::platform::firebase;

namespace {

// The parameters stay optional, as in the service's interface, so an event sent without any can be
// told from one sent with an empty map.
struct LoggedEvent {
    QString name;
    std::optional<QVariantMap> parameters;
};

class FakeAnalytics final : public Analytics {
public:
    std::vector<LoggedEvent> events;
    QStringList screens;
    std::optional<bool> enabled;
    QVariantMap defaults;
    // Holds optionals because clearing the user id is a call of its own: nullopt is recorded as an
    // entry, not skipped.
    std::vector<std::optional<QString>> userIds;
    // Affects events, screen views and user ids. The two set-up calls ignore it, so a failing
    // initialisation has to be provoked by removing the service.
    bool fail = false;

    QCoro::Task<void> setAnalyticsCollectionEnabled(bool on) override
    {
        enabled = on;
        co_return;
    }
    QCoro::Task<void> setDefaultEventParameters(QVariantMap parameters) override
    {
        defaults = parameters;
        co_return;
    }
    QCoro::Task<void> logEvent(QString name, std::optional<QVariantMap> parameters) override
    {
        // Thrown before anything is recorded, so a failed event leaves no trace in `events`.
        // Inside a coroutine the exception reaches the caller when the task is awaited.
        if (fail)
            throw AnalyticsError("quota exceeded");
        events.push_back({name, parameters});
        co_return;
    }
    QCoro::Task<void> logScreenView(QString screenName) override
    {
        if (fail)
            throw AnalyticsError("quota exceeded");
        screens << screenName;
        co_return;
    }
    QCoro::Task<void> setUserId(std::optional<QString> id) override
    {
        if (fail)
            throw AnalyticsError("quota exceeded");
        userIds.push_back(id);
        co_return;
    }
};

class AnalyticsTest : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so each test registers its own fake and
    // TearDown takes it out again; otherwise a later test could log into this one.
    void SetUp() override { orvane::platform::PluginRegistry::instance().registerService<Analytics>(analytics); }
    void TearDown() override { orvane::platform::PluginRegistry::instance().unregisterService<Analytics>(); }

    std::shared_ptr<FakeAnalytics> analytics = std::make_shared<FakeAnalytics>();
};

} // namespace

TEST(Ga4AnalyticsHelper, SanitizeEventName)
{
    // Letters are lower-cased, each run of other characters becomes one underscore, and
    // underscores at the ends go. In "Größe" the two non-ASCII letters form one run, giving
    // "gr_e". A name starting with a digit gets "e_" in front. An empty result means no usable
    // name is left.
    const std::pair<QString, QString> cases[] = {
        {"Project Created!", "project_created"},
        {"2fa-enabled", "e_2fa_enabled"},
        {"___", ""},
        {"  ", ""},
        {"_leading", "leading"},
        {"a--b  c", "a_b_c"},
        {"Größe", "gr_e"},
        {QString(50, 'x'), QString(40, 'x')},
        {"9" + QString(45, 'a'), "e_9" + QString(37, 'a')}, // the prefix counts towards the 40
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Ga4AnalyticsHelper::sanitizeEventName(name), expected) << name.toStdString();
}

TEST(Ga4AnalyticsHelper, SanitizeEventParams)
{
    // Two texts of 60 characters exceed the limit of 100 once they are written as one JSON text,
    // so the cut is exercised on lists too.
    const QVariantList longList{QString(60, 'a'), QString(60, 'b')};
    const QVariantMap sanitized = Ga4AnalyticsHelper::sanitizeEventParams({
        {"Attachment Count", 3},
        {"note", QVariant()},
        {"!!!", "dropped: no key left"},
        {"text", QString(150, 't')},
        {"ratio", 0.25},
        {"flag", false},
        {"files", longList},
        {"when", QDate(2026, 1, 2)},
    });
    // A QVariantMap returns its keys sorted, so this order says nothing about the input. "note" is
    // missing because its value is null, "!!!" because no key is left of it.
    EXPECT_EQ(sanitized.keys(), (QStringList{"attachment_count", "files", "flag", "ratio", "text", "when"}));
    EXPECT_EQ(sanitized.value("attachment_count"), 3);
    EXPECT_EQ(sanitized.value("text").toString(), QString(100, 't'));
    EXPECT_EQ(sanitized.value("ratio"), 0.25);
    // A false flag must be neither dropped as empty nor turned into text.
    EXPECT_EQ(sanitized.value("flag").typeId(), QMetaType::Bool);
    const QString files = sanitized.value("files").toString();
    EXPECT_EQ(files.size(), 100);
    EXPECT_TRUE(files.startsWith("[\"aaaa"));
    // A type without special treatment, such as a date, arrives as text.
    EXPECT_EQ(sanitized.value("when").toString(), "2026-01-02");
}

TEST_F(AnalyticsTest, EventsCarryThePlatformActuallyRunning)
{
    runTask(AnalyticsHelper::logEvent("Project Created!", {{"Type Id", "flutter"}, {"platform", "macos"}}));
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "project_created");
    // The caller claimed "macos", but the platform parameter is overwritten with the running one.
    // Other keys are kept under their cleaned names, "Type Id" as "type_id".
    const QVariantMap expected{{"type_id", "flutter"}, {"platform", AnalyticsHelper::platformName()}};
    EXPECT_EQ(analytics->events[0].parameters, std::optional<QVariantMap>(expected));
#if defined(Q_OS_LINUX)
    EXPECT_EQ(AnalyticsHelper::platformName(), "linux");
#endif

    runTask(AnalyticsHelper::logEvent("___", {{"a", 1}})); // no name left: nothing logged
    EXPECT_EQ(analytics->events.size(), 1u);
}

TEST_F(AnalyticsTest, InitEnablesRegistersThePlatformAndLogsAppStart)
{
    runTask(AnalyticsHelper::initGoogleAnalytics());
    EXPECT_EQ(analytics->enabled, std::optional<bool>(true));
    EXPECT_EQ(analytics->defaults, (QVariantMap{{"platform", AnalyticsHelper::platformName()}}));
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].name, "app_start");
}

TEST_F(AnalyticsTest, ScreenViewsAndUserIds)
{
    // Screen names are only trimmed; slash and capitals stay, unlike in event names. A blank name
    // is not sent.
    runTask(AnalyticsHelper::sendAnalyticsScreen("  /DashboardView "));
    runTask(AnalyticsHelper::sendAnalyticsScreen("   "));
    EXPECT_EQ(analytics->screens, QStringList{"/DashboardView"});

    runTask(AnalyticsHelper::setUserId(QStringLiteral("u1")));
    runTask(AnalyticsHelper::setUserId(std::nullopt));
    EXPECT_EQ(analytics->userIds, (std::vector<std::optional<QString>>{QStringLiteral("u1"), std::nullopt}));
}

TEST_F(AnalyticsTest, FailuresArePrintedAndSwallowed)
{
    MessageCapture console;
    analytics->fail = true;
    runTask(AnalyticsHelper::logEvent("Sign Up"));
    runTask(AnalyticsHelper::sendAnalyticsScreen("/BillingView"));
    runTask(AnalyticsHelper::setUserId(QStringLiteral("u1")));
    // The message quotes the name as the caller gave it, "Sign Up" and not "sign_up". That the
    // three tasks above ended normally shows the exception was caught in the helper.
    EXPECT_EQ(console.startingWith("AnalyticsHelper.logEvent(\"Sign Up\"): quota exceeded").size(), 1);
    EXPECT_EQ(console.startingWith("AnalyticsHelper.sendAnalyticsScreen(\"/BillingView\"): quota exceeded").size(), 1);
    EXPECT_EQ(console.startingWith("AnalyticsHelper.setUserId: quota exceeded").size(), 1);

    // TearDown will unregister once more after this, so removing a service that is already gone
    // has to be tolerated.
    orvane::platform::PluginRegistry::instance().unregisterService<Analytics>();
    runTask(AnalyticsHelper::initGoogleAnalytics());
    EXPECT_EQ(console.startingWith("AnalyticsHelper.initGoogleAnalytics: no analytics service").size(), 1);
}

TEST_F(AnalyticsTest, ProductEventsClipTextsAndClampCounts)
{
    // With true, the login is logged as "sign_up".
    ProductAnalyticsHelper::login(true);
    // The model text is trimmed first and then cut from 120 to 100 characters, and the count of -4
    // becomes 0. A negative duration below is raised to 0 in the same way.
    ProductAnalyticsHelper::aiPromptSent("  " + QString(120, 'm') + " ", true, -4);
    ProductAnalyticsHelper::aiRunFinished(false, -1, "aborted");
    ProductAnalyticsHelper::billingViewed();
    // The product calls hand back nothing to wait for, so pending work has to run before the
    // events are counted.
    drainEvents();
    ASSERT_EQ(analytics->events.size(), 4u);
    const QString platform = AnalyticsHelper::platformName();
    EXPECT_EQ(analytics->events[0].name, "sign_up");
    EXPECT_EQ(analytics->events[0].parameters, std::optional<QVariantMap>({{"method", "google"}, {"platform", platform}}));
    EXPECT_EQ(analytics->events[1].name, "ai_prompt_sent");
    EXPECT_EQ(analytics->events[1].parameters->value("model_mode").toString(), QString(100, 'm'));
    EXPECT_EQ(analytics->events[1].parameters->value("attachment_count").toLongLong(), 0);
    EXPECT_EQ(analytics->events[1].parameters->value("from_queue"), true);
    EXPECT_EQ(analytics->events[2].parameters->value("duration_ms").toLongLong(), 0);
    EXPECT_EQ(analytics->events[2].parameters->value("outcome"), "aborted");
    EXPECT_EQ(analytics->events[3].name, "billing_viewed");
    // An event without parameters of its own still carries the platform.
    EXPECT_EQ(analytics->events[3].parameters, std::optional<QVariantMap>({{"platform", platform}}));
}
