#pragma once
// The per-project bookkeeping around cloud saving: which files changed locally
// since the last cloud save ("noted" paths, with those noted as surely pending),
// a status per project, the two local-store flags (last sync time, an open
// editor session), the projects whose first version is being provisioned, and
// the background preparation of other projects the composer may reference.
//
// Saving itself is the git controller's: this controller runs no automatic
// sync and watches no remote changes. syncProject completes at once with no
// message, and the hooks that would start or stop background sync keep their
// callers' shape without an effect.

#include "controller/project_sync_controller/project_sync_neighbours.h"
#include "model/sync/project_cloud_sync_status.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class ControllerProjectSync : public QObject {
    Q_OBJECT
public:
    static inline const QString uncleanSessionPrefix = QStringLiteral("project_unclean_editor_session_");
    static inline const QString lastSyncedPrefix = QStringLiteral("project_cloud_sync_");
    // How many pinned projects the composer prefetch prepares.
    static constexpr int composerPrefetchLimit = 6;

    explicit ControllerProjectSync(ProjectSyncNeighbours neighbours);
    ~ControllerProjectSync() override;

    // --- noted paths -------------------------------------------------------
    // `force` is accepted for callers that bypass a suppression of recently
    // synced paths; no path is ever suppressed, so it changes nothing.
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges = false,
                              bool force = false);
    void clearLocalPathChanged(const QString& path, const QString& projectId, bool restoredToCloudBaseline = false);
    bool hasNotedLocalChanges(const QString& projectId) const;
    // A copy of the project's noted paths, in the order they were noted.
    QStringList notedPaths(const QString& projectId) const;
    bool isAssumedPending(const QString& path, const QString& projectId) const;
    // Whether the file differs from its last saved state.
    bool pathHasPendingSaveDiff(const QString& path, const QString& projectId) const;
    ProjectCloudSyncStatus statusForProject(const QString& projectId) const;
    // Reads the project's bookkeeping and changes nothing.
    void tryOptimisticSavedWhenEditorClean(const QString& projectId);

    // --- local-store flags and provisioning ---------------------------------
    void markUncleanEditorSession(const QString& projectId);
    void clearUncleanEditorSession(const QString& projectId);
    // The last cloud sync kept locally (an ISO-8601 text), or none.
    std::optional<QDateTime> loadPersistedLastSyncedAt(const QString& projectId) const;
    void beginProvisioningCloudInit(const QString& projectId);
    void endProvisioningCloudInit(const QString& projectId);
    bool isProvisioningCloudInit(const QString& projectId) const;

    // --- sync hooks ----------------------------------------------------------
    // Completes at once with no message.
    QCoro::Task<std::optional<QString>> syncProject(bool skipAssistantTurnGuard = false,
                                                    bool skipFirebaseSetupGuard = false);
    QCoro::Task<void> saveAfterFirebaseSetup(QString projectId);
    void ensureSessionBackgroundSync() {}
    void stopAutoSync() {}
    void stopWatchingRemoteChanges() {}

    // --- composer prefetch ---------------------------------------------------
    // Prepares the local workspaces of the first pinned projects other than
    // `projectId`, one after the other.
    QCoro::Task<void> prefetchOtherProjectsForComposer(QString projectId);
    // Prepares one project's workspace; a prefetch of a project already under
    // way returns at once.
    QCoro::Task<void> prefetchProjectForComposerContext(ProjectModel project);
    bool isPrefetchingForComposer(const QString& projectId) const { return m_composerPrefetch.contains(projectId); }

Q_SIGNALS:
    void changed();

private:
    struct NotedPaths {
        QStringList order;
        QSet<QString> members;
    };
    void markStatusAfterNewPath(const QString& projectId);

    ProjectSyncNeighbours m_neighbours;
    QHash<QString, ProjectCloudSyncStatus> m_statuses;
    QHash<QString, NotedPaths> m_noted;
    QHash<QString, QSet<QString>> m_assumedPending;
    QSet<QString> m_composerPrefetch;
    QSet<QString> m_provisioning;
};
