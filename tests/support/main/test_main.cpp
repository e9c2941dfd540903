// Runs GoogleTest inside a QApplication with every application folder below a
// temporary ORVANE_HOME, so no test touches the user's real files, and Qt's
// runtime folder there too, so a test program leaves nothing behind in the
// temporary folder.

#include "support/main/test_home.h"

#include <QApplication>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "services/runtime/bundled_cursor_sidecar_helper.h"
#include "main/app_main.h"
#include "infra/settings/app_settings.h"
#include "infra/theme_helper/font_database_workers.h"

namespace {

// Whether the user's npm settings move npm's cache from its default place.
bool npmrcNamesACache(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    while (!file.atEnd())
        if (file.readLine().trimmed().startsWith("cache"))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const TestHome home;
    // No test reaches the Android repository: a program's setup (a Flutter
    // project's) skips the SDK unless a test names a loopback repository.
    if (!qEnvironmentVariableIsSet("ORVANE_ANDROID_REPOSITORY_BASE_URL"))
        qputenv("ORVANE_ANDROID_REPOSITORY_BASE_URL", QByteArray(""));
    // Every npm a test starts (the program's own installs included) takes its
    // packages from npm's cache, which ./dev fills from the lockfiles: a
    // network that drops packets would hold an install for many minutes.
    // The cache is named outright, as tests that give a tool a home of its
    // own move npm's default cache with it.
    if (!qEnvironmentVariableIsSet("npm_config_offline"))
        qputenv("npm_config_offline", QByteArray("true"));
    if (!qEnvironmentVariableIsSet("npm_config_cache") && qEnvironmentVariableIsSet("HOME")
        && !npmrcNamesACache(qEnvironmentVariable("HOME") + QStringLiteral("/.npmrc")))
        qputenv("npm_config_cache", qgetenv("HOME") + "/.npm");
    // As in the program, no shared drawing context is asked for here: the
    // first embedded web view makes it.
    QApplication app(argc, argv);
    AppSettings::reload();
    // What the program's start hands the lower layers: the crash reports' sink
    // and the agent client's sidecar.
    AppMain::installProviders();
    // The agent sidecar is installed only from a source folder a test names,
    // never from this checkout (which would run the real npm).
    BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>());
    ::testing::InitGoogleMock(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // As the program's application object does: the font reads that may ask
    // the font database end before the application's GUI part goes.
    FontDatabaseWorkers::waitForAll();
    return result;
}
