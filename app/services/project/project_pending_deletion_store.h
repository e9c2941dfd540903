#pragma once
// Deletions whose cloud part failed, kept per account in the local store
// ("project_pending_deletions_v1_" + uid: a map from project id to the
// choices), so that the next dashboard load tries them again. The project's
// folder stays until the cloud part succeeds.

#include <QList>
#include <QString>

#include <optional>

struct PendingProjectDeletion {
    QString projectId;
    bool deleteFirebase = false;
    bool deleteLocalFiles = false;
    std::optional<QString> localDiskPath;
};

class GetStorageHelper;

namespace ProjectPendingDeletionStore {

inline constexpr const char* keyPrefix = "project_pending_deletions_v1_";

// In project id order; empty without a uid or a ready store.
QList<PendingProjectDeletion> load(GetStorageHelper& storage, const QString& uid);
void record(GetStorageHelper& storage, const QString& uid, const PendingProjectDeletion& deletion);
void forget(GetStorageHelper& storage, const QString& uid, const QString& projectId);

} // namespace ProjectPendingDeletionStore
