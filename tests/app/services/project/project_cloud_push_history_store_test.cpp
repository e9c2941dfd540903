// The cloud head: parsing its document and indexes, the 5-second head cache,
// and content hashes computed inline or on a worker.

#include "services/project/project_cloud_push_history_store.h"

#include "app/remote/firebase/crud_firestore/crud_fixture.h"
#include "infra/app_constant/app_constant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace crud_test;
using Manifest = ProjectCloudManifestHelper::FileIndex;

// Gives the braces a definite type, so an index entry nested in a larger literal becomes a
// QVariantMap value.
QVariantMap entry(std::initializer_list<std::pair<const QString, QVariant>> values)
{
    return QVariantMap(values);
}

TEST(CloudSyncHeadParse, RemoteStateAndTheDocumentsFields)
{
    EXPECT_EQ(CloudSyncHead::fromMap(std::nullopt), CloudSyncHead{});
    // Snapshot mode counts as remote state without any index. Files mode with an empty index does
    // not, nor does a syncMode that is not text.
    EXPECT_TRUE(CloudSyncHead::fromMap(QVariantMap{{"syncMode", "snapshot"}}).hasRemoteState());
    EXPECT_FALSE(CloudSyncHead::fromMap(QVariantMap{{"syncMode", "files"}, {"fileIndex", QVariantMap{}}}).hasRemoteState());
    EXPECT_FALSE(CloudSyncHead::fromMap(QVariantMap{{"syncMode", 7}}).hasRemoteState());

    QString error;
    // Mixes the number forms a document may hold: 1234.9 is cut to 1234, not rounded, and the text
    // "12" reads as 12. No syncMode is given, yet the mode comes out as files.
    const CloudSyncHead head = CloudSyncHead::fromMap(
        QVariantMap{{"cloudStorageBytes", 1234.9}, {"rev", "12"}, {"fileCount", qint64(3)},
                    {"updatedAt", "2026-01-01T00:00:00Z"}, {"fingerprint", "f"}, {"lastPushId", "x"},
                    {"fileIndex", QVariantMap{{"lib/a.dart", entry({{"s", 5}, {"m", qint64(1000)}, {"h", "ab"}})}}}},
        &error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(head.cloudStorageBytes, 1234);
    EXPECT_EQ(head.rev, 12);
    EXPECT_EQ(head.fileCount, 3);
    EXPECT_EQ(head.syncMode, CloudPushType::files);
    EXPECT_TRUE(head.hasRemoteState());
    EXPECT_EQ(head.fileIndex.value("lib/a.dart"),
              (CloudFileIndexRecord{QStringLiteral("ab"), QDateTime::fromMSecsSinceEpoch(1000).toLocalTime(), 5}));

    // Text that is no number and a bool both read as 0 for these fields, while an absent fileCount
    // stays empty, so "unknown" remains distinct from a count of zero.
    const CloudSyncHead bare = CloudSyncHead::fromMap(QVariantMap{{"cloudStorageBytes", "lots"}, {"rev", true}});
    EXPECT_EQ(bare.cloudStorageBytes, 0);
    EXPECT_EQ(bare.rev, 0);
    EXPECT_EQ(bare.fileCount, std::nullopt);

    // Numbers that cannot be represented spoil the head, not only the entry.
    for (const QVariantMap& broken :
         {QVariantMap{{"cloudStorageBytes", std::numeric_limits<double>::quiet_NaN()}},
          QVariantMap{{"rev", 1e300}},
          QVariantMap{{"fileIndex", QVariantMap{{"a", entry({{"s", 1}, {"m", qint64(9e15)}})}}}}}) {
        // Declared inside the loop so that a message from one row cannot satisfy the check of the
        // next. The rows are a NaN size, a rev far beyond 64 bits, and a time of 9e15 ms within a
        // single index entry.
        QString failure;
        CloudSyncHead::fromMap(broken, &failure);
        EXPECT_FALSE(failure.isEmpty()) << qPrintable(broken.keys().join(","));
    }
}

TEST(CloudSyncHeadParse, IndexEntriesAreKeptOrDroppedOneByOne)
{
    // Each key names the case its entry stands for. Valid and invalid entries share one index,
    // which shows that a bad entry is dropped without taking its neighbours along.
    const QVariantMap data{
        {"fileIndex",
         QVariantMap{
             {"fallback", entry({{"s", 12}, {"updatedAtMs", qint64(5)}})},
             {"no-size", entry({{"m", qint64(5)}})},
             {"size-text", entry({{"s", "40"}, {"m", qint64(5)}})},
             {"size-garbage", entry({{"s", "forty"}, {"sizeBytes", 40}, {"m", qint64(5)}})},
             {"real", entry({{"s", 7.8}, {"m", 9.9}})},
             {"short-wins", entry({{"s", 1}, {"sizeBytes", 2}, {"m", qint64(3)}, {"updatedAtMs", qint64(4)}})},
             {"not-a-map", 5},
             {"", entry({{"s", 1}, {"m", qint64(1)}})},
         }},
        {"deletedIndex",
         QVariantMap{
             {"gone", entry({{"m", qint64(20)}, {"h", "cd"}})},
             {"no-fallback", entry({{"updatedAtMs", qint64(20)}})},
         }},
    };
    const std::optional<Manifest> files = ProjectCloudManifestHelper::parseFileIndex(data);
    ASSERT_TRUE(files.has_value());
    // Four of the eight remain, listed in sorted order. "size-garbage" is dropped although its
    // sizeBytes is a good 40: the long name does not stand in for an `s` that is present but
    // unreadable. An empty path is dropped even with a valid entry.
    EXPECT_EQ(files->keys(), (QStringList{"fallback", "real", "short-wins", "size-text"}));
    // This entry has no `m`, so it is kept only because updatedAtMs supplies the time. Its missing
    // `h` leaves the hash empty and does not disqualify it.
    EXPECT_EQ(files->value("fallback").sizeBytes, 12);
    EXPECT_EQ(files->value("fallback").contentHash, std::nullopt);
    EXPECT_EQ(files->value("size-text").sizeBytes, 40);
    EXPECT_EQ(files->value("real").sizeBytes, 7);
    // Fractions of a millisecond are cut off: 9.9 becomes 9.
    EXPECT_EQ(files->value("real").lastModified.toMSecsSinceEpoch(), 9);
    // When both spellings are present the short one is used: `s` 1 over sizeBytes 2, and `m` 3
    // over updatedAtMs 4.
    EXPECT_EQ(files->value("short-wins").sizeBytes, 1);
    EXPECT_EQ(files->value("short-wins").lastModified.toMSecsSinceEpoch(), 3);

    const auto deleted = ProjectCloudManifestHelper::parseDeletedIndex(data);
    ASSERT_TRUE(deleted.has_value());
    // Unlike the file index, the deleted index does not accept updatedAtMs in place of `m`, so
    // "no-fallback" is dropped.
    EXPECT_EQ(deleted->keys(), QStringList{"gone"});
    EXPECT_EQ(deleted->value("gone").contentHash, QStringLiteral("cd"));
    EXPECT_EQ(deleted->value("gone").deletedAt.toMSecsSinceEpoch(), 20);

    // Absent, not a map, or nothing valid: none.
    EXPECT_EQ(ProjectCloudManifestHelper::parseFileIndex({}), std::nullopt);
    EXPECT_EQ(ProjectCloudManifestHelper::parseFileIndex({{"fileIndex", "x"}}), std::nullopt);
    // The only entry has a size but no time. Once it is dropped the result is nullopt, not an
    // empty index.
    EXPECT_EQ(ProjectCloudManifestHelper::parseFileIndex({{"fileIndex", QVariantMap{{"a", entry({{"s", 1}})}}}}),
              std::nullopt);
}

TEST(ProjectCloudContentHash, IsTheSha256OfTheBytesInlineBelowTheThresholdAndOnAWorkerFromIt)
{
    EXPECT_EQ(ProjectCloudManifestHelper::contentHashForBytes("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // One byte under the threshold and exactly at it, so a change from "below" to "up to" would
    // fail here.
    for (const qsizetype size : {qsizetype(AppConstant::backgroundOffloadBytes - 1), qsizetype(AppConstant::backgroundOffloadBytes)}) {
        SCOPED_TRACE(size);
        const QByteArray bytes(size, 'x');
        const auto hashed = startTask(ProjectCloudManifestHelper::contentHashForBytesAsync(bytes));
        // Inline work is done before the call returns; a worker's is not.
        EXPECT_EQ(hashed->has_value(), size < AppConstant::backgroundOffloadBytes);
        // The worker's result is delivered while events are processed. For the inline size the
        // condition is already false.
        ASSERT_TRUE(processEventsWhile([&] { return !hashed->has_value(); }));
        // The first star reaches the shared slot, the second the hash within its optional.
        EXPECT_EQ(**hashed, ProjectCloudManifestHelper::contentHashForBytes(bytes));
    }
}

// Adds head access to the fixture. The tests tell a cached answer from a fresh one by counting the
// recorded reads of the head's document path.
class PushHistoryHead : public CrudFixture {
protected:
    static QString headPath(const QString& projectId)
    {
        return AppConstant::projectSubcollectionPath(projectId, AppConstant::pushHistoryCollection) +
               QStringLiteral("/head");
    }
    int headReads(const QString& projectId) const { return int(recording->documentReads.count(headPath(projectId))); }
    std::optional<CloudSyncHead> head(const QString& projectId)
    {
        return runTask(ProjectCloudPushHistoryStore::getHead(projectId));
    }
};

TEST_F(PushHistoryHead, AHeadIsReadOnceWithinFiveSecondsAndAMissingOneEveryTime)
{
    put(headPath("cached"), {{"syncMode", "snapshot"}, {"rev", 1}});
    ASSERT_TRUE(head("cached").has_value());
    // Changes the stored document behind the cache, so the rev of a later answer shows where it
    // came from: 1 from the cache, 2 from the store.
    put(headPath("cached"), {{"syncMode", "snapshot"}, {"rev", 2}});
    // The limit is inclusive: at exactly 5000 ms the cached head is still used, and one more
    // millisecond causes a second read.
    clock.advance(std::chrono::milliseconds(5000));
    EXPECT_EQ(head("cached")->rev, 1);
    EXPECT_EQ(headReads("cached"), 1);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(head("cached")->rev, 2);
    EXPECT_EQ(headReads("cached"), 2);

    // The clock does not move between the two calls, so two reads prove that the absence was not
    // remembered.
    EXPECT_EQ(head("missing"), std::nullopt);
    EXPECT_EQ(head("missing"), std::nullopt);
    EXPECT_EQ(headReads("missing"), 2);

    // A head that cannot be parsed is printed and, like a missing one, not kept.
    put(headPath("broken"), {{"rev", 1e300}});
    EXPECT_EQ(head("broken"), std::nullopt);
    EXPECT_EQ(head("broken"), std::nullopt);
    EXPECT_EQ(headReads("broken"), 2);
    // Both calls read and parse again, so the failure is printed once for each.
    EXPECT_EQ(linesStartingWith("ProjectCloudPushHistoryStore.getHead: ").size(), 2);
}

} // namespace
