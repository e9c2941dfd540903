/*
 * Derives changed copies of a project's cloud status and words the age of its last save. The rules
 * work on values and leave the status they are given untouched; only the one-argument formatter
 * reads the application clock.
 */
#include "model/sync/project_cloud_sync_status.h"

#include "infra/value/value_changes.h"
#include "infra/clock/app_clock.h"

#include <algorithm>

ProjectCloudSyncStatus ProjectCloudSyncStatus::copyWith(const Changes& changes) const
{
    // Starting from a full copy is what carries lastSyncedAt over, since Changes has no member for
    // it.
    ProjectCloudSyncStatus copy = *this;
    takeChange(copy.cloudStorageBytes, changes.cloudStorageBytes);
    takeChange(copy.hasPendingChanges, changes.hasPendingChanges);
    takeChange(copy.isCheckingPending, changes.isCheckingPending);
    takeChange(copy.pendingDownloadCount, changes.pendingDownloadCount);
    takeChange(copy.pendingUploadCount, changes.pendingUploadCount);
    takeChange(copy.userVisiblePendingDownloadCount, changes.userVisiblePendingDownloadCount);
    takeChange(copy.userVisiblePendingUploadCount, changes.userVisiblePendingUploadCount);
    return copy;
}

const ProjectCloudSyncStatus& ProjectCloudSyncStatus::defaultStatus()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ProjectCloudSyncStatus status;
    return status;
}

ProjectCloudSyncStatus projectCloudStatusWithVisiblePendingFloor(const ProjectCloudSyncStatus& status, int floor)
{
    if (floor <= 0)
        return status;
    // Both tests matter: a high enough count without the pending flag still needs a copy that sets
    // the flag.
    if (status.displayPendingUploadCount() >= floor && status.hasPendingChanges)
        return status;
    // With floor 3, pendingUploadCount 5 and a visible count of 1, the copy keeps 5 and shows 3.
    return status.copyWith({.hasPendingChanges = true,
                            .pendingUploadCount = std::max(floor, status.pendingUploadCount),
                            .userVisiblePendingUploadCount = floor});
}

bool projectCloudIsAiTurnBlockingManualSave(bool hasPendingTurnWork, const QString& projectId,
                                            const std::optional<QString>& selectedProjectId)
{
    return hasPendingTurnWork && selectedProjectId && *selectedProjectId == projectId;
}

QString formatProjectCloudLastSynced(const QDateTime& time, const QDateTime& now)
{
    // Negative when `time` lies after `now`, which then reads as "Just now".
    const qint64 seconds = time.secsTo(now);
    constexpr qint64 minute = 60, hour = 3600, day = 86400;
    if (seconds < minute)
        return QStringLiteral("Just now");
    // Whole division rounds down: 3599 seconds give "59m ago", 3600 give "1h ago".
    if (seconds < hour)
        return QStringLiteral("%1m ago").arg(seconds / minute);
    if (seconds < day)
        return QStringLiteral("%1h ago").arg(seconds / hour);
    if (seconds < 7 * day)
        return QStringLiteral("%1d ago").arg(seconds / day);
    // The calendar day is taken in local time, so it can differ from the UTC day.
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString formatProjectCloudLastSynced(const QDateTime& time)
{
    return formatProjectCloudLastSynced(time, AppClock::instance().nowUtc());
}
