#include "main_window.h"

#include "platform_plugins.h"

#include "main/app_main.h"
#include "infra/logging/start_trace.h"
#include "orvane/platform/plugin_registry.h"
#include "process/child_run_file.h"
#include "process/orvane_safe_process_plugin.h"
#include "infra/settings/app_paths.h"

#include <QDir>
#include "infra/clock/app_clock.h"

namespace host {

using orvane::process::OrvaneSafeProcessPlugin;

namespace {

std::shared_ptr<OrvaneSafeProcessPlugin> makeProcessPlugin()
{
    OrvaneSafeProcessPlugin::Options options;
    // Children a killed run left behind go first; this run's are recorded.
    options.runFile = std::make_shared<orvane::process::ChildRunFile>(
        QDir(AppPaths::dataDir()).filePath(QStringLiteral("children.run")));
    options.runFile->terminateLeftovers();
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
    AppMain::startEarlyWork();
    registerGeneratedPlugins(orvane::platform::PluginRegistry::instance());
    StartTrace::mark("plugins");
    OrvaneSafeProcessPlugin::registerWith(m_processPlugin);
    AppMain::run(this);
}

} // namespace host
