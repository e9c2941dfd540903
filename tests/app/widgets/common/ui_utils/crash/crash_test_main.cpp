// Runs the crash hook tests inside an OrvaneApplication (offscreen), in a
// temporary home like every other Qt test program.

#include "support/main/test_home.h"
#include "infra/settings/app_settings.h"
#include "main/app_main.h"
#include "widgets/common/ui_utils/crash/orvane_application.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const TestHome home;
    OrvaneApplication app(argc, argv);
    AppSettings::reload();
    AppMain::installProviders();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
