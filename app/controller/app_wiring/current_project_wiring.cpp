/*
 * Joins the current project controller to the document store, the dashboard, the editor session
 * and the project folders on disk. The four adapters hold no state: they forward a request to the
 * matching controller or helper and pass its result or task back. Creating a project folder is the
 * exception, where the helper's result is reduced to a path.
 */
#include "controller/app_wiring/current_project_wiring.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/project_application_neighbours.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_export_helper.h"
#include "infra/locale/get_storage_helper.h"

namespace {

class StoreProjectDocuments final : public CurrentProjectDocuments {
public:
    QCoro::Task<bool> updateProject(QString projectId, QVariantMap fields) override
    {
        // Fields come before the document id here, while getDocument takes the id straight after
        // the collection. Both methods must name the same collection, or a read wouldn't see what
        // was updated.
        return CRUDFirestore::updateDocument(QStringLiteral("Projects"), fields, projectId);
    }
    QCoro::Task<std::optional<QVariantMap>> readProject(QString projectId) override
    {
        return CRUDFirestore::getDocument(QStringLiteral("Projects"), projectId);
    }
};

class AppProjectDashboard final : public CurrentProjectDashboard {
public:
    std::optional<ProjectModel> knownProject(QString projectId) override
    {
        return appContainer().read(dashboardController).projectById(projectId);
    }
    void recordProjectOpened(QString projectId) override
    {
        appContainer().read(dashboardController).recordProjectOpened(projectId);
    }
};

class AppProjectEditor final : public CurrentProjectEditor {
public:
    QCoro::Task<void> resetEditorState() override { return session().resetEditorState(); }
    void setLastExportPath(QString folder, bool watchDisk) override { session().setLastExportPath(folder, watchDisk); }
    QCoro::Task<void> restoreProjectPathIfExists(std::optional<QString> folder, QString projectId,
                                                 bool watchDisk) override
    {
        return session().restoreProjectPathIfExists(folder, projectId, watchDisk);
    }
    void restoreOpenEditorFiles(QString projectId) override { session().restoreOpenEditorFilesForProject(projectId); }

private:
    // The session is looked up for each call, so making this adapter doesn't require the session
    // to exist yet.
    static ControllerIdeSession& session() { return appContainer().read(ideSessionController); }
};

class AppProjectFolders final : public CurrentProjectFolders {
public:
    void saveMemberDiskPath(QString folder, QString memberUid, QString projectId) override
    {
        ProjectCollaboratorWorkspaceHelper::saveMemberDiskPath(appContainer().read(localKeyValueStore),
                                                               folder, memberUid, projectId);
    }
    QCoro::Task<std::optional<QString>> createWebProject(QString name, QString projectId, QString typeId) override
    {
        // The order of the arguments differs between the two creators: here the name comes first
        // and the project id after the location, while the Flutter one takes package name, project
        // id, then name. These are plain strings, so a swap would compile without complaint.
        auto creating = ProjectExportHelper::createWebProject(
            name, std::nullopt, ProjectExportLocation::managed, projectId, typeId);
        const ProjectExportResult result = co_await creating;
        co_return result.path;
    }
    QCoro::Task<std::optional<QString>> createFlutterProject(QString packageName, QString projectId, QString name,
                                                             QString typeId) override
    {
        auto creating = ProjectExportHelper::createFlutterProject(packageName, projectId, name, typeId);
        const std::optional<ProjectExportResult> result = co_await creating;
        // Unlike the web creator, this one may return no result at all; that becomes nullopt, and
        // the path is read only when there is a result.
        co_return result ? std::optional(result->path) : std::nullopt;
    }
};

} // namespace

CurrentProjectNeighbours AppWiring::currentProjectNeighbours()
{
    // The members are filled by position, so the order must match CurrentProjectNeighbours. The
    // null holds the fifth place, between editor and folders; dropping it would shift the folders
    // into the wrong member.
    return {ProjectApplicationNeighbours::member(),
            std::make_shared<StoreProjectDocuments>(),
            std::make_shared<AppProjectDashboard>(),
            std::make_shared<AppProjectEditor>(),
            nullptr,
            std::make_shared<AppProjectFolders>()};
}
