#pragma once
// Every change of screen goes through this controller. It drives the
// application's one navigator (NavigationService::navigatorKey()) and mirrors
// the navigator's stack as a list of route names, which other code reads for the
// current route and the route below it.
//
// Two kinds of move: a replacement clears the navigator and the mirror and shows
// one screen; a push adds one screen on top. The mirror follows only the moves
// made here and the pops made by popView(); routes pushed or popped by other
// means (dialogs, popups, a screen popping itself) leave it alone. Every change
// of the mirror notifies once.
//
// The operations take the caller's context (its widget, or the navigator's
// context); "mounted" means that object still exists.

#include "controller/navigator_controller/navigator_neighbours.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppNavigator;

class ControllerNavigator : public QObject {
    Q_OBJECT
public:
    // What the controller reads from and tells to other features.
    using Neighbours = NavigatorNeighbours;

    explicit ControllerNavigator(Neighbours neighbours);

    // Bottom first; initially "/FirstView".
    const QStringList& routeStack() const { return m_routeStack; }
    // The top of the mirror, or "/FirstView" when it is empty.
    QString currentRoute() const;

    // Replacements.
    void goToFirstView(QObject* context);
    void goToSignInView(QObject* context);
    void goToMultiAccountView(QObject* context);
    void goToMaintenanceView(QObject* context);
    void goToOldAppVersionView(QObject* context);
    void goToAccountBannedView(QObject* context);
    // The banned screen for a banned user, the profile wizard while the profile
    // needs setting up, else the dashboard.
    void goToDashboardView(QObject* context);
    // Without `args` (a CompleteProfileArgs) a replacement; with them a push of a
    // route that carries them.
    void goToCompleteProfileView(QObject* context, const QVariant& args = {});

    // The mirror becomes "/DashboardView", "/ProjectEditorView"; the navigator
    // keeps the nearest dashboard or editor route and pushes the editor above it.
    void goToProjectEditorView(QObject* context);

    // Pushes. `resume` is a CreateProjectResumeArgs, carried as the route's argument.
    void goToCreateProjectView(QObject* context, const QVariant& resume = {});
    void goToBillingView(QObject* context);
    void goToBillingSubscriptionsView(QObject* context);
    void goToAccountingView(QObject* context);
    void goToSalesView(QObject* context);
    void goToSalesTeamView(QObject* context);
    void goToSalesAdminView(QObject* context);
    void goToUserAdminView(QObject* context);
    void goToFeedbackView(QObject* context);
    void goToPublishView(QObject* context);
    void goToSupportView(QObject* context, const std::optional<QString>& projectId = {});
    // Staff (dev, admin, superAdmin) without a given mode choose one first;
    // everyone else gets the given mode or client access.
    QCoro::Task<void> openSupportView(QObject* context, std::optional<SupportAccessMode> accessMode = {},
                                      std::optional<QString> projectId = {});

    // Leaves the current screen: pops it, or, when its route may not be popped,
    // replaces the stack with the dashboard (with its ban and profile checks).
    void popView(QObject* context);

    // The offline notice is never pushed: false, nothing changes.
    bool popNoInternetOverlay();

Q_SIGNALS:
    void changed();
    // A control asked for a screen that has no route in this build; the
    // screen stays, and the window tells the user (RouteUnavailableNotice).
    void routeUnavailable(const QString& name);

private:
    void popRoute();
    void navigate(const QString& name);
    void push(const QString& name, const QVariant& arguments = {});
    // Moves the mirror to `mirror` and the navigator by `move`, or neither:
    // a route the navigator has no page for leaves both as they are, and a
    // page that could not be built puts the mirror back. False when nothing moved.
    bool moveTo(const QString& name, const QVariant& arguments, QStringList mirror,
                const std::function<bool(AppNavigator&)>& move, const std::function<void()>& afterMirror = {});
    static AppNavigator* navigator();

    Neighbours m_neighbours;
    QStringList m_routeStack;
};
