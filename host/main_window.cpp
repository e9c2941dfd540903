#include "main_window.h"

#include "platform_plugins.h"

#include "main/app_main.h"
#include "orvane/platform/plugin_registry.h"
#include "process/orvane_safe_process_plugin.h"
#include "utils/helper/clock/app_clock.h"

namespace host {

using orvane::process::OrvaneSafeProcessPlugin;

namespace {

std::shared_ptr<OrvaneSafeProcessPlugin> makeProcessPlugin()
{
    OrvaneSafeProcessPlugin::Options options;
    options.scheduler = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) {
        AppClock::instance().singleShot(delay, context, std::move(callback));
    };
    return std::make_shared<OrvaneSafeProcessPlugin>(std::move(options));
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_processPlugin(makeProcessPlugin()) {}

MainWindow::~MainWindow() = default;

void MainWindow::setUp()
{
    setWindowTitle(QStringLiteral("Orvane Rezidez"));
    registerGeneratedPlugins(orvane::platform::PluginRegistry::instance());
    OrvaneSafeProcessPlugin::registerWith(m_processPlugin);
    AppMain::run(this);
}

} // namespace host
