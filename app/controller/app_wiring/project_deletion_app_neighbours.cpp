/*
 * Gives the deletion, tear-down and orphan clean-up code its access to Firestore, file storage,
 * the backend endpoint and the controllers of the open project. The adapters mostly forward one
 * call each and decide nothing about order: which step comes first is up to the helpers that drive
 * them. Both functions at the end build their set once and then share it, with the orphan clean-up
 * running on the same cloud and local traces as an ordinary deletion.
 */
#include "controller/app_wiring/project_deletion_app_neighbours.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/cursor_workspace_controller/controller_cursor_workspace.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/project_editor_presence_controller/controller_project_editor_presence.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "infra/app_constant/app_constant.h"
#include "remote/firebase/crud_firebase_storage/crud_firebase_storage.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "remote/services/services.h"
#include "services/ai/context/orvane_skill_runtime.h"
#include "services/project/linked_firebase_projects_of_setup.h"
#include "services/ide/ide_open_editor_files_restore_helper.h"
#include "services/project/member_projects_firestore_helper.h"
#include "services/project/preview_lifecycle_helper.h"
#include "services/project/project_deletion_helper.h"
#include "services/project/project_deletion_teardown.h"
#include "services/project/project_orphan_local_cleanup_helper.h"
#include "infra/locale/get_storage_helper.h"

namespace {

class ApplicationDeletionCloud final : public ProjectDeletionCloud {
public:
    QCoro::Task<FirestoreDocumentRead> readProject(QString projectId) override
    {
        // The read result is passed on whole instead of being cut down to a map, so the caller
        // keeps all that the read reports about the document.
        return CRUDFirestore::readDocument(AppConstant::projectsCollection, projectId);
    }
    QCoro::Task<QVariantMap> deleteProjectRemote(QString projectId) override
    {
        auto calling = appContainer().read(backendServices).deleteProjectRemote(projectId);
        const Services::Map reply = co_await calling;
        // No reply becomes an empty map, so callers look for the keys they need and get the same
        // answer for a missing reply as for an empty one.
        co_return reply.value_or(QVariantMap());
    }
    QCoro::Task<bool> deleteDocumentsWhere(QString collection, QString field, QString value) override
    {
        // The bool is the store's own result and has to be looked at by the caller; nothing is
        // retried or logged here.
        return CRUDFirestore::deleteDocumentsWhere(collection, field, value);
    }
    QCoro::Task<void> deleteStoragePrefix(QString prefix) override
    {
        return appContainer().read(cloudFileStorage).deletePrefix(prefix);
    }
    QCoro::Task<bool> deleteProjectDocument(QString projectId) override
    {
        return CRUDFirestore::deleteDocument(AppConstant::projectsCollection, projectId);
    }
};

// What a project leaves on this machine outside the key-value store, which the deletion helper
// receives separately.
class ApplicationLocalTraces final : public ProjectDeletionLocalTraces {
public:
    void forgetOpenEditorFiles(const QString& projectId) override
    {
        IdeOpenEditorFilesRestoreHelper::discardLastWritten(projectId);
    }
    void removeTranscripts(const QString& projectId) override
    {
        appContainer().read(aiAssistantController).removeLocalTranscriptsOfProject(projectId);
    }
};

// The steps for leaving the open project, one method each. Those that return a task finish when it
// is awaited; the void ones have made their call by the time they return. Whoever runs the
// tear-down must therefore await the tasks before a step that relies on them.
class ApplicationOpenProject final : public OpenProjectTeardown {
public:
    std::optional<QString> selectedProjectId() override
    {
        const auto& selected = appContainer().read(projectController).selectedProject();
        // The id is copied out, so it stays valid after clearProject() has emptied the selection.
        // Nullopt means no project is open and lets the caller tell whether the project being
        // deleted is the open one.
        return selected ? std::optional<QString>(selected->uid) : std::nullopt;
    }
    QCoro::Task<void> abortActiveTurnForWorkspaceLeave() override
    {
        return appContainer().read(aiAssistantController).abortActiveTurnForWorkspaceLeave();
    }
    QCoro::Task<void> stopEditorLockSession() override { return appContainer().read(projectEditorLockController).stopSession(); }
    QCoro::Task<void> stopPresenceSession() override
    {
        return appContainer().read(projectEditorPresenceController).stopSession();
    }
    void clearUncleanEditorSession(const QString& projectId) override
    {
        appContainer().read(projectSyncController).clearUncleanEditorSession(projectId);
    }
    void resetCursorWorkspace() override { appContainer().read(cursorWorkspaceController).reset(); }
    QCoro::Task<void> resetEditorState() override { return appContainer().read(ideSessionController).resetEditorState(); }
    void clearSkillsForClosedProject() override
    {
        // Takes no project id: it concerns whatever the loader holds for the project being closed.
        appContainer().read(orvaneSkillRuntime).projectLoader().clearForClosedProject();
    }
    void stopWatchingRemoteChanges() override { appContainer().read(projectSyncController).stopWatchingRemoteChanges(); }
    QCoro::Task<void> detachEditorLanguage() override { return appContainer().read(editorLanguageController).detach(); }
    // Covers all preview builds, not just those of one project, as no id is passed.
    QCoro::Task<void> stopAllPreviewBuilds() override { return PreviewLifecycleHelper::stopAllPreviewBuilds(); }
    void resetChatSessionState() override { appContainer().read(aiAssistantController).resetSessionState(); }
    void clearProject() override { appContainer().read(projectController).clearProject(); }
};

class ApplicationOwnedProjects final : public OwnedProjects {
public:
    QCoro::Task<std::optional<QList<ProjectModel>>> fetchOwnedProjects(QString uid) override
    {
        // Matches on the owner field alone, so projects the user merely collaborates on are not in
        // the result.
        auto reading = CRUDFirestore::getDocumentsWhere(AppConstant::projectsCollection,
                                                        QStringLiteral("ownerUid"), uid);
        const std::optional<QList<QVariantMap>> documents = co_await reading;
        // A missing list stays nullopt and does not turn into an empty one. Otherwise a caller
        // would take a read without a result for a user who owns nothing.
        if (!documents)
            co_return std::nullopt;
        QList<ProjectModel> projects;
        // One model per document, in the order the query gave them; an empty result gives an empty
        // list.
        for (const QVariantMap& document : *documents)
            projects.append(ProjectModel::fromMap(document));
        co_return projects;
    }
};

class ApplicationOrphanNeighbours final : public ProjectOrphanCleanupNeighbours {
public:
    // Shares ownership of the deletion helper, so the helper lives at least as long as this
    // object.
    explicit ApplicationOrphanNeighbours(std::shared_ptr<ProjectDeletionHelper> deletion) : m_deletion(std::move(deletion))
    {
    }
    QCoro::Task<std::optional<QSet<QString>>> fetchReachableProjectIds(QString uid, QStringList ids) override
    {
        return MemberProjectsFirestoreHelper::fetchReachableProjectIds(uid, ids);
    }
    // Goes through the deletion helper, so an orphan's local cache is cleared by the same code as
    // that of a deleted project.
    void clearLocalProjectCache(const QString& projectId) override { m_deletion->clearLocalProjectCache(projectId); }
    // A reference to the container's store, the same one the deletion helper was built with, so
    // both see each other's changes.
    GetStorageHelper& localStore() override { return appContainer().read(localKeyValueStore); }

private:
    std::shared_ptr<ProjectDeletionHelper> m_deletion;
};

} // namespace

ProjectDeletionNeighbours applicationProjectDeletionNeighbours()
{
    // Built on the first call, which C++ guarantees to happen once even with several threads.
    // Filled by position, so the order has to follow the members of ProjectDeletionNeighbours.
    static const ProjectDeletionNeighbours neighbours{
        std::make_shared<ApplicationDeletionCloud>(), std::make_shared<ApplicationLocalTraces>(),
        std::make_shared<ApplicationOpenProject>(), applicationLinkedFirebaseProjects(),
        std::make_shared<ApplicationOwnedProjects>()};
    // Returned by value, but the copy's shared pointers lead to the same adapters.
    return neighbours;
}

std::shared_ptr<ProjectOrphanCleanupNeighbours> applicationOrphanCleanupNeighbours()
{
    const ProjectDeletionNeighbours n = applicationProjectDeletionNeighbours();
    // Only the first call uses n; later ones return the object already made. The helper created
    // here belongs to the orphan clean-up alone, while its cloud and traces are the shared ones.
    static const auto neighbours = std::make_shared<ApplicationOrphanNeighbours>(
        std::make_shared<ProjectDeletionHelper>(n.cloud, n.localTraces, appContainer().read(localKeyValueStore)));
    return neighbours;
}
