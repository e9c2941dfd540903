// Removing a project's traces: the stored keys and the worktrees folder, the
// endpoint with the client's fallback (for the owner only), and one cloud
// deletion per project at a time.

#include "infra/locale/get_storage_helper.h"
#include "services/project/project_deletion_helper.h"
#include "support/coro_test.h"
#include "support/project_deletion_fakes.h"
#include "support/scoped_home.h"
#include "support/start_task.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Joins the helper to fakes that write each call into one shared log, so the tests can check the
// order of calls as well as their effect. The key store is real and has to be initialised before a
// test uses it.
class ProjectDeletion : public ::testing::Test {
protected:
    void SetUp() override
    {
        runTask(storage.init());
        ASSERT_TRUE(storage.isReady());
    }
    DeletionFakes fakes;
    // The store whose keys the deletion clears, in a folder of its own.
    QTemporaryDir storeFolder;
    GetStorageHelper storage{storeFolder.path()};
    // Members are built in the order of their declaration, so the fakes, the folder and the store
    // must stay above the helper that receives them.
    ProjectDeletionHelper helper{fakes.cloud, fakes.traces, storage};
};

TEST_F(ProjectDeletion, CacheKeysAreTheTenPrefixesInOrder)
{
    // A blank id must give no keys; otherwise the bare prefixes would be treated as keys of a
    // project. Spaces round a real id are trimmed, as the next check shows.
    EXPECT_TRUE(ProjectDeletionHelper::localCacheKeysForProject("  ").isEmpty());
    EXPECT_EQ(ProjectDeletionHelper::localCacheKeysForProject(" p1 "),
              (QStringList{"ai_project_skill_settings_p1", "project_cloud_sync_p1", "project_unclean_editor_session_p1",
                           "ControllerAiAssistant._storageSelectedChatPrefixp1",
                           "ControllerAiAssistant._storageOpenChatTabsPrefixp1",
                           "ControllerAiAssistant._storageAllTabsClosedPrefixp1",
                           "ControllerAiAssistant._storageFirstEntryDefaultChatPrefixp1", "ai_prompt_queues_v1_p1",
                           "ai_agent_worktrees_v1_p1", "ControllerIdeSession._storageOpenEditorFilesPrefixp1"}));
}

TEST_F(ProjectDeletion, LocalCacheGoesForEveryAccountAndNothingOfOtherProjects)
{
    QTemporaryDir home;
    // The worktrees folder is looked up below the home folder, so the home is redirected to a
    // temporary one before anything is deleted.
    const ScopedHome scopedHome(home.path());
    KeyValueContainer& keys = storage.getStorage();
    QStringList gone = ProjectDeletionHelper::localCacheKeysForProject("p1");
    // These keys end in an account id and are not among the ten listed ones, so clearing has to
    // find them by their beginning, including those of accounts other than the current one.
    gone << "project_member_disk_p1_me" << "project_member_disk_p1_other" << "project_last_opened_p1_me"
         << "ControllerIdeSession._storageOpenEditorFilesPrefixp1_me";
    // "p10" begins like "p1": its keys stay, as do other stores' keys.
    const QStringList kept = {"project_cloud_sync_p10", "project_member_disk_p10_me", "project_last_opened_p10_me",
                              "unrelated_p1"};
    for (const QString& key : gone + kept)
        keys.write(key, "x");
    const QString worktrees = home.path() + "/.orvane/worktrees";
    ASSERT_TRUE(QDir().mkpath(worktrees + "/p1/chat"));
    ASSERT_TRUE(QDir().mkpath(worktrees + "/p10"));

    helper.clearLocalProjectCache("p1");

    for (const QString& key : gone)
        EXPECT_TRUE(keys.read(key).isNull()) << key.toStdString();
    for (const QString& key : kept) {
        EXPECT_FALSE(keys.read(key).isNull()) << key.toStdString();
        keys.remove(key);
    }
    EXPECT_FALSE(QFileInfo::exists(worktrees + "/p1"));
    EXPECT_TRUE(QFileInfo::exists(worktrees + "/p10"));
    EXPECT_EQ(*fakes.log, (QStringList{"forget tabs p1", "transcripts p1"}));

    // An id that is no plain path segment never reaches the disk.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.orvane/keep"));
    // Joined to the worktrees folder, `../keep` would name `.orvane/keep`, the folder created just
    // above.
    helper.clearLocalProjectCache("../keep");
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.orvane/keep"));
}

TEST_F(ProjectDeletion, EndpointFirstThenTheClientRemovesOnlyForTheOwner)
{
    using Status = FirestoreDocumentRead::Status;
    using Endpoint = FakeDeletionCloud::Endpoint;
    // The order matters: the project document goes last, after the data that refers to it, so a
    // failure on the way leaves the project in place. The document is read first to learn its
    // owner.
    const QStringList clientRemoval = {"read p1",
                                       "delete Notifications where projectId = p1",
                                       "delete Marketplace where projectId = p1",
                                       "delete files Projects/p1",
                                       "before document",
                                       "delete document p1"};
    struct Row {
        const char* name;
        Endpoint endpoint;
        Status document;
        QString owner;
        bool gone;
        QStringList afterEndpoint;
    };
    // The first row shows that the hook runs even when the endpoint did the work, and that the
    // client then reads and deletes nothing. An unreadable document counts as not deleted, a
    // missing one as deleted.
    const Row rows[] = {
        {"the endpoint removes everything", Endpoint::ok, Status::exists, "me", true, {"before document"}},
        {"a failed call falls back", Endpoint::throws, Status::exists, "me", true, clientRemoval},
        {"a reply without ok falls back", Endpoint::notOk, Status::exists, "me", true, clientRemoval},
        {"another owner's data stays", Endpoint::throws, Status::exists, "someone", false, {"read p1"}},
        {"an unreadable project stays", Endpoint::throws, Status::failed, "me", false, {"read p1"}},
        {"a missing project is gone already", Endpoint::throws, Status::missing, "me", true, {"read p1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakes.log->clear();
        fakes.cloud->endpoint = row.endpoint;
        fakes.cloud->documentStatus = row.document;
        fakes.cloud->ownerUid = row.owner;
        ProjectDeletionHelper::RemoteOptions options;
        DeletionLog log = fakes.log;
        // The hook only writes a line, so its place in the log tells when it ran relative to the
        // other steps.
        options.beforeDeleteDocument = [log]() -> QCoro::Task<void> {
            *log << "before document";
            co_return;
        };
        EXPECT_EQ(runTask(helper.deleteRemoteProject("me", "p1", options)), row.gone);
        EXPECT_EQ(*fakes.log, QStringList{"endpoint p1"} + row.afterEndpoint);
    }

    // A failed invitation removal ends the fallback before the document goes.
    fakes.log->clear();
    // The loop ended with a missing document, so the state is set back. The endpoint still throws
    // from the last row, which is what leads into the fallback here.
    fakes.cloud->ownerUid = "me";
    fakes.cloud->documentStatus = Status::exists;
    fakes.cloud->queryDeletesSucceed = false;
    EXPECT_FALSE(runTask(helper.deleteRemoteProject("me", "p1")));
    EXPECT_TRUE(fakes.only("delete document").isEmpty());
}

TEST_F(ProjectDeletion, AFailingFirebaseActionIsToldAndTheDeletionGoesOn)
{
    ProjectDeletionHelper::RemoteOptions options;
    options.beforeDeleteDocument = []() -> QCoro::Task<void> {
        throw std::runtime_error("quota");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // at the call itself instead of through the awaited task.
        co_return;
    };
    QStringList told;
    options.onActionFailed = [&](const QString& error) { told << error; };
    fakes.cloud->endpoint = FakeDeletionCloud::Endpoint::throws;
    // A failing hook is reported through `onActionFailed` with the exception's text and does not
    // change the result, unlike a failed query deletion, which ends the fallback.
    EXPECT_TRUE(runTask(helper.deleteRemoteProject("me", "p1", options)));
    EXPECT_EQ(told, QStringList{"quota"});
    EXPECT_EQ(fakes.only("delete document"), QStringList{"delete document p1"});
}

TEST_F(ProjectDeletion, ADuplicateWhileOneRunsStartsNoSecondJob)
{
    SharedFuture<bool> gate;
    // The endpoint waits on the gate, so the first deletion is surely still running when the
    // second request arrives.
    fakes.cloud->endpointGate = gate;
    auto first = startTask(helper.deleteRemoteProject("me", "p1"));
    auto second = startTask(helper.deleteRemoteProject("me", "p1"));
    EXPECT_TRUE(ProjectDeletionHelper::isRemoteDeletionRunning("p1"));
    gate.settle(true);
    ASSERT_TRUE(processEventsWhile([&] { return !first->has_value() || !second->has_value(); }));
    // Both callers get the outcome of the one job, although the endpoint was called once.
    EXPECT_TRUE(**first);
    EXPECT_TRUE(**second);
    EXPECT_EQ(fakes.only("endpoint"), QStringList{"endpoint p1"});
    // The running mark is queried without a helper object, so it has to be cleared when the job
    // ends or later deletions of the same id would be taken for duplicates.
    EXPECT_FALSE(ProjectDeletionHelper::isRemoteDeletionRunning("p1"));
}

} // namespace
