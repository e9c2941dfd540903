#pragma once
// Cloud sync of the open project. Stand-in until the source-control issue
// lands: no auto-sync and no remote-change watch run; the provisioning set
// and the unclean-session marks are kept as the opening and creating flows
// need them.

#include "infra/locale/get_storage_helper.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QSet>

#include <optional>

class ControllerProjectSync : public QObject {
    Q_OBJECT
public:
    static inline const QString uncleanSessionPrefix = QStringLiteral("project_unclean_editor_session_");
    static inline const QString lastSyncedPrefix = QStringLiteral("project_cloud_sync_");

    ControllerProjectSync() = default;

    void stopAutoSync() {}
    void stopWatchingRemoteChanges() {}
    // Least form until the composer's project picker lands: nothing to prefetch.
    void prefetchOtherProjectsForComposer(const QString& projectId) { (void)projectId; }
    // A local file differs from (or is back at) its cloud copy; nothing is
    // tracked until cloud sync lands.
    void noteLocalPathChanged(const QString& path, const QString& projectId, bool assumePendingChanges)
    {
        (void)path, (void)projectId, (void)assumePendingChanges;
    }
    void clearLocalPathChanged(const QString& path, const QString& projectId, bool restoredToCloudBaseline)
    {
        (void)path, (void)projectId, (void)restoredToCloudBaseline;
    }

    void beginProvisioningCloudInit(const QString& projectId)
    {
        if (!projectId.isEmpty())
            m_provisioning.insert(projectId);
    }
    void endProvisioningCloudInit(const QString& projectId) { m_provisioning.remove(projectId); }
    bool isProvisioningCloudInit(const QString& projectId) const { return m_provisioning.contains(projectId); }

    void markUncleanEditorSession(const QString& projectId)
    {
        GetStorageHelper::instance().setByKey(uncleanSessionPrefix + projectId, true);
    }
    void clearUncleanEditorSession(const QString& projectId)
    {
        GetStorageHelper::instance().setByKey(uncleanSessionPrefix + projectId, QVariant());
    }
    // The last cloud sync kept locally (an ISO-8601 text), or none.
    std::optional<QDateTime> loadPersistedLastSyncedAt(const QString& projectId) const
    {
        const QVariant value = GetStorageHelper::instance().getByKey(lastSyncedPrefix + projectId);
        const QDateTime at = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return at.isValid() ? std::optional(at) : std::nullopt;
    }

Q_SIGNALS:
    void changed();

private:
    QSet<QString> m_provisioning;
};
