#pragma once
// The platform plugins the host registers, in their registration order.

namespace orvane::platform {
class PluginRegistry;
}

namespace host {

// Registers every built platform plugin with `registry`, in the order of the
// table in platform_plugins.cpp.
void registerGeneratedPlugins(orvane::platform::PluginRegistry& registry);

} // namespace host
