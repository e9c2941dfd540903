/*
 * Builds the main window around a process plugin and a set of title-bar buttons, then starts the
 * library in it. The constructors only gather these two parts; setUp(), called once the window
 * exists, registers the plugins and runs the library. Every cursor pass, whether from setUp(), its
 * timers or a window event, goes through one method that reads the buttons' state afresh, so
 * passes can repeat in any order.
 */
#include "main_window.h"

#include "platform_plugins.h"

#include "main/app_main.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/crash/guarded_scope.h"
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
    // This comes before the plugin is built, so no child of this run can be taken for a leftover.
    options.runFile->terminateLeftovers();
    options.scheduler = [](std::chrono::milliseconds delay, QObject* context, std::function<void()> callback) {
        AppClock::instance().singleShot(delay, context, std::move(callback));
    };
    return std::make_shared<OrvaneSafeProcessPlugin>(std::move(options));
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : MainWindow(nullptr, parent) {}

MainWindow::MainWindow(std::unique_ptr<TitleBarButtons> buttons, QWidget* parent)
    : QMainWindow(parent), m_processPlugin(makeProcessPlugin()), m_titleBarButtons(std::move(buttons))
{
    // Done in the body because the platform's buttons are made from this window, whose QMainWindow
    // base must be constructed first. Buttons passed in by the caller are kept.
    if (!m_titleBarButtons)
        m_titleBarButtons = platformTitleBarButtons(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::setUp()
{
    setWindowTitle(QStringLiteral("Orvane Rezidez"));
    AppMain::startEarlyWork();
    registerGeneratedPlugins(orvane::platform::PluginRegistry::instance());
    StartTrace::mark("plugins");
    OrvaneSafeProcessPlugin::registerWith(m_processPlugin);
    AppMain::run(this);
    applyTrafficLightPointingHandCursor();
    // Both later passes hold the window by its lifetime: gone, nothing runs.
    GuardedScope::post(this, [this] { applyTrafficLightPointingHandCursor(); });
    AppClock::instance().singleShot(cursorSettleDelay, this, [this] { applyTrafficLightPointingHandCursor(); });
    AppClock::instance().singleShot(firstScreenPatience, this, [] { AfterFirstScreen::begin(); });
}

void MainWindow::applyTrafficLightPointingHandCursor()
{
    for (const TitleBarButton which : {TitleBarButton::close, TitleBarButton::miniaturize, TitleBarButton::zoom}) {
        const std::optional<TitleBarButtonState> button = m_titleBarButtons->button(which);
        // The empty optional is tested before `hidden` is read. A missing miniaturize button skips
        // only itself; zoom is still handled.
        if (!button || button->hidden)
            continue;
        m_titleBarButtons->setPointingHandCursorRect(which, button->bounds);
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first, then the bounds are read again.
    QMainWindow::resizeEvent(event);
    applyTrafficLightPointingHandCursor();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    applyTrafficLightPointingHandCursor();
}

} // namespace host
