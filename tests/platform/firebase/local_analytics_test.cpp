/*
 * Runs one sequence of calls against a LocalAnalytics that writes to a temporary folder, then
 * reads the file back as JSON lines. The order of the calls matters, because default parameters,
 * user id and the collection switch are state that shapes the events logged after them.
 */
#include "firebase/analytics/local_analytics.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "infra/clock/app_store_clock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace orvane::platform::firebase;

namespace {

std::vector<nlohmann::json> readLines(const QString& path)
{
    std::vector<nlohmann::json> lines;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        // The last line needs its newline too, or the next event appended would run into it.
        EXPECT_TRUE(line.endsWith('\n'));
        lines.push_back(nlohmann::json::parse(line.toStdString()));
    }
    return lines;
}

} // namespace

TEST(LocalAnalytics, AppendsOneJsonLinePerEvent)
{
    QTemporaryDir dir;
    // The backend folder is not created here, so the logger has to make it.
    const QString path = dir.filePath("backend/analytics_events.jsonl");
    FakeClock fakeClock(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC));
    FakeClockScope scope(fakeClock);
    LocalAnalytics analytics(path, appStoreClock());

    runTask(analytics.setDefaultEventParameters({{"platform", "linux"}}));
    runTask(analytics.logEvent("app_start", std::nullopt));
    runTask(analytics.setUserId(QStringLiteral("u1")));
    runTask(analytics.logEvent("project_opened", QVariantMap{{"type_id", "flutter"}, {"count", 2}, {"platform", "x"}}));
    runTask(analytics.logScreenView("/DashboardView"));
    runTask(analytics.setUserId(std::nullopt));
    runTask(analytics.setAnalyticsCollectionEnabled(false));
    runTask(analytics.logEvent("dropped", std::nullopt));
    // An empty name is refused even while collection is off, whereas the valid event before it is
    // dropped silently; that leaves three lines.
    EXPECT_THROW(runTask(analytics.logEvent("", std::nullopt)), AnalyticsError);

    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 3u);
    // Comparing the whole object also proves that no userId key is written before a user is set.
    EXPECT_EQ(lines[0], nlohmann::json::parse(
                            R"({"at":"2026-03-04T05:06:07.000Z","event":"app_start","parameters":{"platform":"linux"}})"));
    EXPECT_EQ(lines[1]["parameters"], nlohmann::json::parse(R"({"count":2,"platform":"x","type_id":"flutter"})"));
    EXPECT_EQ(lines[1]["userId"], "u1");
    EXPECT_EQ(lines[2]["event"], "screen_view");
    EXPECT_EQ(lines[2]["parameters"]["screen_name"], "/DashboardView");
}
