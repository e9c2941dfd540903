#pragma once
// What the dashboard screen reads from and asks of other features, grouped by
// the neighbour each stands for. The application's implementations are in
// dashboard_view_app_neighbours.cpp; tests and the screenshots hand in their
// own. A neighbour left out is one the screen does without: its buttons do
// nothing and its badges stay off.

#include "model/account/user_role.h"
#include "model/project/project_model.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class GetStorageHelper;
class ProfileMenuNeighbours;
class QObject;
class QWidget;

// The signed-in account.
class DashboardAccount {
public:
    struct Viewer {
        QString uid;
        QString displayName;
        UserRole role = UserRole::member;
        bool isBanned = false;
    };

    virtual ~DashboardAccount() = default;
    virtual Viewer viewer() = 0;
    // Routes away to the profile setup and answers true when the profile needs it.
    virtual bool needsProfileSetup() = 0;
    // The page shown instead of the dashboard to a banned account.
    virtual QWidget* makeBannedPage() = 0;
};

// Where the screen's buttons lead.
class DashboardRoutes {
public:
    virtual ~DashboardRoutes() = default;
    // Opens a project for the editor (toolchain, resume, workspace, warm-up)
    // and navigates; `context` is the screen, gone when it closed.
    virtual QCoro::Task<void> openProject(QPointer<QObject> context, ProjectModel project) = 0;
    virtual void openCreateProject() = 0;
    virtual void openUsers() = 0;
    virtual void openSales() = 0;
    virtual void openSupport() = 0;
    virtual void openWallet() = 0;
    virtual void openFeedback() = 0;
};

// The dialogs the screen opens over itself, and a project's deletion (its
// progress panel tells how it went).
class DashboardDialogs {
public:
    virtual ~DashboardDialogs() = default;
    virtual void showInvitations() = 0;
    // The settings; from a card, opened at that project's team access.
    virtual void openSettings(std::optional<ProjectModel> project) = 0;
    virtual QCoro::Task<void> deleteProject(QString projectId, bool deleteFirebase, bool deleteLocal) = 0;
};

// The dots on the invitation and support buttons, and the listeners behind them.
class DashboardBadges {
public:
    virtual ~DashboardBadges() = default;
    virtual bool hasPendingInvitation() = 0;
    virtual bool hasSupportUnread() = 0;
    virtual void start() = 0;
    // Also ends the dashboard's list stream; called once the screen is gone.
    virtual void stop() = 0;
};

struct DashboardViewNeighbours {
    std::shared_ptr<DashboardAccount> account;
    std::shared_ptr<DashboardRoutes> routes;
    std::shared_ptr<DashboardDialogs> dialogs;
    std::shared_ptr<DashboardBadges> badges;
    std::shared_ptr<ProfileMenuNeighbours> profileMenu;
    // The program's local store: when the viewer last opened each project and
    // the folders they use. None: the cards show neither.
    GetStorageHelper* localStore = nullptr;
};

// The running application's neighbours of the dashboard screen.
DashboardViewNeighbours applicationDashboardViewNeighbours();
