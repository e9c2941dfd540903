// Runs GoogleTest inside a QApplication with every application folder below a
// temporary ORVANE_HOME, so no test touches the user's real files, and Qt's
// runtime folder there too, so a test program leaves nothing behind in the
// temporary folder.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils/helper/runtime/bundled_cursor_sidecar_helper.h"
#include "utils/settings/app_settings.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/orvane-test-home-XXXXXX"));
    qputenv("ORVANE_HOME", home.path().toUtf8());
    // Without one Qt makes <temp>/runtime-<user> and keeps it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", home.path().toUtf8());
    QApplication app(argc, argv);
    AppSettings::reload();
    // The agent sidecar is installed only from a source folder a test names,
    // never from this checkout (which would run the real npm).
    BundledCursorSidecarHelper::setDeveloperSourceForTesting(std::optional<QString>());
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
