// ControllerDashboard's project deletion: one project from its card, every
// project of the user for account deletion, and the retry of deletions whose
// cloud part failed.
//
// Order of one deletion: the gates (signed in, a role that may delete, the
// owner named in the stored project document), the linked Firebase project,
// the editor lets go of the project, the cloud data, then what this computer
// keeps (caches, and on request the folder), then the dashboard. A folder is
// never removed before the cloud data is gone, unless the project has no
// cloud document at all.

#include "controller/dashboard_controller/controller_dashboard.h"
#include "controller/app_controllers/app_controllers.h"

#include "infra/analytics/product_analytics_helper.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "services/firebase/linked_firebase_projects.h"
#include "services/ide/ide_task_progress_helper.h"
#include "services/project/project_deletion_teardown.h"
#include "services/project/project_export_helper.h"
#include "services/project/project_pending_deletion_store.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>
#include <QPointer>

#include <stdexcept>

namespace {

const QString deletingProjectTitle = QString::fromUtf8("Deleting project\u2026");
const QString deletingProjectsTitle = QString::fromUtf8("Deleting projects\u2026");

void print(const QString& line)
{
    qCWarning(lcProject).noquote() << line;
}

struct DeletionFailed : std::runtime_error {
    DeletionFailed() : std::runtime_error("Could not delete project") {}
};

void reportTo(const ProjectDeletionProgress& onProgress, double fraction, const QString& detail)
{
    if (onProgress)
        onProgress(fraction, detail);
}

} // namespace

QString ControllerDashboard::deletionSuccessText(const ProjectDeletionRecord& record)
{
    QStringList warnings;
    if (record.localDeletionWarning && !record.localDeletionWarning->trimmed().isEmpty())
        warnings << record.localDeletionWarning->trimmed();
    if (record.firebaseWarning && !record.firebaseWarning->trimmed().isEmpty())
        warnings << firebaseWarningText;
    if (warnings.isEmpty())
        return QStringLiteral("Project deleted");
    return QStringLiteral("Project deleted. ") + warnings.join(QLatin1Char(' '));
}

void ControllerDashboard::dropProjectLocally(const QString& projectId)
{
    if (m_deps.deletion.openProject) {
        const std::optional<QString> selected = m_deps.deletion.openProject->selectedProjectId();
        if (selected && *selected == projectId)
            m_deps.deletion.openProject->clearProject();
    }
    removeProjectLocally(projectId);
}

QCoro::Task<bool> ControllerDashboard::deleteProject(QString projectId, bool deleteFirebase, bool deleteLocalFiles)
{
    const std::optional<ProjectModel> remembered = projectById(projectId);
    // The card goes at once; an open project stays selected until the
    // teardown lets go of it, so that the teardown runs.
    if (remembered)
        removeProjectLocally(projectId);
    const QPointer<ControllerDashboard> self(this);
    IdeTaskProgressHelper::Options<ProjectDeletionRecord> options;
    options.onSuccess = [](const ProjectDeletionRecord& record) { return deletionSuccessText(record); };
    options.onError = [](const QString&) { return deletionFailureText; };
    bool deleted = false;
    try {
        auto running = IdeTaskProgressHelper::run<ProjectDeletionRecord>(
            [this, self, projectId, deleteFirebase, deleteLocalFiles,
             remembered]() -> QCoro::Task<ProjectDeletionRecord> {
                DeletionRequest request;
                request.projectId = projectId;
                request.choice = {deleteFirebase, deleteLocalFiles};
                request.knownLocalDiskPath = remembered ? remembered->localDiskPath : std::nullopt;
                request.knownProject = remembered;
                request.skipDashboardRemoval = true;
                request.onProgress = [](double fraction, const QString& detail) {
                    IdeTaskProgressHelper::updateProgress(detail, fraction, deletingProjectTitle);
                };
                if (!self)
                    throw DeletionFailed();
                auto steps = deleteProjectSteps(request);
                const ProjectDeletionRecord record = co_await steps;
                if (!record.success)
                    throw DeletionFailed();
                ProductAnalyticsHelper::projectDeleted(deleteFirebase, deleteLocalFiles);
                co_return record;
            },
            deletingProjectTitle, options);
        co_await running;
        deleted = true;
    } catch (const std::exception& error) {
        print(QStringLiteral("ControllerDashboard.deleteProject: ") + ErrorText::of(error));
        deleted = false;
    }
    if (!self)
        co_return deleted;
    if (!deleted && remembered) {
        m_hiddenProjectIds.remove(projectId);
        upsertProjectLocally(*remembered);
    }
    co_return deleted;
}

QCoro::Task<ProjectDeletionRecord> ControllerDashboard::deleteProjectSteps(DeletionRequest request)
{
    const QString id = request.projectId;
    const ProjectDeletionProgress& onProgress = request.onProgress;
    const QPointer<ControllerDashboard> self(this);
    const ProjectDeletionNeighbours n = m_deps.deletion;
    reportTo(onProgress, 0.05, QString::fromUtf8("Preparing deletion\u2026"));
    const QString uid = member();
    if (uid.isEmpty() || id.trimmed().isEmpty() || !n.cloud)
        co_return ProjectDeletionRecord{};

    std::optional<ProjectModel> listed = projectById(id);
    if (!listed)
        listed = request.knownProject;
    std::optional<QString> localDiskPath = listed ? listed->localDiskPath : std::nullopt;
    if (!localDiskPath || localDiskPath->trimmed().isEmpty())
        localDiskPath = request.knownLocalDiskPath;
    const UserRole role = memberRole();
    if (!userRoleCanDeleteProject(role)) {
        print(QStringLiteral("ControllerDashboard._deleteProject: blocked for role ") + userRoleText(role));
        co_return ProjectDeletionRecord{};
    }
    if (listed && !listed->isOwner(uid)) {
        print(QStringLiteral("ControllerDashboard._deleteProject: not the owner of ") + id);
        co_return ProjectDeletionRecord{};
    }
    // The owner is whom the stored document names, listed or not; a project
    // without a document has nothing in the cloud to remove.
    auto reading = n.cloud->readProject(id);
    const FirestoreDocumentRead stored = co_await reading;
    if (!self)
        co_return ProjectDeletionRecord{};
    if (stored.failed()) {
        print(QStringLiteral("ControllerDashboard._deleteProject: cannot read project ") + id);
        co_return ProjectDeletionRecord{};
    }
    const bool localOnly = !stored.exists();
    if (!localOnly && !ProjectModel::fromMap(stored.document).isOwner(uid)) {
        print(QStringLiteral("ControllerDashboard._deleteProject: not the owner of ") + id);
        ProjectPendingDeletionStore::forget(appContainer().read(localKeyValueStore),
                                            uid, id); // no longer this user's to delete
        co_return ProjectDeletionRecord{};
    }

    std::optional<QString> linkedFirebase;
    if (request.choice.deleteFirebase && n.firebase && !localOnly) {
        reportTo(onProgress, 0.1, QString::fromUtf8("Loading linked Firebase project\u2026"));
        try {
            auto resolving = n.firebase->resolveLinkedFirebaseProject(localDiskPath, id);
            linkedFirebase = co_await resolving;
        } catch (...) {
            print(QStringLiteral("ControllerDashboard._deleteProject: linked Firebase project \u2014 ") +
                  ErrorText::of(std::current_exception()));
        }
    }

    if (n.openProject) {
        auto teardown = ProjectDeletionTeardown::tearDownDeletingProject(*n.openProject, id);
        co_await teardown;
    }

    ProjectDeletionRecord record;
    ProjectDeletionHelper helper(n.cloud, n.localTraces, appContainer().read(localKeyValueStore));
    if (!localOnly) {
        reportTo(onProgress, 0.28, QString::fromUtf8("Removing project from cloud\u2026"));
        ProjectDeletionHelper::RemoteOptions remote;
        remote.onProgress = [onProgress](double fraction, const QString& detail) {
            reportTo(onProgress, 0.28 + 0.55 * fraction, detail);
        };
        if (linkedFirebase && n.firebase) {
            const std::shared_ptr<LinkedFirebaseProjects> firebase = n.firebase;
            const QString firebaseId = *linkedFirebase;
            remote.beforeDeleteDocument = [firebase, firebaseId]() -> QCoro::Task<void> {
                auto deleting = firebase->deleteLinkedFirebaseProject(firebaseId);
                co_await deleting;
            };
            remote.onActionFailed = [&record](const QString& error) {
                print(QStringLiteral("ControllerDashboard._deleteProject: Firebase cleanup failed \u2014 ") + error);
                record.firebaseWarning = error;
            };
        }
        auto removing = helper.deleteRemoteProject(uid, id, remote);
        const bool gone = co_await removing;
        if (!gone) {
            // The folder stays; the next dashboard load tries again.
            ProjectPendingDeletionStore::record(appContainer().read(localKeyValueStore),
                uid, {id, request.choice.deleteFirebase, request.choice.deleteLocalFiles, localDiskPath});
            co_return ProjectDeletionRecord{};
        }
    }
    ProjectPendingDeletionStore::forget(appContainer().read(localKeyValueStore), uid, id);

    reportTo(onProgress, 0.85, QString::fromUtf8("Clearing local project cache\u2026"));
    helper.clearLocalProjectCache(id);
    if (request.choice.deleteLocalFiles) {
        reportTo(onProgress, 0.9, QString::fromUtf8("Removing local project files\u2026"));
        try {
            auto resolving = ProjectExportHelper::resolveManagedProjectPath(localDiskPath, id);
            const std::optional<QString> managed = co_await resolving;
            auto deleting = ProjectExportHelper::deleteManagedLocalProject(managed ? managed : localDiskPath, id);
            record.localDeletionWarning = co_await deleting;
        } catch (...) {
            print(QStringLiteral("ControllerDashboard._deleteProject: local folder \u2014 ") +
                  ErrorText::of(std::current_exception()));
            record.localDeletionWarning = ProjectExportHelper::localDeletionWarning;
        }
    }

    reportTo(onProgress, 0.98, QString::fromUtf8("Updating dashboard\u2026"));
    if (self && !request.skipDashboardRemoval)
        dropProjectLocally(id);
    record.success = true;
    co_return record;
}

QCoro::Task<std::optional<QList<ProjectModel>>> ControllerDashboard::projectsForAccountDeletion()
{
    const QString uid = member();
    if (uid.isEmpty() || !m_deps.deletion.ownedProjects)
        co_return std::nullopt;
    const UserRole role = memberRole();
    // Projects the role may not delete stay, and so do other memberships.
    if (!userRoleCanDeleteProject(role))
        co_return QList<ProjectModel>{};
    auto querying = m_deps.deletion.ownedProjects->fetchOwnedProjects(uid);
    const std::optional<QList<ProjectModel>> found = co_await querying;
    if (!found)
        co_return std::nullopt;
    QList<ProjectModel> owned;
    for (const ProjectModel& project : *found)
        if (project.isOwner(uid))
            owned.append(project);
    co_return owned;
}

QCoro::Task<bool> ControllerDashboard::deleteAllUserProjects(QList<ProjectModel> projects,
                                                             QHash<QString, ProjectDeletionChoice> choices,
                                                             ProjectDeletionProgress onProgress)
{
    const QString uid = member();
    if (uid.isEmpty())
        co_return false;
    const UserRole role = memberRole();
    if (!userRoleCanDeleteProject(role))
        co_return true;
    if (!onProgress)
        onProgress = [](double fraction, const QString& detail) {
            IdeTaskProgressHelper::updateProgress(detail, fraction, deletingProjectsTitle);
        };
    const QPointer<ControllerDashboard> self(this);
    QList<ProjectModel> owned;
    for (const ProjectModel& project : projects)
        if (project.isOwner(uid))
            owned.append(project);
    const int count = int(owned.size());
    for (int i = 0; i < count; ++i) {
        const ProjectModel& project = owned.at(i);
        DeletionRequest request;
        request.projectId = project.uid;
        request.choice = choices.value(project.uid);
        request.knownLocalDiskPath = project.localDiskPath;
        request.knownProject = project;
        request.onProgress = [onProgress, i, count](double fraction, const QString& detail) {
            onProgress((i + fraction) / count, QStringLiteral("(%1/%2) ").arg(i + 1).arg(count) + detail);
        };
        auto steps = deleteProjectSteps(request);
        const ProjectDeletionRecord record = co_await steps;
        if (!self || !record.success)
            co_return false;
    }
    co_return true;
}

QCoro::Task<void> ControllerDashboard::retryPendingDeletions()
{
    const QString uid = member();
    if (uid.isEmpty() || m_retryingPendingDeletions)
        co_return;
    const QList<PendingProjectDeletion> pending = ProjectPendingDeletionStore::load(appContainer().read(localKeyValueStore),
                                                                                    uid);
    if (pending.isEmpty())
        co_return;
    m_retryingPendingDeletions = true;
    const QPointer<ControllerDashboard> self(this);
    for (const PendingProjectDeletion& deletion : pending) {
        DeletionRequest request;
        request.projectId = deletion.projectId;
        request.choice = {deletion.deleteFirebase, deletion.deleteLocalFiles};
        request.knownLocalDiskPath = deletion.localDiskPath;
        auto steps = deleteProjectSteps(request);
        const ProjectDeletionRecord record = co_await steps;
        if (!self)
            co_return;
        if (record.success)
            ProductAnalyticsHelper::projectDeleted(deletion.deleteFirebase, deletion.deleteLocalFiles);
        else
            print(QStringLiteral("ControllerDashboard: the deletion of %1 failed again").arg(deletion.projectId));
    }
    m_retryingPendingDeletions = false;
}
