#pragma once
// The start-up work and the routing by application state. A run checks the
// connection, restores the sign-in, warms the editor up, loads the remote
// configuration, starts the signed-in user's session, loads the IDE settings
// and the project list and checks the clock, reporting progress to the start
// view; then it routes: forced update, maintenance, the signed-in home, or
// sign-in, each replacing the whole stack.
//
// The start view runs the application's helper (made by the controller layer,
// ApplicationStartUp) with fromStartView; RestartApp runs it again later. While
// a start-view run is in progress every other call is dropped. A run carries an
// id that grows with every run (the start time in milliseconds, or one more
// than the last id when the clock has not moved on); a newer run makes the older
// one stop at its next checkpoint without routing or further progress. The
// navigation lock keeps two start-view runs from routing at once.
//
// When a start-view run ends with the maintenance screen on top but maintenance
// switched off, the restart that screen asked for may have been dropped during
// the run: the run then restarts itself, so the user is not left there.

#include "infra/async/shared_future.h"
#include "services/startup/init_app_dependencies.h"

#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class InitAppHelper {
public:
    static constexpr std::chrono::milliseconds videoPollInterval{100};
    static constexpr qint64 maxClockSkewSeconds = 120;

    // What a run needs of other features (init_app_dependencies.h).
    struct Dependencies {
        std::shared_ptr<StartUpNetwork> network;
        std::shared_ptr<StartUpAccount> account;
        std::shared_ptr<StartUpConfig> config;
        std::shared_ptr<StartUpFeatures> features;
        std::shared_ptr<StartUpView> startView;
        std::shared_ptr<StartUpNavigation> navigation;
    };

    explicit InitAppHelper(Dependencies dependencies);

    // Runs the start-up work and routes; never throws.
    QCoro::Task<void> initApp(bool fromStartView);

    qint64 currentRunId() const { return m_currentRunId; }
    bool navigationLocked() const { return m_navigationLocked; }
    bool startViewRunActive() const { return m_startViewRunActive; }

private:
    // What a run leaves for after its route: the editor's warm-up of a start
    // that is not signed in, to await; the signed-in profile's save and the
    // session's listeners, held until `drawn` is settled once the routed
    // screen has drawn its first frame; and the AI runtime's reconciliation,
    // due once the started work is done, to begin after that frame.
    struct AfterRoute {
        std::optional<QCoro::Task<void>> lateWarmup;
        std::optional<QCoro::Task<void>> profileSave;
        SharedFuture<bool> drawn;
        bool reconcileDue = false;
    };
    QCoro::Task<void> init(qint64 runId, bool fromStartView, AfterRoute& afterRoute);
    QCoro::Task<void> runStartUp(qint64 runId, bool fromStartView, AfterRoute& afterRoute);
    QCoro::Task<void> routeByAppState(QObject* context, qint64 runId, AfterRoute& afterRoute);
    QCoro::Task<void> checkClock();
    // After a run has routed: the internet check, then the clock check.
    QCoro::Task<void> checkClockWhenOnline();
    bool isCurrent(qint64 runId) const { return m_currentRunId == runId; }
    bool lockNavigationIfCurrent(qint64 runId);
    void unlockNavigation(qint64 runId);
    void setProgress(bool fromStartView, double value);
    void restartIfLeftOnMaintenance();

    Dependencies m_deps;
    qint64 m_currentRunId = 0;
    bool m_navigationLocked = false;
    qint64 m_lockOwner = 0;
    bool m_startViewRunActive = false;
};
