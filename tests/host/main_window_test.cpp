#include "main_window.h"

#include "orvane/platform/channels.h"
#include "process/orvane_safe_process_plugin.h"
#include "infra/process/safe_process_helper.h"

#include "support/fake_clock.h"
#include "support/process_wait.h"

#include <gtest/gtest.h>

#include <csignal>

using orvane::platform::EventChannel;
using orvane::platform::MethodChannel;
using orvane::process::OrvaneSafeProcessPlugin;

TEST(MainWindow, ServesTheProcessChannelBeforeTheLibraryRuns)
{
    {
        host::MainWindow window;
        window.setUp();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Orvane Rezidez"));
        EXPECT_NE(window.centralWidget(), nullptr); // the library has set itself up
        EXPECT_TRUE(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).hasHandler());
        EXPECT_TRUE(EventChannel(OrvaneSafeProcessPlugin::eventChannelName).hasHandler());

        // The library's children go to this window's plugin.
        auto child = awaitReal(SafeProcessHelper::start(QStringLiteral("sleep"), {QStringLiteral("600")}));
        EXPECT_EQ(window.processPlugin().trackedIds().size(), 1);
        auto quitting = launch(window.processPlugin().terminateTrackedProcesses());
        EXPECT_TRUE(waitUntil([&] { return quitting->done && child->hasExited(); }));
        EXPECT_EQ(awaitReal(child->exitCode()), SIGTERM);
    }
    EXPECT_FALSE(MethodChannel(OrvaneSafeProcessPlugin::methodChannelName).hasHandler());
    drainEvents();
}
