/*
 * Assembles the root widget of the application. applicationOptions gathers the layers'
 * dependencies from the app container, and the constructor builds the layers from the navigator
 * outwards, each taking the one before it as its content. A launch cover lies over them as a
 * separate child and follows the holder's signal. Since the options carry the dependencies, the
 * constructor itself reads nothing from the container.
 */
#include "main/orvane_builder_app.h"

#include "main/app_route_table.h"
#include "main/app_update_gate_app_neighbours.h"
#include "main/close_gate_app_neighbours.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_update_controller/controller_app_update.h"
#include "controller/network_controller/controller_network.h"
#include "infra/analytics/analytics_route_observer.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"
#include "infra/navigation/navigation_modal_observer.h"
#include "infra/theme_helper/theme_helper.h"
#include "infra/window/launch_screen_holder.h"
#include "infra/navigation_service/app_routes.h"
#include "infra/navigation_service/navigation_service.h"
#include "widgets/common/ui_utils/navigation/orvane_navigator.h"
#include "widgets/app_update/app_update_gate.h"
#include "widgets/desktop_window/orvane_desktop_chrome.h"

#include <QLocale>
#include <QPalette>
#include <QVBoxLayout>

namespace {

// The blocker's sources as the running application has them.
AppInteractionBlocker::Sources applicationBlockerSources()
{
    AppInteractionBlocker::Sources sources;
    // The sources are kept as addresses, so the container's objects must outlive the blocker that
    // uses them.
    sources.network = &appContainer().read(networkController);
    sources.update = &appContainer().read(appUpdateController);
    sources.modals = &appContainer().read(navigationModalObserver);
    sources.lifecycle = &appContainer().read(appLifecycleHelper);
    return sources;
}

} // namespace

OrvaneBuilderApp::Options OrvaneBuilderApp::applicationOptions(WindowManager* manager, const QString& initialRoute)
{
    Options options;
    options.initialRoute = initialRoute;
    options.windowManager = manager;
    options.closeGate = applicationCloseGateNeighbours(manager);
    options.blockerSources = applicationBlockerSources();
    options.updateGate = appUpdateGateAppNeighbours();
    options.navigatorObservers = {&appContainer().read(analyticsRouteObserver),
                                  &appContainer().read(navigationModalObserver)};
    options.launchScreen = &appContainer().read(launchScreenHolder);
    return options;
}

OrvaneBuilderApp::OrvaneBuilderApp(Options options, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OrvaneBuilderApp"));
    setLayoutDirection(Qt::LeftToRight);
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // the one supported locale
    // This copy is used again for the launch cover, which gives both the same window colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeHelper::surface);
    palette.setColor(QPalette::WindowText, ThemeHelper::text);
    setPalette(palette);
    setAutoFillBackground(true);

    OrvaneNavigator::Options navigatorOptions;
    navigatorOptions.routes = AppRouteTable::routes();
    navigatorOptions.initialRoute = options.initialRoute;
    navigatorOptions.onGenerateRoute = &AppRouteTable::onGenerateRoute;
    navigatorOptions.observers = options.navigatorObservers;
    navigatorOptions.key = &NavigationService::navigatorKey();
    // Made without a parent, then handed to the chrome as its content.
    m_navigator = new OrvaneNavigator(std::move(navigatorOptions));

    auto* shell = new OrvaneDesktopChrome(m_navigator);
    auto* updateGate = new AppUpdateGate(shell, options.updateGate);
    m_blocker = new AppInteractionBlocker(updateGate, options.blockerSources);
    m_closeGate = new OrvaneDesktopWindowCloseGate(m_blocker, options.windowManager, options.closeGate);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the outermost layer enters the layout; the others are reached through it.
    layout->addWidget(m_closeGate);

    // A child outside the layout, so that it can overlap the layers; resizeEvent has to keep its
    // size.
    m_launchCover = new QWidget(this);
    m_launchCover->setObjectName(QStringLiteral("launchScreen"));
    m_launchCover->setAutoFillBackground(true);
    // The cover takes no input, so that hiding it has no widget under the
    // pointer to leave (on X a round trip that waits for the server to finish
    // drawing the frames before).
    m_launchCover->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_launchCover->setPalette(palette);
    // Sets the state at the start, because the signal connected below reports only later changes.
    m_launchCover->setVisible(options.launchScreen && options.launchScreen->isHeld());
    m_launchCover->raise();
    if (options.launchScreen) {
        // With this view as the receiver, the connection ends when the view is destroyed, even if
        // the holder lives on.
        connect(options.launchScreen, &LaunchScreenHolder::heldChanged, this, [this](bool held) {
            m_launchCover->setVisible(held);
            // Siblings may have been raised since the cover was last shown, so it goes back on
            // top.
            if (held)
                m_launchCover->raise();
        });
    }
}

bool OrvaneBuilderApp::isLaunchScreenShown() const
{
    // Asks whether the cover would show if this view did, so the answer can be true before the
    // window is on screen, where isVisible would give false.
    return m_launchCover->isVisibleTo(this);
}

void OrvaneBuilderApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Uses rect, which starts at 0,0 in this view's own coordinates: a view of 1200 by 800 gets a
    // cover of 0, 0, 1200, 800 wherever it is placed.
    m_launchCover->setGeometry(rect());
}
