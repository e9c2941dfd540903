#include "platform_plugins.h"

#include "orvane/platform/plugin_registry.h"

namespace host {

namespace {

struct PlatformPlugin {
    const char* kind;
    // Registers the plugin's services and channels; null while the plugin has
    // not been built, and such an entry is skipped.
    void (*registerWith)(orvane::platform::PluginRegistry& registry);
};

// The one ordered list of platform plugins. Each plugin folder under platform/
// provides its registration function and takes its place here.
constexpr PlatformPlugin kPlatformPlugins[] = {
    {"document store", nullptr},
    {"callable functions", nullptr},
    {"file drop", nullptr},
    {"analytics", nullptr},
    {"authentication", nullptr},
    {"cloud core", nullptr},
    {"push messaging", nullptr},
    {"remote configuration", nullptr},
    {"file storage", nullptr},
    {"secure storage", nullptr},
    {"device identifier", nullptr},
    {"Google sign-in", nullptr},
    {"package information", nullptr},
    {"printing", nullptr},
    {"screen geometry", nullptr},
    {"URL launching", nullptr},
    {"video playback", nullptr},
    {"web view", nullptr},
    {"window management", nullptr},
};

} // namespace

void registerGeneratedPlugins(orvane::platform::PluginRegistry& registry)
{
    for (const PlatformPlugin& plugin : kPlatformPlugins)
        if (plugin.registerWith)
            plugin.registerWith(registry);
}

} // namespace host
