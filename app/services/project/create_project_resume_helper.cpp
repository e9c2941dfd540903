// Whether an existing project's setup was left unfinished and must resume in the create screen.
#include "services/project/create_project_resume_helper.h"

#include "model/project/project_type.h"
#include "services/project/firebase_project_setup_helper.h"
#include "services/project/project_cloud_push_history_store.h"
#include "services/project/project_collaborator_workspace_helper.h"
#include "services/project/project_disk_sync_helper.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Holds the replacement set by setNeighbours; while it is empty, resolve uses the application's
// own functions.
std::optional<CreateProjectResumeHelper::Neighbours>& overridden()
{
    static std::optional<CreateProjectResumeHelper::Neighbours> neighbours;
    return neighbours;
}

} // namespace

CreateProjectResumeHelper::Neighbours CreateProjectResumeHelper::applicationNeighbours(GetStorageHelper& storage)
{
    Neighbours n;
    // Captures the storage by reference, so it has to outlive the returned functions.
    n.resolveMemberProjectRoot = [&storage](QString uid, ProjectModel project) {
        return ProjectCollaboratorWorkspaceHelper::resolveMemberProjectRoot(storage, std::move(uid), std::move(project));
    };
    n.isFirebaseConnected = [](QString projectId, QString) {
        return FirebaseProjectSetupHelper::isFirebaseConnected(std::move(projectId));
    };
    n.hasRemoteState = [](QString projectId) -> QCoro::Task<bool> {
        auto reading = ProjectCloudPushHistoryStore::getHead(projectId);
        const std::optional<CloudSyncHead> head = co_await reading;
        // A project without a head counts as having no remote state.
        co_return head && head->hasRemoteState();
    };
    return n;
}

// Passing nullopt brings the application's functions back. A resolve already under way keeps the
// copy it took.
void CreateProjectResumeHelper::setNeighbours(std::optional<Neighbours> neighbours)
{
    overridden() = std::move(neighbours);
}

QString CreateProjectResumeHelper::foreignFolderMessage(const QString& folder)
{
    return QStringLiteral("The project folder %1 holds files that are not a Flutter or web project. "
                          "Move them elsewhere, then open the project again.")
        .arg(folder);
}

// Ends in one of three ways: an empty decision when nothing has to resume, arguments with the step
// to resume at, or a message when the folder must not be written. The storage is a reference and
// has to live until the task is done.
QCoro::Task<CreateProjectResumeDecision> CreateProjectResumeHelper::resolve(GetStorageHelper& storage, QString uid,
                                                                          ProjectModel project)
{
    const Neighbours n = overridden() ? *overridden() : applicationNeighbours(storage);
    std::optional<QString> folder;
    auto resolving = n.resolveMemberProjectRoot(uid, project);
    folder = co_await resolving;
    // The path in the project document is only asked when the member's own folder is not found. If
    // no supported root is found there, the plain path is kept, so the checks below can still see
    // what lies in it.
    if (!folder && project.localDiskPath && !project.localDiskPath->trimmed().isEmpty()) {
        const QString path = project.localDiskPath->trimmed();
        folder = ProjectDiskSyncHelper::resolveSupportedProjectRoot(path).value_or(path);
    }
    if (folder && QFileInfo(*folder).isDir() && ProjectDiskSyncHelper::isSupportedProjectRoot(*folder)) {
        // With a usable folder, only a missing Firebase connection can call for a resume, and only
        // for types that need one.
        if (ProjectType::fromId(project.typeId).requiresFirebase) {
            auto asking = n.isFirebaseConnected(project.uid, *folder);
            if (!co_await asking)
                co_return CreateProjectResumeDecision{
                    CreateProjectResumeArgs{project, CreateProjectResumeStep::firebase, folder}, std::nullopt};
        }
        co_return CreateProjectResumeDecision{};
    }
    // Asked only without a usable local folder. Existing remote state means the project was set up
    // before, so setup is not run again.
    auto remote = n.hasRemoteState(project.uid);
    if (co_await remote)
        co_return CreateProjectResumeDecision{};
    // Setting up again writes into the folder; only a missing or empty one
    // may be written.
    if (folder && QFileInfo(*folder).exists()) {
        const QDir dir(*folder);
        // Hidden and system entries count, so a folder holding just .git is not empty. A plain
        // file at the path is not empty either, because isDir is false.
        const bool empty = QFileInfo(*folder).isDir() &&
                           dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
        if (!empty)
            co_return CreateProjectResumeDecision{std::nullopt, foreignFolderMessage(*folder)};
    }
    // The folder may be unset here, when neither source gave a path.
    co_return CreateProjectResumeDecision{CreateProjectResumeArgs{project, CreateProjectResumeStep::setup, folder},
                                          std::nullopt};
}
