#pragma once
// The head of a project's cloud push history: the document
// "Projects/<projectId>/PushHistory/head", which summarises a project stored
// file by file or as one snapshot archive. Only read here; nothing in this
// program writes it. A process-wide cache keeps each head read for 5 seconds.

#include "model/sync/cloud_push_models.h"
#include "services/project/project_cloud_manifest_helper.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct CloudSyncHead {
    qint64 cloudStorageBytes = 0;
    CloudPushType syncMode = CloudPushType::files;
    ProjectCloudManifestHelper::FileIndex fileIndex;
    ProjectCloudManifestHelper::DeletedIndex deletedIndex;
    qint64 rev = 0;
    std::optional<qint64> fileCount;

    bool hasRemoteState() const { return syncMode == CloudPushType::snapshot || !fileIndex.isEmpty(); }

    // No map gives the default head. `error` is set when a value cannot be
    // represented (see ProjectCloudManifestHelper); the head is then unusable.
    static CloudSyncHead fromMap(const std::optional<QVariantMap>& map, QString* error = nullptr);
    bool operator==(const CloudSyncHead&) const = default;
};

class ProjectCloudPushHistoryStore {
public:
    static constexpr std::chrono::microseconds headCacheLifetime{5000000};
    static inline const QString headDocumentId = QStringLiteral("head");

    ProjectCloudPushHistoryStore() = delete;

    // The project's head, or none when it is missing, empty or unreadable
    // (printed). Only a head that was read is cached.
    static QCoro::Task<std::optional<CloudSyncHead>> getHead(QString projectId);
};
