#pragma once
// The cloud-saving bookkeeping of one project as the screens read it, and the
// small rules around it. Download counts and storage bytes stay at their
// defaults in this program: nothing downloads changes outside git.

#include <QDateTime>
#include <QString>

#include <optional>

struct ProjectCloudSyncStatus {
    bool hasPendingChanges = false;
    int pendingUploadCount = 0;
    int pendingDownloadCount = 0;
    int userVisiblePendingUploadCount = -1;   // -1: show pendingUploadCount
    int userVisiblePendingDownloadCount = -1; // -1: show pendingDownloadCount
    std::optional<QDateTime> lastSyncedAt;    // local time
    qint64 cloudStorageBytes = 0;
    bool isCheckingPending = false;

    int displayPendingUploadCount() const
    {
        return userVisiblePendingUploadCount >= 0 ? userVisiblePendingUploadCount : pendingUploadCount;
    }
    int displayPendingDownloadCount() const
    {
        return userVisiblePendingDownloadCount >= 0 ? userVisiblePendingDownloadCount : pendingDownloadCount;
    }
    bool hasUserVisiblePendingCloudWork() const
    {
        return displayPendingUploadCount() >= 1 || displayPendingDownloadCount() >= 1;
    }

    // The values a copy may change; `lastSyncedAt` always stays.
    struct Changes {
        std::optional<qint64> cloudStorageBytes;
        std::optional<bool> hasPendingChanges;
        std::optional<bool> isCheckingPending;
        std::optional<int> pendingDownloadCount;
        std::optional<int> pendingUploadCount;
        std::optional<int> userVisiblePendingDownloadCount;
        std::optional<int> userVisiblePendingUploadCount;
    };
    ProjectCloudSyncStatus copyWith(const Changes& changes) const;

    static const ProjectCloudSyncStatus& defaultStatus();
    bool operator==(const ProjectCloudSyncStatus&) const = default;
};

// The status itself for a floor of 0 or less, or when it already shows at
// least `floor` pending uploads; otherwise a copy that does.
ProjectCloudSyncStatus projectCloudStatusWithVisiblePendingFloor(const ProjectCloudSyncStatus& status, int floor);

// Whether a running assistant turn of the selected project keeps the user from saving it by hand.
bool projectCloudIsAiTurnBlockingManualSave(bool hasPendingTurnWork, const QString& projectId,
                                            const std::optional<QString>& selectedProjectId);

// The age of `time` at `now` in whole units: "Just now", "5m ago", "3h ago",
// "6d ago", then the date ("2024-03-07") from 7 days on.
QString formatProjectCloudLastSynced(const QDateTime& time, const QDateTime& now);
// The same at the application clock's time.
QString formatProjectCloudLastSynced(const QDateTime& time);
