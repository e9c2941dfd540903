/*
 * Fetches a project's head document, parses it and holds the result for a short time. getHead
 * looks in the cache, then reads the document, then hands its map to fromMap; a text left in
 * `error` makes it discard the parsed head and cache nothing. The cache is shared by the whole
 * process and has no lock, so the calls belong on one thread.
 */
#include "services/project/project_cloud_push_history_store.h"

#include "infra/app_constant/app_constant.h"
#include "infra/clock/app_clock.h"
#include "infra/logging/log_categories.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"

#include <QDebug>
#include <QHash>

namespace {

struct CachedHeadEntry {
    CloudSyncHead head;
    QDateTime readAt;
};

// Project id -> the head last read; an entry found too old is removed.
QHash<QString, CachedHeadEntry>& headCache()
{
    static QHash<QString, CachedHeadEntry> cache;
    return cache;
}

void printFailure(const QString& error)
{
    qCWarning(lcProject).noquote() << QStringLiteral("ProjectCloudPushHistoryStore.getHead: ") + error;
}

} // namespace

CloudSyncHead CloudSyncHead::fromMap(const std::optional<QVariantMap>& map, QString* error)
{
    // Parsing goes on after a failure, so the returned head can be partly filled; a caller has to
    // test `error` before using it.
    CloudSyncHead head;
    if (!map)
        return head;
    using ProjectCloudManifestHelper::integerOf;
    // "updatedAt", "fingerprint" and "lastPushId" are not used by this program.
    head.cloudStorageBytes = integerOf(map->value(QStringLiteral("cloudStorageBytes")), error).value_or(0);
    head.syncMode = cloudPushTypeFromString(map->value(QStringLiteral("syncMode")).toString());
    head.fileIndex = ProjectCloudManifestHelper::parseFileIndex(*map, error).value_or(ProjectCloudManifestHelper::FileIndex{});
    head.deletedIndex =
        ProjectCloudManifestHelper::parseDeletedIndex(*map, error).value_or(ProjectCloudManifestHelper::DeletedIndex{});
    head.rev = integerOf(map->value(QStringLiteral("rev")), error).value_or(0);
    // Stays optional, unlike `rev`: a missing count is kept apart from a count of 0.
    head.fileCount = integerOf(map->value(QStringLiteral("fileCount")), error);
    return head;
}

QCoro::Task<std::optional<CloudSyncHead>> ProjectCloudPushHistoryStore::getHead(QString projectId)
{
    const QDateTime now = AppClock::instance().nowUtc();
    auto& cache = headCache();
    if (const auto cached = cache.constFind(projectId); cached != cache.cend()) {
        const qint64 ageMs = cached->readAt.msecsTo(now);
        // The age is scaled to microseconds: 5000 ms gives 5000000 and is still served, 5001 ms is
        // dropped and read anew.
        if (ageMs * 1000 <= headCacheLifetime.count())
            co_return cached->head;
        cache.remove(projectId);
    }
    auto reading = CRUDFirestore::readDocument(
        AppConstant::projectSubcollectionPath(projectId, AppConstant::pushHistoryCollection), headDocumentId);
    const FirestoreDocumentRead read = co_await reading;
    if (read.failed()) {
        printFailure(read.error ? read.error->toString() : QStringLiteral("the document could not be read"));
        co_return std::nullopt;
    }
    QVariantMap data = read.document;
    // Removed before the emptiness test, so a document holding nothing but "uid" counts as having
    // no head.
    data.remove(QStringLiteral("uid"));
    if (!read.exists() || data.isEmpty())
        co_return std::nullopt;
    QString error;
    const CloudSyncHead head = CloudSyncHead::fromMap(data, &error);
    if (!error.isEmpty()) {
        printFailure(error);
        co_return std::nullopt;
    }
    // The clock is read again, so the time the read took does not shorten the entry's life.
    cache.insert(projectId, CachedHeadEntry{head, AppClock::instance().nowUtc()});
    co_return head;
}
