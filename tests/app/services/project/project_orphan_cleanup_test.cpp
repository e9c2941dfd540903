// The clean-up of projects this account no longer reaches: only ids this
// account's keys record are purged, a failed lookup removes nothing, and one
// run goes at a time.

#include "infra/async/shared_future.h"
#include "infra/locale/get_storage_helper.h"
#include "services/project/project_orphan_local_cleanup_helper.h"
#include "support/coro_test.h"
#include "support/managed_projects_root.h"
#include "support/start_task.h"

#include <QDir>
#include <QFileInfo>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace Cleanup = ProjectOrphanLocalCleanupHelper;

// The ids have the UUID shape because folder names without it are not taken for projects. In the
// purge test this is the one id that is recorded, unreachable and not excluded.
const QString gone = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000001");
const QString reached = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000002");
const QString kept = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000003");
// Has a folder but no storage key, so nothing ties it to this account.
const QString folderOnly = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000004");
// Recorded by this account and by another one, which is enough to keep its folder.
const QString shared = QStringLiteral("11111111-aaaa-4bbb-8ccc-000000000005");

class RecordingNeighbours final : public ProjectOrphanCleanupNeighbours {
public:
    // An empty set is an answer, meaning no project is reachable; nullopt means the lookup failed.
    // The first lets the purge go ahead, the second must stop it.
    std::optional<QSet<QString>> reachable = QSet<QString>{};
    std::optional<SharedFuture<bool>> gate;
    QList<QStringList> lookups;
    QStringList cleared;

    QCoro::Task<std::optional<QSet<QString>>> fetchReachableProjectIds(QString, QStringList ids) override
    {
        // Logged before any waiting, so a test can count a lookup that is still held at the gate.
        lookups << ids;
        if (gate) {
            SharedFuture<bool> waiting = *gate;
            auto wait = waiting.wait();
            co_await wait;
        }
        co_return reachable;
    }
    void clearLocalProjectCache(const QString& projectId) override { cleared << projectId; }
    GetStorageHelper& localStore() override { return *store; }

    // Not owned, and null until the fixture's SetUp points it at its storage; localStore
    // dereferences it.
    GetStorageHelper* store = nullptr;
};

TEST(OrphanCleanup, LocalIdsComeFromThisAccountsKeysAndUuidFolders)
{
    // An id counts when it stands between a known prefix and this account's suffix. The key ending
    // in "_other" belongs to another account, the double underscore holds an empty id, and the
    // cloud sync key has no account suffix, which leaves a and b.
    const QStringList keys = {"project_member_disk_a_me", "project_last_opened_b_me", "project_last_opened_c_other",
                              "project_member_disk__me", "project_cloud_sync_d"};
    EXPECT_EQ(Cleanup::projectIdsFromStorageKeys("me", keys), (QSet<QString>{"a", "b"}));
    EXPECT_TRUE(Cleanup::projectIdsFromStorageKeys("", keys).isEmpty());
    // Folder names are trimmed before the shape is checked, so the padded one counts. The fourth
    // is one digit short and the fifth lacks its hyphens, so both are dropped.
    const QStringList folders = {gone, " " + reached + " ", "my_app", "11111111-aaaa-4bbb-8ccc-00000000000",
                                 "11111111aaaa4bbb8ccc000000000001"};
    EXPECT_EQ(Cleanup::collectLocalProjectIds(folders, "me", keys), (QSet<QString>{"a", "b", gone, reached}));
    EXPECT_EQ(Cleanup::unreachableProjectIds({"a", "b", "c"}, {"b"}, {"c"}), QSet<QString>{"a"});
}

class OrphanRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = resetManagedProjectsRoot();
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
        neighbours.store = &storage;
        for (const QString& id : {gone, reached, kept, folderOnly, shared})
            ASSERT_TRUE(QDir().mkpath(root + "/" + id + "/lib"));
        // Records four of the five folders for account "me"; folderOnly is left out on purpose.
        for (const QString& id : {gone, reached, kept, shared})
            keys().write("project_last_opened_" + id + "_me", "2026-01-01T00:00:00");
        keys().write("project_member_disk_" + shared + "_other", root + "/" + shared);
    }
    void TearDown() override
    {
        for (const QString& key : keys().keys())
            if (key.startsWith("project_"))
                keys().remove(key);
        QDir(root).removeRecursively();
    }
    KeyValueContainer& keys() { return storage.getStorage(); }
    bool folder(const QString& id) const { return QFileInfo::exists(root + "/" + id); }

    QString root;
    // The store whose keys record the projects, in a folder of its own.
    QTemporaryDir storeFolder;
    // Must be declared after storeFolder, because members are built in this order and the path is
    // read here.
    GetStorageHelper storage{storeFolder.path()};
    RecordingNeighbours neighbours;
};

TEST_F(OrphanRun, PurgesOnlyWhatThisAccountRecordedAndCannotReach)
{
    neighbours.reachable = QSet<QString>{reached};
    // Of the five folders, kept is excluded by the caller, folderOnly has no key and shared is
    // recorded by another account too. That leaves gone and reached for the lookup, and only gone
    // is missing from its answer.
    runTask(Cleanup::cleanupUnreachableProjects(true, "me", {kept}, neighbours));
    // Asked only about ids it could purge.
    ASSERT_EQ(neighbours.lookups.size(), 1);
    EXPECT_EQ(QSet<QString>(neighbours.lookups[0].cbegin(), neighbours.lookups[0].cend()),
              (QSet<QString>{gone, reached}));
    EXPECT_FALSE(folder(gone));
    EXPECT_EQ(neighbours.cleared, QStringList{gone});
    for (const QString& id : {reached, kept, folderOnly, shared})
        EXPECT_TRUE(folder(id)) << id.toStdString();
}

TEST_F(OrphanRun, NothingIsRemovedWithoutAnAnswerOrARun)
{
    runTask(Cleanup::cleanupUnreachableProjects(false, "me", {}, neighbours));
    runTask(Cleanup::cleanupUnreachableProjects(true, "", {}, neighbours));
    EXPECT_TRUE(neighbours.lookups.isEmpty()) << "offline or signed out: nothing is scanned";

    // With nullopt the lookup still happens, but its result must not be read as an empty set,
    // which would purge gone as in the next test.
    neighbours.reachable.reset();
    runTask(Cleanup::cleanupUnreachableProjects(true, "me", {}, neighbours));
    EXPECT_EQ(neighbours.lookups.size(), 1);
    EXPECT_TRUE(folder(gone)) << "a failed lookup is unknown, never missing";
    EXPECT_TRUE(neighbours.cleared.isEmpty());
}

TEST_F(OrphanRun, OneRunAtATime)
{
    SharedFuture<bool> gate;
    // The copy shares its state with the local gate, so settling that one below releases the
    // lookup held inside the neighbours.
    neighbours.gate = gate;
    auto first = startTask(Cleanup::cleanupUnreachableProjects(true, "me", {}, neighbours));
    EXPECT_TRUE(Cleanup::isRunning());
    // Returns while the first run is still held and makes no lookup of its own, so the count stays
    // at 1. A second run that waited for the first would never finish here, as the gate is settled
    // only afterwards.
    runTask(Cleanup::cleanupUnreachableProjects(true, "me", {}, neighbours));
    EXPECT_EQ(neighbours.lookups.size(), 1);
    gate.settle(true);
    ASSERT_TRUE(processEventsUntil(*first));
    EXPECT_FALSE(Cleanup::isRunning());
    EXPECT_FALSE(folder(gone));
}

} // namespace
