/*
 * Answers the composer menu's questions by passing them on to the editor screen's controllers and
 * to the history, member project and disk helpers. The plain getters read the state as it is at
 * the call, while the asynchronous methods hand back the task of the helper that does the work;
 * the name search alone waits itself, to unwrap a page of results. Nothing is cached in this
 * class, whose one field is the shared pointer to the controllers. The menu learns through watch()
 * that it should ask again.
 */
#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_slash_menu_source_app.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/ai_composer_context_history_app.h"
#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_sync_controller/controller_project_sync.h"
#include "services/ai/composer/ai_composer_other_project_paths_helper.h"
#include "services/project/member_projects_firestore_helper.h"
#include "services/project/project_disk_read_cache.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "widgets/project_editor_view/editor_controllers/editor_controllers.h"

#include <QObject>

#include <utility>

AiComposerSlashMenuSourceApp::AiComposerSlashMenuSourceApp(std::shared_ptr<EditorControllers> controllers)
    : m_controllers(std::move(controllers))
{
}

AiComposerSlashCatalogInputs AiComposerSlashMenuSourceApp::projectInputs() const
{
    AiComposerSlashCatalogInputs in;
    // With no project selected, the three project fields keep their defaults, and the menu's
    // openProjectId() passes that on.
    if (const std::optional<ProjectModel>& open = m_controllers->project().selectedProject()) {
        in.currentProjectId = open->uid;
        in.currentProjectName = open->name;
        in.projectTypeId = open->typeId;
    }
    const ControllerIdeSession& session = m_controllers->ideSession();
    in.openTabPaths = session.openFilePaths();
    in.activeFilePath = session.selectedFilePath();
    // A missing path and one of blanks only both end up empty here, so one test covers both and
    // the disk is not asked about a blank root.
    const QString root = session.lastExportPath().value_or(QString()).trimmed();
    if (!root.isEmpty()) {
        in.projectRoot = root;
        in.projectPaths = ProjectDiskReadCache::cachedDiskPaths(session.diskRevision(), root);
    }
    const AiComposerContextHistory history = signedInComposerContextHistory();
    in.pinnedProjectIds = history.pinnedProjectIds();
    in.recentEntries = history.recentEntries();
    return in;
}

QList<ProjectModel> AiComposerSlashMenuSourceApp::dashboardProjects() const
{
    return m_controllers->dashboard().projectModels();
}

QStringList AiComposerSlashMenuSourceApp::pinnedProjectIds() const
{
    return signedInComposerContextHistory().pinnedProjectIds();
}

void AiComposerSlashMenuSourceApp::togglePinnedProject(const QString& projectId)
{
    signedInComposerContextHistory().togglePinnedProject(projectId);
}

std::optional<QString> AiComposerSlashMenuSourceApp::signedInUserId() const
{
    const std::optional<UserModel>& user = m_controllers->account().userModel();
    // An account without an id counts as signed out, so callers test the optional alone and send
    // no empty id to the cloud queries.
    if (!user || user->uid().isEmpty())
        return std::nullopt;
    return user->uid();
}

QCoro::Task<QList<ProjectModel>> AiComposerSlashMenuSourceApp::fetchProjectsByIds(QString userId, QStringList ids)
{
    return MemberProjectsFirestoreHelper::fetchProjectsByIds(std::move(userId), std::move(ids));
}

QCoro::Task<QList<ProjectModel>> AiComposerSlashMenuSourceApp::searchProjectsByName(QString userId, QString prefix)
{
    // The helper answers with a page; callers want the projects alone, so this method is a
    // coroutine that waits and takes them out.
    auto searching = MemberProjectsFirestoreHelper::searchByNamePrefix(std::move(userId), std::move(prefix), std::nullopt);
    MemberProjectsPageResult page = co_await searching;
    co_return page.projects;
}

QCoro::Task<QHash<QString, QString>> AiComposerSlashMenuSourceApp::resolveRoots(std::optional<QString> currentProjectId,
                                                                               QString userId,
                                                                               QList<ProjectModel> projects)
{
    // The lambda may run after this function has returned. It refers to the store reached through
    // the controllers, not to a local, so the task must not outlive them.
    GetStorageHelper& storage = m_controllers->localStore();
    return AiComposerOtherProjectPathsHelper::resolveRoots(
        std::move(currentProjectId), std::move(userId), std::move(projects), [&storage](QString uid, ProjectModel project) {
            return ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(storage, std::move(uid), std::move(project));
        });
}

QCoro::Task<QHash<QString, QStringList>> AiComposerSlashMenuSourceApp::listPaths(QHash<QString, QString> roots)
{
    return AiComposerOtherProjectPathsHelper::listPathsForRoots(std::move(roots));
}

bool AiComposerSlashMenuSourceApp::isSupportedProjectRoot(const QString& root) const
{
    return ProjectDiskSyncHelper::isSupportedProjectRoot(root);
}

QCoro::Task<void> AiComposerSlashMenuSourceApp::prefetchProject(ProjectModel project)
{
    return m_controllers->sync().prefetchProjectForComposerContext(std::move(project));
}

void AiComposerSlashMenuSourceApp::watch(QObject* receiver, std::function<void()> onChange)
{
    // The receiver is the context of both connections, so Qt drops them when it is destroyed. Each
    // connection holds its own copy of onChange, and a change that raises both signals runs it
    // twice.
    QObject::connect(&m_controllers->project(), &ControllerProject::changed, receiver, onChange);
    QObject::connect(&m_controllers->ideSession(), &ControllerIdeSession::changed, receiver, onChange);
}
