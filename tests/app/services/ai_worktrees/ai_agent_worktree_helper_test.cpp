// Per-chat worktrees against real git in temporary repositories, with the
// key-value store and HOME pointed at temporary folders.

#include "services/ai/tools/ai_agent_worktree_helper.h"
#include "services/git/git_workflow_helper.h"

#include "infra/locale/get_storage_helper.h"
#include "services/ai/context/cursor_project_config_helper.h"
#include "services/ai/context/project_trust_store.h"
#include "support/console_capture.h"
#include "support/coro_test.h"
#include "support/scoped_home.h"
#include "support/temp_git_repository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fixture tests file their records under this one id. It is part of the storage key and also
// the folder name below the worktree root, so it has to stay a single path component.
const QString projectId = QStringLiteral("proj1");

// Answers the helper's two questions from fields that a test sets beforehand and notes what was
// asked. That lets a test check the reaction to an answer as well as that no question came up at
// all.
class ScriptedQuestions final : public AiWorktreeQuestions {
public:
    // Unset until a test assigns it, which gives the helper nullopt: neither a yes nor a no.
    std::optional<bool> setupAnswer;
    bool discardAnswer = false;
    // One entry per question, each holding the full command list, so the size counts how often the
    // helper asked.
    QList<QStringList> setupAsked;
    QStringList discardAsked;

    QCoro::Task<std::optional<bool>> confirmSetupCommands(QString, QStringList commands) override
    {
        setupAsked << commands;
        co_return setupAnswer;
    }
    QCoro::Task<bool> confirmDiscardPendingWorktree(QString chatId) override
    {
        discardAsked << chatId;
        co_return discardAnswer;
    }
};

// Members are built in the order they are declared and destroyed in reverse, so that order
// matters: HOME is redirected before any worktree path is worked out, the store's folder exists
// before the store, and the helper comes last because it is constructed from git and the store.
class AgentWorktrees : public ::testing::Test {
protected:
    // The store's init is a coroutine, so it is run to its end and checked before the first write.
    // Without setQuestions the scripted answers would never reach the helper.
    void SetUp() override
    {
        runTask(localStore.init());
        ASSERT_TRUE(localStore.isReady());
        AiAgentWorktreeStore::clearProject(localStore, projectId);
        helper.setQuestions(&questions);
    }

    // Creates the chat's worktree and returns its record. A method with a return value cannot use
    // ASSERT, so a failure is noted and an empty record comes back; the test goes on with an empty
    // path and branch.
    AiAgentWorktreeRecord ensure(const QString& chatId, const QString& root)
    {
        const AiAgentWorktreeHelper::EnsureResult result = runTask(helper.ensureForChat(chatId, projectId, root));
        EXPECT_TRUE(result.record.has_value()) << qPrintable(chatId);
        return result.record.value_or(AiAgentWorktreeRecord{});
    }

    // Creates the parent folders first, since QFile does not, and replaces what the file held. The
    // ASSERT leaves only this function: the calling test runs on, though it is marked as failed.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    }
    // A file that cannot be opened reads as "<missing>", so a comparison can tell it from an empty
    // file.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir home;
    ScopedHome scopedHome{home.path()};
    ScriptedQuestions questions;
    GitWorkflowHelper git;
    // The store of the worktree records, in a folder of its own.
    QTemporaryDir storeFolder;
    GetStorageHelper localStore{storeFolder.path()};
    AiAgentWorktreeHelper helper{git, localStore};
};

TEST(AgentWorktreeNames, BranchAndFolderFollowTheChatIdAndRefuseUnsafeIds)
{
    EXPECT_EQ(AiAgentWorktreeHelper::branchNameForChat(QStringLiteral("abcde")), QStringLiteral("orvane/agent/abcde"));
    // Surrounding blanks are trimmed and the id is kept at full length. Shortening it could give
    // two chats the same branch.
    EXPECT_EQ(AiAgentWorktreeHelper::branchNameForChat(QStringLiteral(" 0123456789abcdef ")),
              QStringLiteral("orvane/agent/0123456789abcdef"));
    // An empty id still gives a usable branch name, whereas the path functions below refuse a bad
    // id.
    EXPECT_EQ(AiAgentWorktreeHelper::branchNameForChat(QString()), QStringLiteral("orvane/agent/unknown"));

    QTemporaryDir home;
    {
        ScopedHome scoped(home.path());
        EXPECT_EQ(AiAgentWorktreeHelper::pathForChat(QStringLiteral("p"), QStringLiteral("c1")),
                  home.path() + QStringLiteral("/.orvane/worktrees/p/c1"));
        // With "../x" the path would climb out of the project's folder, and "a/b" would add a
        // level to the root. Both are turned down with an empty result and not cleaned up into
        // some other name.
        EXPECT_FALSE(AiAgentWorktreeHelper::pathForChat(QStringLiteral("p"), QStringLiteral("../x")));
        EXPECT_FALSE(AiAgentWorktreeHelper::worktreeRoot(QStringLiteral("a/b")));
        // Without HOME there is no base folder to build on, so the result has to be empty and not
        // a path relative to the current folder.
        qunsetenv("HOME");
        EXPECT_FALSE(AiAgentWorktreeHelper::worktreeRoot(QStringLiteral("p")));
    }
}

TEST_F(AgentWorktrees, StoreReadsEntriesUnderTheirOwnChatIdAndDropsTheKeyWithTheLastEntry)
{
    KeyValueContainer& storage = localStore.getStorage();
    const QString key = AiAgentWorktreeStore::storageKey(projectId);
    // The first entry is filed under a key that differs from its chatId and has its flag as a
    // string, the second lacks a branch, and the third is no map at all.
    storage.write(key, QVariantMap{
                           {QStringLiteral("stale-key"),
                            QVariantMap{{QStringLiteral("chatId"), QStringLiteral("c1")},
                                        {QStringLiteral("path"), QStringLiteral("/w/c1")},
                                        {QStringLiteral("branch"), QStringLiteral("orvane/agent/c1")},
                                        {QStringLiteral("pendingApply"), QStringLiteral("true")}}},
                           {QStringLiteral("c2"), QVariantMap{{QStringLiteral("chatId"), QStringLiteral("c2")},
                                                              {QStringLiteral("path"), QStringLiteral("/w/c2")}}},
                           {QStringLiteral("c3"), QStringLiteral("not a map")},
                       });
    const QMap<QString, AiAgentWorktreeEntry> entries = AiAgentWorktreeStore::loadProject(localStore, projectId);
    // The chatId inside the entry decides, so "stale-key" is read as c1; c2 and c3 are skipped as
    // incomplete.
    ASSERT_EQ(entries.keys(), QStringList{QStringLiteral("c1")});
    EXPECT_FALSE(entries.value(QStringLiteral("c1")).pendingApply) << "only the boolean true marks pending";
    // The stored entry has no creation time, so loading has to supply a valid one; the cap relies
    // on age to choose what goes.
    EXPECT_TRUE(entries.value(QStringLiteral("c1")).createdAt.isValid());

    AiAgentWorktreeStore::setPendingApply(localStore, QStringLiteral("c1"), projectId);
    EXPECT_TRUE(AiAgentWorktreeStore::entryForChat(localStore, QStringLiteral("c1"), projectId)->pendingApply);
    AiAgentWorktreeStore::remove(localStore, QStringLiteral("c1"), projectId);
    // Entries that loading skips stay in the stored map when another one is written or removed.
    // The outdated "stale-key" is gone together with c1, or it would bring c1 back at the next
    // load.
    EXPECT_EQ(storage.read(key).toMap().keys(), (QStringList{QStringLiteral("c2"), QStringLiteral("c3")}));
    // Removal works by key even for entries that cannot be loaded. Once c3 is gone too, the whole
    // storage key goes, leaving no empty map behind.
    AiAgentWorktreeStore::remove(localStore, QStringLiteral("c2"), projectId);
    AiAgentWorktreeStore::remove(localStore, QStringLiteral("c3"), projectId);
    EXPECT_FALSE(storage.keys().contains(key));
}

TEST_F(AgentWorktrees, AProjectWithoutGitGetsAFirstCommitWithoutSecretsBeforeItsFirstWorktree)
{
    // Passing false gives a plain folder without a repository. Git needs a commit to base a
    // worktree on, so the helper has to create both, and must choose which files go into that
    // commit.
    TempGitRepository project(false);
    project.write(QStringLiteral("lib/main.dart"), "void main() {}\n")
        .write(QStringLiteral(".env"), "KEY=secret\n")
        .write(QStringLiteral("android/app/upload.keystore"), "binary")
        .write(QStringLiteral("build/out.txt"), "built");

    const AiAgentWorktreeHelper::EnsureResult first =
        runTask(helper.ensureForChat(QStringLiteral("0123456789ab"), projectId, project.root()));
    ASSERT_TRUE(first.record);
    EXPECT_TRUE(first.gitInitialized);
    EXPECT_EQ(first.record->branch, QStringLiteral("orvane/agent/0123456789ab"));
    EXPECT_TRUE(QFileInfo(first.record->path + QStringLiteral("/lib/main.dart")).isFile());
    // Of the four files only the source file is tracked. The list also shows that no ignore file
    // was added to the project: the patterns are in .git/info/exclude, which git reads but never
    // commits.
    EXPECT_EQ(project.git({QStringLiteral("ls-files")}).trimmed(), QStringLiteral("lib/main.dart"));
    EXPECT_TRUE(readFile(project.path(QStringLiteral(".git/info/exclude"))).contains("*.keystore"));
    EXPECT_TRUE(AiAgentWorktreeStore::entryForChat(localStore, QStringLiteral("0123456789ab"), projectId));

    const AiAgentWorktreeHelper::EnsureResult second =
        runTask(helper.ensureForChat(QStringLiteral("chat2"), projectId, project.root()));
    ASSERT_TRUE(second.record);
    // The flag belongs to the call that created the repository. The second chat finds one there
    // and gets only its worktree.
    EXPECT_FALSE(second.gitInitialized);
}

TEST_F(AgentWorktrees, AnEmptyFolderThatCannotCommitGetsNoWorktreeAndNoRepository)
{
    TempGitRepository project(false);
    const AiAgentWorktreeHelper::EnsureResult result =
        runTask(helper.ensureForChat(QStringLiteral("c1"), projectId, project.root()));
    EXPECT_FALSE(result.record);
    // With no file to commit the first commit fails, and the repository begun for it must be taken
    // away again, so that the user's folder is as it was.
    EXPECT_FALSE(QFileInfo::exists(project.path(QStringLiteral(".git"))));
}

TEST_F(AgentWorktrees, TheCapLeavesSevenAndNeverDropsAPendingWorktreeUnasked)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt")).commit();
    QStringList chats;
    // Fills the project exactly to the cap, oldest first, so that the next chat forces one
    // worktree out.
    for (int i = 0; i < AiAgentWorktreeHelper::cap; ++i) {
        chats << QStringLiteral("chat%1").arg(i);
        ensure(chats.last(), project.root());
    }
    // The oldest waits for an apply: the next oldest goes instead.
    runTask(helper.markPendingApply(chats.at(0), projectId));
    ensure(QStringLiteral("chat8"), project.root());
    EXPECT_EQ(helper.recordsForProject(projectId).size(), AiAgentWorktreeHelper::cap);
    EXPECT_TRUE(helper.recordForChat(chats.at(0), projectId));
    EXPECT_FALSE(helper.recordForChat(chats.at(1), projectId));
    // Eviction takes the folder as well as the record. The path is computed afresh because the
    // record is no longer there to ask.
    EXPECT_FALSE(QFileInfo::exists(*AiAgentWorktreeHelper::pathForChat(projectId, chats.at(1))));

    // Only pending ones left: the user is asked, and a no adds nothing.
    for (const AiAgentWorktreeRecord& record : helper.recordsForProject(projectId))
        runTask(helper.markPendingApply(record.chatId, projectId));
    questions.discardAnswer = false;
    // When all are pending and the user declines, the new chat goes without a worktree; the cap is
    // not exceeded to make room for it.
    EXPECT_FALSE(runTask(helper.ensureForChat(QStringLiteral("chat9"), projectId, project.root())).record);
    // The whole list is compared, so this also shows that making room for chat8 asked nothing: the
    // single question is the one for chat0, the oldest.
    EXPECT_EQ(questions.discardAsked, QStringList{chats.at(0)});
    EXPECT_EQ(helper.recordsForProject(projectId).size(), AiAgentWorktreeHelper::cap);
    questions.discardAnswer = true;
    ensure(QStringLiteral("chat9"), project.root());
    // After a yes the worktree that was asked about is the one that goes, and chat9 takes its
    // place.
    EXPECT_FALSE(helper.recordForChat(chats.at(0), projectId));
}

TEST_F(AgentWorktrees, TheCapKeepsAWorktreeWithChangesThatWasNeverMarkedPending)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt"), "a0\n").commit();
    QList<AiAgentWorktreeRecord> records;
    for (int i = 0; i < AiAgentWorktreeHelper::cap; ++i)
        records << ensure(QStringLiteral("chat%1").arg(i), project.root());
    // A stopped turn left an edit in the oldest folder, and a failed one left
    // a commit on the next branch; neither was marked.
    writeFile(records.at(0).path + QStringLiteral("/a.txt"), "left over\n");
    writeFile(records.at(1).path + QStringLiteral("/new.txt"), "kept\n");
    // After this commit the folder of chat1 has no open edits, so its work can be found only by
    // comparing the branch. The cap has to look at both open edits and commits.
    EXPECT_TRUE(runTask(helper.commitWorktreeChanges(records.at(1).chatId, projectId)));
    // Makes sure the edit alone has not set the mark yet; otherwise the checks below would prove
    // nothing about the cap finding the changes itself.
    ASSERT_FALSE(helper.pendingApplyForChat(records.at(0).chatId, projectId));

    ensure(QStringLiteral("chat8"), project.root());
    // No question is needed while an unchanged worktree is left to drop: chat0 and chat1 are
    // passed over, and chat2 goes.
    EXPECT_TRUE(questions.discardAsked.isEmpty());
    EXPECT_EQ(helper.recordsForProject(projectId).size(), AiAgentWorktreeHelper::cap);
    for (int i : {0, 1}) {
        EXPECT_TRUE(QFileInfo::exists(records.at(i).path)) << i;
        EXPECT_TRUE(helper.pendingApplyForChat(records.at(i).chatId, projectId)) << i;
        // The mark must be in the store too, not just in the helper's memory, or a restart would
        // see these two as free to drop.
        EXPECT_TRUE(AiAgentWorktreeStore::entryForChat(localStore, records.at(i).chatId, projectId)->pendingApply);
    }
    EXPECT_EQ(readFile(records.at(0).path + QStringLiteral("/a.txt")), QByteArray("left over\n"));
    EXPECT_FALSE(helper.recordForChat(records.at(2).chatId, projectId)) << "the oldest one without changes goes";
    EXPECT_FALSE(QFileInfo::exists(records.at(2).path));

    // A restart marks a changed worktree pending without waiting for the cap.
    writeFile(records.at(3).path + QStringLiteral("/a.txt"), "edited\n");
    // A second helper on the same store stands for the restarted app: it knows nothing of the
    // first one's records until restoreForProject has read them.
    AiAgentWorktreeHelper restarted{git, localStore};
    runTask(restarted.restoreForProject(projectId, project.root()));
    // (The restore's own cap takes the oldest unchanged one, chat4.)
    EXPECT_TRUE(restarted.pendingApplyForChat(records.at(3).chatId, projectId));
    EXPECT_EQ(readFile(records.at(3).path + QStringLiteral("/a.txt")), QByteArray("edited\n"));
    // chat0, chat1 and chat3 hold changes and chat2 went earlier, which leaves chat4 as the oldest
    // that may go.
    EXPECT_FALSE(restarted.recordForChat(records.at(4).chatId, projectId));
    ASSERT_TRUE(restarted.recordForChat(records.at(5).chatId, projectId));
    // The counterpart to chat3: a worktree without changes comes through the restore unmarked.
    EXPECT_FALSE(restarted.pendingApplyForChat(records.at(5).chatId, projectId));
}

TEST_F(AgentWorktrees, ConcurrentAppliesOfOneProjectRunInTurnAndTheSecondShowsTheConflict)
{
    TempGitRepository project;
    project.write(QStringLiteral("shared.txt"), "base\n").commit();
    // The ids share their first characters: each chat still gets a branch of its own.
    const AiAgentWorktreeRecord first = ensure(QStringLiteral("agentchat-first"), project.root());
    const AiAgentWorktreeRecord second = ensure(QStringLiteral("agentchat-second"), project.root());
    ASSERT_NE(first.branch, second.branch);
    // Asks git which branch is checked out in each folder, since the record alone could name a
    // branch that is not in use there.
    for (const AiAgentWorktreeRecord& record : {first, second})
        EXPECT_EQ(project.git({QStringLiteral("-C"), record.path, QStringLiteral("symbolic-ref"),
                               QStringLiteral("--short"), QStringLiteral("HEAD")})
                      .trimmed(),
                  record.branch);
    writeFile(first.path + QStringLiteral("/shared.txt"), "first\n");
    writeFile(second.path + QStringLiteral("/shared.txt"), "second\n");
    writeFile(second.path + QStringLiteral("/own.txt"), "own\n");

    std::optional<AiWorktreeApplyResult> firstResult;
    std::optional<AiWorktreeApplyResult> secondResult;
    // The chat id is taken by value because the coroutine outlives the call's arguments. The
    // captures live in the lambda object and the results in the test's locals, so all of them must
    // last until both tasks are done.
    auto applyInto = [this, &project](QString chatId, std::optional<AiWorktreeApplyResult>& into) -> QCoro::Task<void> {
        into = co_await helper.applyToMain(chatId, AiWorktreeApplyConflictResolution::cancel, projectId,
                                           project.root());
    };
    // A QCoro task starts running when it is called, so both applies are under way before the
    // event loop turns; neither is awaited before the other begins.
    auto firstApply = applyInto(first.chatId, firstResult);
    auto secondApply = applyInto(second.chatId, secondResult);
    // Both results must be there before they are dereferenced below, hence the ASSERT.
    ASSERT_TRUE(processEventsWhile([&] { return !firstResult || !secondResult; }));

    EXPECT_TRUE(firstResult->success);
    EXPECT_EQ(readFile(project.path(QStringLiteral("shared.txt"))), QByteArray("first\n"));
    // The first apply has already put "first" into the project when the second compares, so
    // shared.txt conflicts. If both compared at the same time, both would succeed and one chat's
    // text would silently replace the other's.
    EXPECT_FALSE(secondResult->success);
    EXPECT_EQ(secondResult->message, AiAgentWorktreeHelper::conflictMessage);
    EXPECT_EQ(secondResult->conflictingPaths, QStringList{QStringLiteral("shared.txt")});
    // A cancelled apply keeps the folder and the record, which is what makes the second attempt
    // below possible.
    EXPECT_TRUE(QFileInfo::exists(second.path));
    EXPECT_TRUE(helper.recordForChat(second.chatId, projectId));

    // Taking the agent's side now lands the second chat's own files.
    const AiWorktreeApplyResult taken = runTask(helper.applyToMain(
        second.chatId, AiWorktreeApplyConflictResolution::takeAgent, projectId, project.root()));
    EXPECT_TRUE(taken.success);
    EXPECT_EQ(readFile(project.path(QStringLiteral("own.txt"))), QByteArray("own\n"));
    EXPECT_EQ(readFile(project.path(QStringLiteral("shared.txt"))), QByteArray("second\n"));
}

TEST_F(AgentWorktrees, AnApplyWhoseChangesCannotBeReadFailsAndKeepsTheWorktree)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt"), "a0\n").commit();
    const AiAgentWorktreeRecord record = ensure(QStringLiteral("renamed"), project.root());
    writeFile(record.path + QStringLiteral("/a.txt"), "agent\n");
    // The branch the record names is gone: git cannot diff against it.
    project.git({QStringLiteral("-C"), record.path, QStringLiteral("branch"), QStringLiteral("-m"),
                 QStringLiteral("elsewhere")});

    const AiWorktreeApplyResult result = runTask(
        helper.applyToMain(record.chatId, AiWorktreeApplyConflictResolution::takeAgent, projectId, project.root()));
    // The failure must not be taken for an empty change list: an apply without changes succeeds
    // and discards the worktree, and the agent's edit would be lost with it.
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.message);
    EXPECT_TRUE(result.message->startsWith(AiAgentWorktreeHelper::readChangesFailedMessage)) << qPrintable(*result.message);
    EXPECT_TRUE(helper.recordForChat(record.chatId, projectId));
    EXPECT_EQ(readFile(record.path + QStringLiteral("/a.txt")), QByteArray("agent\n"));
    // Even takeAgent, which may overwrite the user's files, writes nothing when the changes could
    // not be read.
    EXPECT_EQ(readFile(project.path(QStringLiteral("a.txt"))), QByteArray("a0\n"));

    // A restart takes up the branch that is checked out there, and the apply lands.
    AiAgentWorktreeHelper restarted{git, localStore};
    runTask(restarted.restoreForProject(projectId, project.root()));
    ASSERT_TRUE(restarted.recordForChat(record.chatId, projectId));
    // Restore asks the folder for its branch and corrects the record; the uncommitted edit of
    // a.txt also makes it pending.
    EXPECT_EQ(restarted.recordForChat(record.chatId, projectId)->branch, QStringLiteral("elsewhere"));
    EXPECT_TRUE(restarted.pendingApplyForChat(record.chatId, projectId));
    // The cancel resolution matters only if there is a conflict. The user has not touched a.txt,
    // so the apply goes through.
    EXPECT_TRUE(runTask(restarted.applyToMain(record.chatId, AiWorktreeApplyConflictResolution::cancel, projectId,
                                              project.root()))
                    .success);
    EXPECT_EQ(readFile(project.path(QStringLiteral("a.txt"))), QByteArray("agent\n"));
}

TEST_F(AgentWorktrees, RestoreKeepsRecordsWhoseFoldersExistAndDropsTheRest)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt")).commit();
    const AiAgentWorktreeRecord kept = ensure(QStringLiteral("kept"), project.root());
    const AiAgentWorktreeRecord gone = ensure(QStringLiteral("gone"), project.root());
    runTask(helper.markPendingApply(kept.chatId, projectId));
    // Deletes the folder behind the helper's back, so that the store still lists a worktree that
    // is no longer on disk.
    QDir(gone.path).removeRecursively();
    // A stored path outside the worktree root is never taken up.
    AiAgentWorktreeStore::upsert(localStore, {QStringLiteral("elsewhere"), project.root(),
                                             QStringLiteral("orvane/agent/elsewher"), false,
                                             QDateTime::currentDateTime()},
                                            projectId);

    AiAgentWorktreeHelper restarted{git, localStore};
    runTask(restarted.restoreForProject(projectId, project.root()));
    const QList<AiAgentWorktreeRecord> records = restarted.recordsForProject(projectId);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().chatId, kept.chatId);
    // Nothing was edited in this worktree, so the mark can only have come from the store.
    EXPECT_TRUE(records.first().pendingApply);
    // The two dropped records leave the store as well and do not turn up again at the next
    // restart.
    EXPECT_EQ(AiAgentWorktreeStore::loadProject(localStore, projectId).keys(), QStringList{kept.chatId});
    // The record "elsewhere" pointed at the project's own folder. Dropping it must not delete what
    // its path names.
    EXPECT_TRUE(QFileInfo(project.root()).isDir());
}

// The project: a, b and c committed; the agent edits a and b and deletes c in
// its worktree; meanwhile the user edits b locally and commits a change of d.
struct ApplyScene {
    TempGitRepository project;
    AiAgentWorktreeRecord record;
};

// The order sets up the situation: the worktree is created from the first commit, the agent's work
// is committed on its branch, and only then does the user change the project. An ASSERT in here
// ends just this function, so the caller has to check for a fatal failure.
void buildApplyScene(AgentWorktrees& test, ApplyScene& scene, AiAgentWorktreeHelper& helper)
{
    TempGitRepository& project = scene.project;
    project.write(QStringLiteral("a.txt"), "a0\n")
        .write(QStringLiteral("b.txt"), "b0\n")
        .write(QStringLiteral("c.txt"), "c0\n")
        .write(QStringLiteral("d.txt"), "d0\n")
        .commit();
    // The chat id is the same in each case and so is the worktree path. A cancelled apply leaves
    // its folder there, and it has to go before the next case can create its own.
    QDir(*AiAgentWorktreeHelper::worktreeRoot(projectId)).removeRecursively();
    const std::optional<AiAgentWorktreeRecord> record =
        runTask(helper.ensureForChat(QStringLiteral("agent1"), projectId, project.root())).record;
    ASSERT_TRUE(record);
    scene.record = *record;
    (void)test;
    QFile::remove(scene.record.path + QStringLiteral("/c.txt"));
    for (const char* name : {"/a.txt", "/b.txt"}) {
        QFile file(scene.record.path + QLatin1String(name));
        (void)file.open(QIODevice::WriteOnly);
        // The text reaches the disk when the file object is destroyed at the end of each pass, in
        // time for the commit below.
        file.write("agent\n");
    }
    EXPECT_TRUE(runTask(helper.commitWorktreeChanges(QStringLiteral("agent1"), projectId)));
    EXPECT_TRUE(runTask(helper.branchHasChanges(scene.record.branch, project.root())));
    // The branch still has d0, so comparing it plainly with the project's newest commit would show
    // d.txt as changed. Since the agent never touched it, the apply must not bring d0 back.
    project.write(QStringLiteral("d.txt"), "d-user\n").commit();
    // Left uncommitted on purpose: this local edit against the agent's version of b.txt is the one
    // conflict.
    project.write(QStringLiteral("b.txt"), "b-user\n");
}

TEST_F(AgentWorktrees, ApplyTakesTheBranchFilesPerResolutionAndKeepsTheUsersCommittedWork)
{
    // The outcome expected for one resolution: what the apply reports, what the project's files
    // then hold, and whether the worktree is still there.
    struct Case {
        AiWorktreeApplyConflictResolution resolution;
        bool success;
        // Compared in order: files without a conflict come first, and b.txt, applied only under
        // takeAgent, comes last.
        QStringList applied;
        QByteArray a, b;
        // False means that the agent's deletion of c.txt was carried over to the project.
        bool cExists;
        bool worktreeLeft;
    };
    // Cancel is all or nothing: even a.txt and c.txt, which have no conflict, stay as they were.
    // With keepMine the worktree goes although the agent's b.txt was not applied.
    const QList<Case> cases{
        {AiWorktreeApplyConflictResolution::cancel, false, {}, "a0\n", "b-user\n", true, true},
        {AiWorktreeApplyConflictResolution::keepMine, true, {"a.txt", "c.txt"}, "agent\n", "b-user\n", false, false},
        {AiWorktreeApplyConflictResolution::takeAgent, true, {"a.txt", "c.txt", "b.txt"}, "agent\n", "agent\n", false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.resolution));
        AiAgentWorktreeStore::clearProject(localStore, projectId);
        // A helper keeps its records in memory, so clearing the store is not enough; each case
        // needs a new one to start without agent1.
        AiAgentWorktreeHelper local{git, localStore};
        ApplyScene scene;
        buildApplyScene(*this, scene, local);
        if (HasFatalFailure())
            return;
        const AiWorktreeApplyResult result =
            runTask(local.applyToMain(QStringLiteral("agent1"), c.resolution, projectId, scene.project.root()));
        EXPECT_EQ(result.success, c.success);
        // The conflict is reported under each resolution, also when the apply settled it and
        // succeeded.
        EXPECT_EQ(result.conflictingPaths, QStringList{QStringLiteral("b.txt")});
        EXPECT_EQ(result.appliedPaths, c.applied);
        if (!c.success) {
            EXPECT_EQ(result.message, AiAgentWorktreeHelper::conflictMessage);
        }
        EXPECT_EQ(readFile(scene.project.path(QStringLiteral("a.txt"))), c.a);
        EXPECT_EQ(readFile(scene.project.path(QStringLiteral("b.txt"))), c.b);
        EXPECT_EQ(QFileInfo::exists(scene.project.path(QStringLiteral("c.txt"))), c.cExists);
        EXPECT_EQ(readFile(scene.project.path(QStringLiteral("d.txt"))), QByteArray("d-user\n"));
        EXPECT_EQ(local.recordForChat(QStringLiteral("agent1"), projectId).has_value(), c.worktreeLeft);
        EXPECT_EQ(QFileInfo::exists(scene.record.path), c.worktreeLeft);
    }
}

TEST_F(AgentWorktrees, ApplyWithoutChangesDiscardsAndWithoutARecordFails)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt")).commit();
    const AiAgentWorktreeRecord record = ensure(QStringLiteral("idle"), project.root());
    EXPECT_FALSE(runTask(helper.branchHasChanges(record.branch, project.root())));
    // An unknown branch counts as having no changes. A false from branchHasChanges therefore does
    // not prove that the branch exists.
    EXPECT_FALSE(runTask(helper.branchHasChanges(QStringLiteral("no-such-branch"), project.root())));
    const AiWorktreeApplyResult applied = runTask(
        helper.applyToMain(record.chatId, AiWorktreeApplyConflictResolution::cancel, projectId, project.root()));
    // Nothing to apply is a success, and the worktree is cleaned up as after any other successful
    // apply.
    EXPECT_TRUE(applied.success);
    EXPECT_TRUE(applied.appliedPaths.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(record.path));
    // The same call again: the first one removed the record, so this one has nothing to work on
    // and must say so.
    const AiWorktreeApplyResult missing = runTask(
        helper.applyToMain(record.chatId, AiWorktreeApplyConflictResolution::cancel, projectId, project.root()));
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(missing.message, AiAgentWorktreeHelper::noWorktreeMessage);
}

TEST_F(AgentWorktrees, DiscardRemovesEverythingLogsAndReportsAGitFailureThatLeftTheBranch)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt")).commit();
    const AiAgentWorktreeRecord first = ensure(QStringLiteral("first"), project.root());
    ConsoleCapture console;
    // The result is an optional error text, so an empty one means that the discard went well.
    EXPECT_FALSE(runTask(helper.discard(first.chatId, projectId, project.root())));
    EXPECT_FALSE(QFileInfo::exists(first.path));
    // The branch has to go along with the folder; git lists only names that match, so a deleted
    // branch leaves no trace in the output.
    EXPECT_FALSE(project.git({QStringLiteral("branch"), QStringLiteral("--list"), first.branch}).contains(first.branch));
    EXPECT_FALSE(AiAgentWorktreeStore::entryForChat(localStore, first.chatId, projectId));
    EXPECT_TRUE(console.contains(QStringLiteral("[AiWorktree] worktree_discarded chat_hash=")));
    EXPECT_FALSE(console.contains(first.chatId)) << "ids are sent only hashed";

    // The branch is checked out in a second work tree: git refuses to delete it.
    const AiAgentWorktreeRecord second = ensure(QStringLiteral("second"), project.root());
    QTemporaryDir other;
    // Git refuses to check out a branch in two work trees unless -f is given. This second checkout
    // keeps the branch in use after the helper's own folder is gone.
    project.git({QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-f"),
                 other.path() + QStringLiteral("/w"), second.branch});
    const std::optional<QString> failure = runTask(helper.discard(second.chatId, projectId, project.root()));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not discard the isolated worktree: ")));
    // The record is dropped even though a failure is reported, so the chat no longer counts as
    // having a worktree.
    EXPECT_FALSE(helper.recordForChat(second.chatId, projectId));

    // Removes the lines of the two discards above, which would otherwise satisfy the search below.
    // A chat without a worktree is neither an error nor worth a log line.
    console.clear();
    EXPECT_FALSE(runTask(helper.discard(QStringLiteral("none"), projectId, project.root())));
    EXPECT_FALSE(console.contains(QStringLiteral("[AiWorktree]")));
}

TEST_F(AgentWorktrees, DiscardAllRemovesTheProjectsRootAndNothingOutsideIt)
{
    TempGitRepository project;
    project.write(QStringLiteral("a.txt")).commit();
    ensure(QStringLiteral("one"), project.root());
    ensure(QStringLiteral("two"), project.root());
    runTask(helper.discardAllForProject(projectId, project.root()));
    EXPECT_TRUE(helper.recordsForProject(projectId).isEmpty());
    // The common root goes too, not just the two folders in it.
    EXPECT_FALSE(QFileInfo::exists(*AiAgentWorktreeHelper::worktreeRoot(projectId)));
    EXPECT_TRUE(AiAgentWorktreeStore::loadProject(localStore, projectId).isEmpty());
    EXPECT_TRUE(QFileInfo(project.path(QStringLiteral("a.txt"))).isFile());
}

TEST_F(AgentWorktrees, SetupCommandsRunOnlyOnceTrustedWithTheirExitCodesChecked)
{
    TempGitRepository project;
    // The number and the blank string are no commands and are skipped without spoiling the list,
    // which leaves "touch hooked" and "false".
    project.write(QStringLiteral(".orvane/worktrees.json"),
                  R"({"setup": ["touch hooked", 5, "  ", "false"]})")
        .write(QStringLiteral(".cursor/worktrees.json"), "{not json")
        .commit();
    const QStringList expected{QStringLiteral("touch hooked"), QStringLiteral("false")};
    ConsoleCapture console;

    // A malformed file leaves the other file's commands and the built-in installs.
    QTemporaryDir worktree;
    writeFile(worktree.path() + QStringLiteral("/package.json"), "{}");
    writeFile(worktree.path() + QStringLiteral("/pubspec.yaml"), "name: x\n");
    // The file's commands come first, split into program and arguments. The built-in ones follow
    // from the files found: pubspec.yaml brings in flutter, package.json npm. With
    // --ignore-scripts npm does not run the install scripts that packages bring along.
    EXPECT_EQ(AiAgentWorktreeHelper::setupCommands(projectId, project.root(), worktree.path()),
              (QList<QStringList>{{"touch", "hooked"}, {"false"}, {"flutter", "pub", "get"},
                                  {"npm", "install", "--ignore-scripts"}}));
    EXPECT_TRUE(console.contains(QStringLiteral("AiAgentWorktreeHelper setup config: ")));

    questions.setupAnswer = false;
    const AiAgentWorktreeRecord refused = ensure(QStringLiteral("refused"), project.root());
    // The question may come after ensure has returned, so the test lets events run until it has
    // been noted.
    ASSERT_TRUE(processEventsWhile([&] { return questions.setupAsked.isEmpty(); }));
    EXPECT_EQ(questions.setupAsked.first(), expected);
    // The no is recorded; forgetting it lets the next worktree ask again.
    const QString key = CursorProjectConfigHelper::trustKey(project.root());
    ProjectTrustStore::forgetProject(localStore, key);

    questions.setupAnswer = true;
    const AiAgentWorktreeRecord trusted = ensure(QStringLiteral("trusted"), project.root());
    // The file shows up inside the worktree, so the command ran with that folder as its working
    // directory.
    ASSERT_TRUE(processEventsWhile([&] { return !QFileInfo::exists(trusted.path + QStringLiteral("/hooked")); }));
    // Checked only after the trusted worktree has run its commands, so a wrongly started run for
    // the refused one has had time to show.
    EXPECT_FALSE(QFileInfo::exists(refused.path + QStringLiteral("/hooked")));
    // The command false exits with code 1. That is logged, while the chat keeps the worktree it
    // was already given.
    ASSERT_TRUE(processEventsWhile(
        [&] { return !console.contains(QStringLiteral("setup hook: false exited with code 1")); }));
    EXPECT_TRUE(console.contains(QStringLiteral("[AiWorktree] worktree_setup_hook_failed")));

    const int asked = int(questions.setupAsked.size());
    ensure(QStringLiteral("third"), project.root());
    // The condition never turns false, so this waits out the full limit and its result is ignored.
    // A question that should not come cannot be waited for, only given time to appear.
    processEventsWhile([] { return true; }, 300);
    EXPECT_EQ(questions.setupAsked.size(), asked) << "the answer is kept for the same commands";
}

} // namespace
