#pragma once
// The root view: the application's one navigator inside the layers that
// outlive every screen. From the outside in: the window close gate, the
// interaction blocker, the update gate, then the shell: the desktop chrome
// around the navigator (snack bars go through the window's messenger). While the launch screen
// is held, a plain cover in the window colour hides the first frames.

#include "widgets/background_handler/app_interaction_blocker.h"
#include "widgets/background_handler/orvane_desktop_window_close_gate.h"

#include <QWidget>

#include <memory>
#include <vector>

class AppUpdateGateNeighbours;
class LaunchScreenHolder;
class NavigatorObserver;
class OrvaneNavigator;
class WindowManager;

class OrvaneBuilderApp : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString initialRoute;
        WindowManager* windowManager = nullptr;
        OrvaneDesktopWindowCloseGate::Neighbours closeGate;
        AppInteractionBlocker::Sources blockerSources;
        // None: the update gate only shows the application.
        std::shared_ptr<AppUpdateGateNeighbours> updateGate;
        // The navigator's observers, told in this order.
        std::vector<NavigatorObserver*> navigatorObservers;
        // None: no launch screen is shown.
        LaunchScreenHolder* launchScreen = nullptr;
    };
    // The running application's layers, starting at `initialRoute`.
    static Options applicationOptions(WindowManager* manager, const QString& initialRoute);

    explicit OrvaneBuilderApp(Options options, QWidget* parent = nullptr);

    OrvaneNavigator* navigator() const { return m_navigator; }
    OrvaneDesktopWindowCloseGate* closeGate() const { return m_closeGate; }
    AppInteractionBlocker* blocker() const { return m_blocker; }
    bool isLaunchScreenShown() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    OrvaneNavigator* m_navigator;
    AppInteractionBlocker* m_blocker;
    OrvaneDesktopWindowCloseGate* m_closeGate;
    QWidget* m_launchCover;
};
