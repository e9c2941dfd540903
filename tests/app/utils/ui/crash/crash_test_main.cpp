// Runs the crash hook tests inside an OrvaneApplication (offscreen), with every
// application folder below a temporary ORVANE_HOME.

#include "utils/settings/app_settings.h"
#include "utils/ui/crash/orvane_application.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("ORVANE_HOME", home.path().toUtf8());
    OrvaneApplication app(argc, argv);
    AppSettings::reload();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
