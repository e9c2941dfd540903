/*
 * Keeps in-memory sets and hashes keyed by project id and answers questions about unsaved work
 * from them. A changed path is normalized and filtered, then recorded in m_noted and, when asked,
 * in m_assumedPending; the first noting can also raise the stored status and emit changed().
 * Status reads prefer m_statuses and fall back to the local key-value store for the last sync
 * time. The editor, account and composer neighbours may each be null, so code that needs one tests
 * it first. The composer coroutines watch the controller through a QPointer because it may be
 * destroyed while they are suspended.
 */
#include "controller/project_sync_controller/controller_project_sync.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "infra/logging/log_categories.h"
#include "services/project/orvane_cursor_skill_sync_helper.h"
#include "services/project/project_disk_sync_helper.h"
#include "services/project/project_workspace_helper.h"

#include <QDebug>

#include <algorithm>

ControllerProjectSync::ControllerProjectSync(ProjectSyncNeighbours neighbours)
    : m_neighbours(std::move(neighbours))
{
}

ControllerProjectSync::~ControllerProjectSync() = default;

void ControllerProjectSync::noteLocalPathChanged(const QString& path, const QString& projectId,
                                                 bool assumePendingChanges, bool force)
{
    (void)force;
    if (path.isEmpty())
        return;
    // Normalizing comes first because the sets compare exact strings; clearing and querying
    // normalize the same way.
    QString normalized = ProjectDiskSyncHelper::normalizePath(path);
    if (m_neighbours.editor) {
        if (const std::optional<QString> resolved = m_neighbours.editor->resolveEditorRelativePath(normalized);
            resolved && !resolved->isEmpty())
            normalized = *resolved;
    }
    // Both filters judge the final name, after the editor had its chance to resolve it.
    if (OrvaneCursorSkillSyncHelper::isOrvaneLeakPath(normalized))
        return;
    if (!ProjectDiskSyncHelper::shouldIncludeInCloudSync(normalized))
        return;
    // operator[] creates the project's entry, and hasNotedLocalChanges tests for the key alone.
    // Taking the reference before the filters would therefore leave an empty entry for a rejected
    // path and report changes that do not exist.
    NotedPaths& noted = m_noted[projectId];
    // A repeated path stops here, so it neither moves in the order nor emits changed() again.
    if (noted.members.contains(normalized))
        return;
    // The set answers lookups and the list keeps the order; both must change together, here and in
    // clearLocalPathChanged.
    noted.members.insert(normalized);
    noted.order.append(normalized);
    if (assumePendingChanges)
        m_assumedPending[projectId].insert(normalized);
    markStatusAfterNewPath(projectId);
}

void ControllerProjectSync::markStatusAfterNewPath(const QString& projectId)
{
    const ProjectCloudSyncStatus status = statusForProject(projectId);
    // A project that never synced in this installation shows no pending count.
    if (!status.lastSyncedAt)
        return;
    // The counts are floors, not a tally of noted paths: a pending count of 0 becomes 1, while 5
    // stays 5. Once stored, this entry is what statusForProject reads instead of the local store.
    m_statuses.insert(projectId,
                      status.copyWith({.hasPendingChanges = true,
                                       .pendingUploadCount = std::max(status.pendingUploadCount, 1),
                                       .userVisiblePendingUploadCount = std::max(status.displayPendingUploadCount(), 1)}));
    Q_EMIT changed();
}

// Forgets the path in both collections. The stored status keeps its pending counts and changed()
// is not emitted.
void ControllerProjectSync::clearLocalPathChanged(const QString& path, const QString& projectId,
                                                  bool restoredToCloudBaseline)
{
    const QString normalized = ProjectDiskSyncHelper::normalizePath(path);
    if (auto noted = m_noted.find(projectId); noted != m_noted.end()) {
        noted->members.remove(normalized);
        noted->order.removeAll(normalized);
        // An emptied entry must go, since the mere presence of the key means the project has
        // changes.
        if (noted->members.isEmpty())
            m_noted.erase(noted);
    }
    if (auto assumed = m_assumedPending.find(projectId); assumed != m_assumedPending.end()) {
        assumed->remove(normalized);
        if (assumed->isEmpty())
            m_assumedPending.erase(assumed);
    }
    if (restoredToCloudBaseline)
        tryOptimisticSavedWhenEditorClean(projectId);
}

bool ControllerProjectSync::hasNotedLocalChanges(const QString& projectId) const
{
    return m_noted.contains(projectId);
}

QStringList ControllerProjectSync::notedPaths(const QString& projectId) const
{
    // value() gives an empty list for an unknown project without inserting an entry, which
    // operator[] would do.
    return m_noted.value(projectId).order;
}

bool ControllerProjectSync::isAssumedPending(const QString& path, const QString& projectId) const
{
    return m_assumedPending.value(projectId).contains(ProjectDiskSyncHelper::normalizePath(path));
}

// Asks the cheap in-memory sources first, the editor's dirty state and the noted paths, and reads
// the disk last. Without a clean baseline, a project folder or a readable file there is nothing to
// compare, and the answer is false.
bool ControllerProjectSync::pathHasPendingSaveDiff(const QString& path, const QString& projectId) const
{
    const QString normalized = ProjectDiskSyncHelper::normalizePath(path);
    if (normalized.isEmpty())
        return false;
    ProjectSyncEditorSession* editor = m_neighbours.editor.get();
    if (editor && editor->isPathDirty(normalized))
        return true;
    if (m_noted.value(projectId).members.contains(normalized))
        return true;
    if (!editor)
        return false;
    const std::optional<QString> clean = editor->syncedCleanContentForPath(normalized);
    if (!clean)
        return false;
    const QString folder = editor->projectFolder().trimmed();
    if (folder.isEmpty())
        return false;
    const std::optional<QString> onDisk = ProjectWorkspaceHelper::readFileSync(folder, normalized);
    return onDisk && *onDisk != *clean;
}

ProjectCloudSyncStatus ControllerProjectSync::statusForProject(const QString& projectId) const
{
    ProjectCloudSyncStatus status;
    if (const auto stored = m_statuses.constFind(projectId); stored != m_statuses.cend()) {
        status = *stored;
    } else {
        // The fallback is not cached, so the local store is read on each call until a status is
        // stored for the project.
        status = ProjectCloudSyncStatus::defaultStatus();
        status.lastSyncedAt = loadPersistedLastSyncedAt(projectId);
    }
    // No project keeps a positive floor.
    return projectCloudStatusWithVisiblePendingFloor(status, 0);
}

void ControllerProjectSync::tryOptimisticSavedWhenEditorClean(const QString& projectId)
{
    // Looked at, never acted upon: saving is the git controller's.
    (void)notedPaths(projectId);
    (void)m_assumedPending.value(projectId);
    if (m_neighbours.editor)
        (void)m_neighbours.editor->hasVisibleUnsavedEdits();
    (void)statusForProject(projectId);
}

void ControllerProjectSync::markUncleanEditorSession(const QString& projectId)
{
    appContainer().read(localKeyValueStore).setByKey(uncleanSessionPrefix + projectId, true);
}

void ControllerProjectSync::clearUncleanEditorSession(const QString& projectId)
{
    appContainer().read(localKeyValueStore).setByKey(uncleanSessionPrefix + projectId, QVariant());
}

std::optional<QDateTime> ControllerProjectSync::loadPersistedLastSyncedAt(const QString& projectId) const
{
    const QString text = appContainer().read(localKeyValueStore).getByKey(lastSyncedPrefix + projectId).toString();
    if (text.isEmpty())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Conversion keeps the instant and changes only the zone: 10:00Z reads as 12:00 where local
    // time is UTC+2. Text that does not parse counts as no sync time.
    return at.isValid() ? std::optional(at.toLocalTime()) : std::nullopt;
}

void ControllerProjectSync::beginProvisioningCloudInit(const QString& projectId)
{
    if (!projectId.isEmpty())
        m_provisioning.insert(projectId);
}

void ControllerProjectSync::endProvisioningCloudInit(const QString& projectId)
{
    // Membership is a set, not a counter, so one end undoes any number of begins for the same id.
    m_provisioning.remove(projectId);
}

bool ControllerProjectSync::isProvisioningCloudInit(const QString& projectId) const
{
    return m_provisioning.contains(projectId);
}

QCoro::Task<std::optional<QString>> ControllerProjectSync::syncProject(bool skipAssistantTurnGuard,
                                                                       bool skipFirebaseSetupGuard)
{
    (void)skipAssistantTurnGuard, (void)skipFirebaseSetupGuard;
    co_return std::nullopt;
}

QCoro::Task<void> ControllerProjectSync::saveAfterFirebaseSetup(QString projectId)
{
    if (isProvisioningCloudInit(projectId))
        co_return;
    if (!m_neighbours.account || !m_neighbours.account->findProject(projectId))
        co_return;
    // Pending disk revision notices go out before the sync step starts.
    if (m_neighbours.editor)
        m_neighbours.editor->flushPendingDiskRevisionNotify();
    auto syncing = syncProject(true, true);
    const std::optional<QString> message = co_await syncing;
    if (message)
        qCWarning(lcProject).noquote() << QStringLiteral("ControllerProjectSync.saveAfterFirebaseSetup: ") + *message;
}

// The id is taken by value because a reference parameter could dangle once the coroutine suspends.
QCoro::Task<void> ControllerProjectSync::prefetchOtherProjectsForComposer(QString projectId)
{
    if (!m_neighbours.account || !m_neighbours.composer)
        co_return;
    const std::optional<QString> uid = m_neighbours.account->signedInUserId();
    if (!uid || uid->isEmpty())
        co_return;
    const QStringList pinned = m_neighbours.composer->pinnedProjectIds();
    if (pinned.isEmpty())
        co_return;
    QPointer<ControllerProjectSync> self(this);
    // The limit is applied before the current project is skipped: with eight pinned, six are
    // fetched, and if the current one is among them five are prepared.
    auto fetching = m_neighbours.composer->fetchProjectsByIds(*uid, pinned.mid(0, composerPrefetchLimit));
    const QList<ProjectModel> projects = co_await fetching;
    for (const ProjectModel& project : projects) {
        // Checked on each round because the controller may have gone during the fetch or the
        // previous preparation.
        if (!self)
            co_return;
        if (project.uid == projectId)
            continue;
        // Awaited one at a time; an exception from one preparation leaves the loop and the
        // remaining projects are not prepared.
        auto preparing = prefetchProjectForComposerContext(project);
        co_await preparing;
    }
}

QCoro::Task<void> ControllerProjectSync::prefetchProjectForComposerContext(ProjectModel project)
{
    const QString projectId = project.uid;
    if (m_composerPrefetch.contains(projectId))
        co_return;
    (void)statusForProject(projectId);
    const std::optional<QString> uid = m_neighbours.account ? m_neighbours.account->signedInUserId() : std::nullopt;
    if (!uid || uid->isEmpty() || !m_neighbours.composer)
        co_return;
    if (!project.memberUids.contains(*uid))
        co_return;
    // No suspension lies between the lookup above and this insert, so on one thread two calls for
    // the same project cannot both get past the check.
    m_composerPrefetch.insert(projectId);
    QPointer<ControllerProjectSync> self(this);
    // The id leaves the set also when a step fails; the failure goes on to the caller.
    struct Leave {
        // The destructor can run after the controller is gone, hence the guarded pointer.
        QPointer<ControllerProjectSync> owner;
        QString id;
        ~Leave()
        {
            if (owner)
                owner->m_composerPrefetch.remove(id);
        }
    } leave{self, projectId};
    auto preparing = m_neighbours.composer->ensureLocalWorkspace(*uid, project);
    co_await preparing;
    // Must precede syncProject, which is called on this object; returning here still runs the
    // Leave destructor.
    if (!self)
        co_return;
    auto syncing = syncProject();
    co_await syncing;
}
