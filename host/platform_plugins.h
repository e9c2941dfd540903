#pragma once
// The platform plugins the host registers, in their registration order.

namespace orvane::platform {
class PluginRegistry;
}

namespace host {

// Begins opening the embedded backend's stores on workers when it is the
// selected backend, before the application object exists, so that they open
// while the program starts; the backend's registration takes them. Needs the
// application and organisation names (the data folder is named after them).
void beginLocalBackend();

// Registers every built platform plugin with `registry`, in the order of the
// table in platform_plugins.cpp.
void registerGeneratedPlugins(orvane::platform::PluginRegistry& registry);

} // namespace host
