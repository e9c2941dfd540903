#pragma once
// The push-history head of a project's cloud versions. Stand-in until the
// cloud-sync issue lands: no project has cloud versions yet.

#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

struct CloudSyncHead {
    bool snapshotMode = false;
    int fileIndexSize = 0;
    bool hasRemoteState() const { return snapshotMode || fileIndexSize > 0; }
};

class ProjectCloudPushHistoryStore {
public:
    static QCoro::Task<std::optional<CloudSyncHead>> getHead(QString projectId)
    {
        (void)projectId;
        co_return std::nullopt;
    }
    ProjectCloudPushHistoryStore() = delete;
};
