// The local backend's remote configuration file and analytics log, used the
// way the running application uses them.

#include "controller/app_wiring/config_wiring.h"
#include "firebase/analytics/local_analytics.h"
#include "firebase/remote_config/local_remote_config.h"
#include "local_backend_fixture.h"

#include "controller/config_controller/controller_config.h"
#include "support/coro_test.h"
#include "support/process_wait.h"
#include "infra/analytics/analytics_helper.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <gtest/gtest.h>

namespace {

// Runs the configuration file and the analytics log of a backend started in the temporary folder.
// One test rewrites the file with save() and waits until an initialised ControllerConfig shows the
// new values; the other logs through AnalyticsHelper and reads the log back line by line. Both
// need the inherited SetUp(), which registers the backend as the application's plugins before the
// test body runs.
class LocalBackendPluginsTest : public LocalBackendFixture {};

// QSaveFile writes to a temporary file and puts it in place of the old one on commit(), so a
// reader never meets half-written JSON. A failed ASSERT leaves only this helper; the calling test
// goes on.
void save(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    ASSERT_TRUE(file.commit());
}

} // namespace

TEST_F(LocalBackendPluginsTest, EditingTheConfigurationFileSwitchesMaintenanceInTheRunningApplication)
{
    ControllerConfig config(AppWiring::configNeighbours());
    runTask(config.initConfig());
    const QString file = backend->remoteConfig()->filePath();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    ASSERT_TRUE(QFileInfo::exists(file)); // created with the defaults
    EXPECT_FALSE(config.remoteConfig().isMaintenance);

    save(file, R"({"isMaintenance": true, "appVersionMacOS": "2.0.0"})");
    ASSERT_TRUE(waitUntil([&] { return config.remoteConfig().isMaintenance; }));
    EXPECT_EQ(config.remoteConfig().appVersionMacOS, "2.0.0");

    save(file, R"({"isMaintenance": false})");
    // The text now leaves appVersionMacOS out, so the check after this wait shows that a missing
    // key does not keep its earlier "2.0.0".
    ASSERT_TRUE(waitUntil([&] { return !config.remoteConfig().isMaintenance; }));
    EXPECT_EQ(config.remoteConfig().appVersionMacOS, "1.0.0"); // back to the default
}

TEST_F(LocalBackendPluginsTest, AnalyticsEventsReachTheLogSanitised)
{
    runTask(AnalyticsHelper::initGoogleAnalytics());
    runTask(AnalyticsHelper::logEvent("Project Opened", {{"Type Id", "flutter"}}));
    QFile log(backend->analytics()->filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Each event ends in a newline, so splitting two events gives three pieces, the last of them
    // empty.
    ASSERT_EQ(lines.size(), 3); // two events and the end of the last line
    EXPECT_TRUE(lines[0].contains("\"event\":\"app_start\""));
    EXPECT_TRUE(lines[1].contains("\"event\":\"project_opened\""));
    EXPECT_TRUE(lines[1].contains("\"type_id\":\"flutter\""));
    EXPECT_TRUE(lines[1].contains("\"platform\":\"" + AnalyticsHelper::platformName().toUtf8() + '"'));
}
