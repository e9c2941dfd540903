#pragma once
// While the connection is known to be lost, covers the window with an offline
// notice that swallows all pointer input and keyboard focus: the child stays in
// place but can take no input. Never while the self-update runs (it is not idle)
// and never while a quit or leave confirmation is open. When the connection
// returns the notice goes and input is allowed again; focus is not restored.

#include "controller/app_update_controller/controller_app_update.h"
#include "infra/app_lifecycle/app_lifecycle_helper.h"

#include <QPointer>
#include <QWidget>

class ControllerNetwork;
class NavigationModalObserver;

class AppInteractionBlocker : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        ControllerNetwork* network = nullptr;
        ControllerAppUpdate* update = nullptr;
        NavigationModalObserver* modals = nullptr;
        AppLifecycleHelper* lifecycle = nullptr;
    };

    static bool shouldBlock(bool networkBlocksPointer, AppUpdatePhase updatePhase, bool hasWorkspaceExitModal);

    AppInteractionBlocker(QWidget* child, Sources sources, QWidget* parent = nullptr);
    ~AppInteractionBlocker() override;

    bool isBlocking() const { return m_blocking; }
    // Null until the notice is first shown.
    QWidget* offlineLayer() const { return m_layer; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void clearFocusAfterFrame();

    Sources m_sources;
    QPointer<QWidget> m_child;
    QWidget* m_layer = nullptr;
    bool m_blocking = false;
    AppLifecycleHelper::ListenerId m_resumeListener = 0;
};
