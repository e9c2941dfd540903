#pragma once
// The host's process plugin in tests: serving both process channels, with its
// delays (the follow-up after a terminate, the grace on quit) on a manual clock.

#include "support/fake_clock.h"

#include "process/orvane_safe_process_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Makes a plugin whose delays run on `clock` and registers it on both channels.
inline std::shared_ptr<orvane::process::OrvaneSafeProcessPlugin> registerProcessPlugin(FakeClock& clock)
{
    using orvane::process::OrvaneSafeProcessPlugin;
    OrvaneSafeProcessPlugin::Options options;
    options.scheduler = [&clock](std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) {
        clock.singleShot(delay, context, std::move(callback));
    };
    auto plugin = std::make_shared<OrvaneSafeProcessPlugin>(std::move(options));
    OrvaneSafeProcessPlugin::registerWith(plugin);
    return plugin;
}

// A test run on both paths of the process layer, on a manual clock installed
// for the whole library: through the host's plugin (parameter true) and
// in-process with no plugin (false). Instantiate with processPathsName.
class ProcessPathsTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam())
            plugin = registerProcessPlugin(clock);
    }
    void TearDown() override
    {
        plugin.reset();
        drainEvents();
    }

    FakeClock clock;
    FakeClockScope scope{clock};
    std::shared_ptr<orvane::process::OrvaneSafeProcessPlugin> plugin;
};

inline std::string processPathsName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "host" : "inProcess";
}
