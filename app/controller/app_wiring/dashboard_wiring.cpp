/*
 * Gives the dashboard controller its outside world: who is signed in, where project documents are
 * read and written, and what else has to follow when the list or a project changes. Calls go on to
 * static helpers or to controllers looked up in the application container at that moment, so no
 * controller is kept here. The longest path starts after the first page: the known project ids,
 * the user and the connection state are collected at once, and the slow folder work is left for
 * later as one detached task.
 */
#include "controller/app_wiring/dashboard_wiring.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "controller/app_wiring/project_deletion_app_neighbours.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/network_controller/controller_network.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/app_lifecycle/after_first_screen.h"
#include "infra/analytics/product_analytics_helper.h"
#include "infra/crash/guarded_scope.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/project/project_managed_path_migration_helper.h"
#include "services/project/project_orphan_local_cleanup_helper.h"

#include <QSet>
#include <QUuid>

namespace {

// Looked up on each call, so the answer follows sign-in and sign-out. An empty string means nobody
// is signed in.
QString signedInUid()
{
    const auto& user = appContainer().read(controllerAccount).userModel();
    return user ? user->uid() : QString();
}

// The open project's link: the document only for owners and editors, the
// folder always on this machine.
QCoro::Task<void> linkOpenProject(ProjectModel project, QString folder)
{
    // The project and folder are by-value parameters and so live in this coroutine's frame, which
    // keeps them valid while the linking is suspended.
    auto linking = appContainer().read(projectController).linkProjectFromDisk(
        project.description, folder, project.name, project.uid, project.typeId, project.iconEmoji);
    co_await linking;
}

class StoreDashboardProjects final : public DashboardProjectStore {
public:
    QCoro::Task<MemberProjectsPageResult> fetchRecentPage(QString uid,
                                                          MemberProjectsFirestoreHelper::Cursor cursor) override
    {
        return MemberProjectsFirestoreHelper::fetchRecentPage(uid, cursor);
    }
    QCoro::Task<MemberProjectsPageResult> searchByNamePrefix(QString uid, QString query,
                                                             MemberProjectsFirestoreHelper::Cursor cursor) override
    {
        return MemberProjectsFirestoreHelper::searchByNamePrefix(uid, query, cursor);
    }
    QCoro::Task<bool> updateProject(QString projectId, QVariantMap fields) override
    {
        // The helper takes the fields before the document id, the reverse of this method's order.
        return CRUDFirestore::updateDocument(QStringLiteral("Projects"), fields, projectId);
    }
    QCoro::Task<bool> setProject(QString projectId, QVariantMap document) override
    {
        auto write = CRUDFirestore::setDocument(QStringLiteral("Projects"), document, projectId);
        // Only the presence of the returned string counts: a value, even an empty one, is reported
        // as true, and nullopt as false.
        const std::optional<QString> written = co_await write;
        co_return written.has_value();
    }
    // The id is a random UUID of 36 characters made on this machine, so a project has its id
    // before any document is written.
    QString newProjectId() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

class AppDashboardNeighbours final : public DashboardNeighbours {
public:
    QCoro::Task<bool> linkProjectFromDisk(ProjectModel project, QString folder) override
    {
        auto linking = linkOpenProject(std::move(project), std::move(folder));
        co_await linking;
        // Linking returns no result, so true says only that it ran to its end; an exception would
        // leave through the co_await instead.
        co_return true;
    }
    void setLastExportPath(QString folder) override
    {
        appContainer().read(ideSessionController).setLastExportPath(folder);
    }
    void onCreated(const ProjectModel& project, const QString& typeId, const QString& source) override
    {
        // Counted for every source, imports included, which is why it stands before the check.
        ProductAnalyticsHelper::projectCreated(typeId, source);
        // A project made here opens with a default chat; an imported folder does not.
        if (source != QLatin1String("import"))
            appContainer().read(aiAssistantController).armOpenDefaultChatOnFirstEntry(project.uid);
    }
    void afterFirstPage(QList<ProjectModel> projects) override
    {
        ProjectManagedPathMigrationHelper::Hooks hooks;
        // The migration reaches back into the controllers through these two hooks. Neither
        // captures anything, so they can be called long after this object and this call are gone.
        hooks.linkProjectFromDisk = &linkOpenProject;
        hooks.upsertProjectLocally = [](const ProjectModel& project) {
            appContainer().read(dashboardController).upsertProjectLocally(project);
        };
        // These ids tell the clean-up which projects are known, and must be taken before the list
        // is moved into the task below. The open project is added because it need not be on the
        // page: with three listed projects and a fourth one open the set holds four ids, and it
        // stays at three if the open one is listed.
        QSet<QString> ids;
        for (const ProjectModel& project : projects)
            ids.insert(project.uid);
        if (const auto& open = appContainer().read(projectController).selectedProject())
            ids.insert(open->uid);
        // Connection and user are read now, so they describe the moment the page arrived and not
        // the later moment when the task runs.
        const bool online = appContainer().read(networkController).isConnected();
        const QString uid = signedInUid();
        // Migration first, then the clean-up, as one task nobody waits for;
        // its walks of the projects' folders wait for the first screen's
        // first frame (at a start, this page is that screen's).
        AfterFirstScreen::leave([projects = std::move(projects), hooks = std::move(hooks), online, uid, ids]() mutable {
            // This coroutine lambda takes everything as parameters and captures nothing.
            // Parameters are moved or copied into the coroutine frame, while captures would stay
            // in the lambda object, which is gone after the first suspension. The outer lambda is
            // mutable so that it can move the list and hooks on, which makes it good for one run
            // only.
            GuardedScope::start([](QList<ProjectModel> list, ProjectManagedPathMigrationHelper::Hooks migrationHooks,
                                   bool isOnline, QString member, QSet<QString> known) -> QCoro::Task<void> {
                auto migration = ProjectManagedPathMigrationHelper::migrateProjects(std::move(list),
                                                                                   std::move(migrationHooks));
                co_await migration;
                // This local share keeps the neighbours alive while the clean-up is suspended,
                // since the helper is given the object and not a share in it.
                const std::shared_ptr<ProjectOrphanCleanupNeighbours> neighbours = applicationOrphanCleanupNeighbours();
                auto cleanup =
                    ProjectOrphanLocalCleanupHelper::cleanupUnreachableProjects(isOnline, member, known, *neighbours);
                co_await cleanup;
            }(std::move(projects), std::move(hooks), online, uid, ids));
        });
    }
    // The read is made for its effect alone; the controller it yields is not used.
    void ensureCloudSync() override { (void)appContainer().read(projectSyncController); }
};

} // namespace

ControllerDashboard::Dependencies AppWiring::dashboardDependencies()
{
    // The values fill Dependencies by position, so their order has to follow its fields.
    return {ProjectApplicationNeighbours::member(), std::make_shared<StoreDashboardProjects>(),
            std::make_shared<AppDashboardNeighbours>(), applicationProjectDeletionNeighbours()};
}
