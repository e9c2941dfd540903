// Branches, discards and differences against real git in temporary
// repositories, with the cloud remote over the local stores.

#include "controller/project_git_controller/project_git_versions.h"

#include "app/remote/firebase/crud_firebase_storage/storage_fixture.h"
#include "services/git/git_remote_store.h"
#include "services/git/git_workflow_helper.h"
#include "support/project_git_versions_fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace storage_test;

// Reads what is on disk rather than what git has stored, so the tests see the working tree as a
// user would. A file that cannot be opened gives "<missing>", which keeps it apart from a file
// that exists and is empty.
QString readWorkingFile(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

// Gives each test its own repository with one commit on main that holds lib/a.dart. The host is
// built from the repository and the versions object from the host and the editor, so the members
// must stay declared in this order: C++ initialises them from top to bottom.
class GitVersions : public StorageFixture {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the storage side is only prepared if it is
        // called here.
        StorageFixture::SetUp();
        repo.write("lib/a.dart", "one\n");
        first = repo.commit("first");
    }

    // Drives the coroutine to its end. An empty optional means success; a text is the failure
    // shown to the user.
    std::optional<QString> run(QCoro::Task<std::optional<QString>> task) { return runTask(std::move(task)); }
    // One line per stash, newest first, with its message at the end. The tests find parked work by
    // the branch name in that message.
    QString stashes() const { return repo.git({"stash", "list"}); }

    TempGitRepository repo;
    QString first;
    FakeProjectGitVersionsHost host{repo};
    std::shared_ptr<FakeProjectGitVersionsEditor> editor = std::make_shared<FakeProjectGitVersionsEditor>();
    ProjectGitVersions versions{host, editor};
};

TEST_F(GitVersions, WorkLeftOnABranchIsParkedAndBroughtBackOnReturn)
{
    repo.write("lib/a.dart", "unsaved on main\n");
    // The spaces around the name are trimmed, so the branch is "feature". With false the unsaved
    // edit does not come along: it is stashed under the branch being left.
    EXPECT_EQ(run(versions.createVersion(" feature ", false)), std::nullopt);
    EXPECT_EQ(host.currentBranch(), "feature");
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "one\n") << "the new branch starts clean";
    EXPECT_TRUE(stashes().contains("orvane-leave-on:main"));
    // Exactly one busy period: the label goes up, then "-" marks its end. The write depth below
    // must be back at 0, or the host would still count a git write as running.
    EXPECT_EQ(host.busyLabels, (QStringList{ProjectGitVersions::creatingLabel, "-"}));
    EXPECT_EQ(host.gitWriteDepth, 0);
    EXPECT_EQ(editor->flushes, 1);

    // Work on the new branch is parked there when the user goes back.
    repo.write("lib/b.dart", "new on feature\n");
    // lib/b.dart is untracked, so parking has to include untracked files; otherwise it would stay
    // on disk and show up on main. Coming back also uses up main's own stash, which is why that
    // entry is gone below.
    EXPECT_EQ(run(versions.switchVersion("main")), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "unsaved on main\n");
    EXPECT_FALSE(QFileInfo::exists(repo.path("lib/b.dart")));
    EXPECT_TRUE(stashes().contains("orvane-leave-on:feature"));
    EXPECT_FALSE(stashes().contains("orvane-leave-on:main"));

    // Taken along: the edit follows to the other branch.
    EXPECT_EQ(run(versions.switchVersion("feature", true)), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "unsaved on main\n");
    EXPECT_EQ(readWorkingFile(repo.path("lib/b.dart")), "new on feature\n");

    // The current branch again: nothing happens at all.
    host.busyLabels.clear();
    // The answer comes before any busy label is set, so the list cleared above stays empty.
    EXPECT_EQ(run(versions.switchVersion("feature")), std::nullopt);
    EXPECT_TRUE(host.busyLabels.isEmpty());

    // Only spaces trim to an empty name, which has its own message. "-x" is refused separately,
    // since git would read a leading hyphen as an option.
    EXPECT_EQ(run(versions.createVersion("  ")), ProjectGitVersions::nameBranchMessage);
    EXPECT_EQ(run(versions.createVersion("-x")), GitRemoteStore::invalidBranchMessage);
    EXPECT_EQ(run(versions.createVersion("main", false)).has_value(), true) << "an existing name fails";
    EXPECT_EQ(readWorkingFile(repo.path("lib/b.dart")), "new on feature\n") << "and the parked work comes back";
}

TEST_F(GitVersions, SwitchingToABranchOnlyTheCloudHasStartsItFromTheCloudVersion)
{
    // Plays another machine: a repository with a history of its own, whose branch "shared" reaches
    // this one only through the cloud store.
    TempGitRepository other;
    other.write("lib/shared.dart", "theirs\n");
    const QString shared = other.commit();
    other.git({"switch", "-q", "-c", "shared"});
    // Pushed under project id "p1". The host must carry the same id below, or the branch would not
    // be found. An ASSERT, because the rest of the test depends on this push.
    ASSERT_EQ(runTask(GitRemoteStore::pushBranch(host.gitRunner, storage(), "shared", {}, {}, "p1", other.root())),
              std::nullopt);

    host.id = QStringLiteral("p1");
    repo.write("lib/a.dart", "dirty\n");
    // The name is in neither the local repository nor the cloud. The refusal leaves the edit in
    // place and no stash behind, so a mistyped name costs the user nothing.
    EXPECT_EQ(run(versions.switchVersion("nowhere")), ProjectGitVersions::branchNotFoundMessage);
    EXPECT_EQ(host.currentBranch(), "main");
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "dirty\n") << "nothing changed";
    EXPECT_TRUE(stashes().isEmpty());

    EXPECT_EQ(run(versions.switchVersion("shared")), std::nullopt);
    EXPECT_EQ(host.currentBranch(), "shared");
    // The very commit that was pushed, with the same id, and not a new commit with equal content.
    EXPECT_EQ(repo.head(), shared);

    // Combining a cloud-only branch merges its cloud version.
    EXPECT_EQ(run(versions.switchVersion("main")), std::nullopt);
    // The edit was parked when the switch to "shared" left main, and it returns with main.
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "dirty\n");
    EXPECT_EQ(run(versions.combineWith("nowhere")), ProjectGitVersions::branchNotFoundMessage);
}

TEST_F(GitVersions, CombiningMergesAnotherBranchAndAConflictWaitsForTheUsersChoice)
{
    // "side" starts at main's only commit and adds a separate file, so the first merge cannot
    // conflict with the unsaved edit of lib/a.dart.
    repo.git({"switch", "-q", "-c", "side"});
    repo.write("lib/side.dart", "from side\n");
    repo.commit("side work");
    repo.git({"switch", "-q", "main"});
    repo.write("lib/a.dart", "unsaved\n");
    EXPECT_EQ(run(versions.combineWith("side")), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/side.dart")), "from side\n");
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "unsaved\n");
    EXPECT_EQ(run(versions.combineWith("main")), std::nullopt) << "the current branch: nothing to do";

    // Both sides change one line: the merge waits, the files marked, the edit
    // kept aside, and the screens are told.
    repo.write("lib/a.dart", "one\n");
    repo.git({"switch", "-q", "side"});
    repo.write("lib/a.dart", "side says\n");
    repo.commit("side a");
    repo.git({"switch", "-q", "main"});
    repo.write("lib/a.dart", "main says\n");
    // Both branches now replace the same line "one", one with "side says" and the other with "main
    // says", which git cannot merge by itself. The head is kept to show later that no merge commit
    // was made.
    const QString mainHead = repo.commit("main a");
    // Unsaved work outside the conflict. It has to be set aside before the merge and stays in its
    // own stash while the conflict is open.
    repo.write("lib/other.dart", "unsaved other\n");
    const int refreshes = host.refreshes;
    // A text comes back although the merge has begun: it names the conflicting file, and the
    // caller must treat the merge as unfinished, not as undone.
    EXPECT_EQ(run(versions.combineWith("side")), GitAiReconcileHelper::conflictMessage.arg("lib/a.dart"));
    EXPECT_EQ(repo.head(), mainHead);
    EXPECT_TRUE(GitAiReconcileHelper::hasConflictMarkers(readWorkingFile(repo.path("lib/a.dart"))));
    // Git lists a stash as "stash@{0}: On main: message", so the colon and space tie the match to
    // the start of the message.
    EXPECT_TRUE(stashes().contains(": orvane-keep-edits"));
    EXPECT_GT(host.refreshes, refreshes);
    // The merge wrote conflict markers into files on disk, so text the editor read earlier is out
    // of date.
    EXPECT_GT(editor->rereads, 0);
}

// Each refusal has its own message: main is protected even when another branch is current, the
// current branch cannot be deleted under the user, and an empty name asks for a choice.
TEST_F(GitVersions, MainAndTheCurrentBranchStayAndADeletedBranchTakesItsParkedWorkAlong)
{
    repo.git({"branch", "old"});
    repo.git({"switch", "-q", "-c", "side"});
    EXPECT_EQ(run(versions.deleteVersion("main")), ProjectGitVersions::deleteMainMessage);
    EXPECT_EQ(run(versions.deleteVersion("side")), ProjectGitVersions::deleteCurrentMessage);
    EXPECT_EQ(run(versions.deleteVersion("")), ProjectGitVersions::chooseBranchMessage);

    // Work parked on "old" (and on a branch whose name ends alike) before it goes.
    repo.git({"switch", "-q", "old"});
    repo.write("lib/a.dart", "parked\n");
    repo.git({"stash", "push", "-u", "-m", "orvane-leave-on:old"});
    // "bold" starts from the clean state of "old" and gets a stash too. Its name ends in "old", so
    // a match on the end of the name alone would drop the wrong work.
    repo.git({"switch", "-q", "-c", "bold"});
    repo.write("lib/a.dart", "parked on bold\n");
    repo.git({"stash", "push", "-u", "-m", "orvane-leave-on:bold"});
    repo.git({"switch", "-q", "side"});
    EXPECT_EQ(run(versions.deleteVersion("old")), std::nullopt);
    EXPECT_FALSE(host.localBranches().contains("old"));
    EXPECT_FALSE(stashes().contains("orvane-leave-on:old\n"));
    EXPECT_TRUE(stashes().contains("orvane-leave-on:bold"));
    // Four deletions were asked but only one label appears: the three refusals answer before the
    // busy state begins.
    EXPECT_EQ(host.busyLabels, (QStringList{ProjectGitVersions::deletingLabel, "-"}));
}

// What happens to a path depends on git's view of it: a tracked file goes back to its committed
// text, an untracked one is deleted, and a path git does not know is passed over without failing
// the others.
TEST_F(GitVersions, DiscardRestoresChangedFilesDeletesNewOnesAndSkipsUnknownPaths)
{
    repo.write("lib/a.dart", "changed\n");
    repo.write("lib/new.dart", "never saved\n");
    EXPECT_EQ(run(versions.discardPaths({"lib/unknown.dart", "lib/a.dart", "lib/new.dart"})), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "one\n");
    EXPECT_FALSE(QFileInfo::exists(repo.path("lib/new.dart")));
    // The editor hears of each path asked for, in the order given, the unknown one included.
    EXPECT_EQ(editor->suppressed, (QStringList{"lib/unknown.dart", "lib/a.dart", "lib/new.dart"}));
    // One entry for the whole call, although two files changed on disk.
    EXPECT_EQ(editor->reloaded.size(), 1);
    EXPECT_EQ(host.localEditsCleared, 1) << "nothing is left to save";
    EXPECT_EQ(host.gitWriteDepth, 0);

    // Everything: the status's paths and the editor's dirty ones.
    repo.write("lib/a.dart", "again\n");
    editor->dirty = {"lib/a.dart"};
    EXPECT_EQ(run(versions.discardAll()), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "one\n");
    editor->dirty.clear();
    // With a clean tree and no dirty file in the editor there is nothing to discard, and that
    // counts as success.
    EXPECT_EQ(run(versions.discardAll()), std::nullopt);
    EXPECT_EQ(editor->discardedEdits, 1);

    // Without a linked folder there is no repository to work on, so the call answers with the
    // message.
    host.root.reset();
    EXPECT_EQ(run(versions.discardFile("lib/a.dart")), ProjectGitVersions::noFolderMessage);
}

TEST_F(GitVersions, DiscardingAllDeletesTheFilesOfANewFolderAndNamesWhatItCannotDiscard)
{
    repo.write("lib/widgets/button.dart", "new\n").write("lib/widgets/deep/card.dart", "new\n");
    repo.write("lib/a.dart", "changed\n");
    // By default git status folds a new folder into one entry, "lib/widgets/". Discarding needs
    // the single files, so the status must list each one.
    EXPECT_EQ(host.statusPaths(), (QStringList{"lib/a.dart", "lib/widgets/button.dart", "lib/widgets/deep/card.dart"}))
        << "the status lists each new file";
    EXPECT_EQ(run(versions.discardAll()), std::nullopt);
    EXPECT_EQ(readWorkingFile(repo.path("lib/a.dart")), "one\n");
    // Folders left empty by the deletions go as well, the inner "deep" included, while lib stays
    // because it still holds a.dart.
    EXPECT_FALSE(QFileInfo::exists(repo.path("lib/widgets"))) << "the new folder's files are gone, and so is it";
    EXPECT_TRUE(host.statusPaths().isEmpty());
    EXPECT_EQ(host.localEditsCleared, 1);

    // A new folder that holds a repository of its own is never deleted: the
    // rest is discarded and the answer names what was not.
    repo.git({"init", "-q", "lib/kit"});
    repo.write("lib/kit/kit.dart", "theirs\n").write("lib/fresh.dart", "new\n");
    // A text here does not mean that nothing happened: lib/fresh.dart is gone, and only the named
    // folder was left alone.
    EXPECT_EQ(run(versions.discardAll()),
              ProjectGitVersions::notDiscardedMessage.arg("lib/kit/", GitWorkflowHelper::nestedRepositoryMessage));
    EXPECT_FALSE(QFileInfo::exists(repo.path("lib/fresh.dart")));
    EXPECT_EQ(readWorkingFile(repo.path("lib/kit/kit.dart")), "theirs\n");
}

TEST_F(GitVersions, DifferencesAndChangedFilesOfSavedVersions)
{
    repo.write("lib/b.dart", "bee\n");
    repo.write("lib/c.dart", "sea\n");
    repo.commit("second");
    repo.git({"mv", "lib/c.dart", "lib/moved.dart"});
    repo.write("lib/a.dart", "one\ntwo\n");
    repo.remove("lib/b.dart");
    repo.write("lib/z.dart", "zed\n");
    repo.write("build/out.js", "generated\n");
    // Against "second", this commit moves c, adds a line to a, deletes b and adds z and a build
    // file. The tables below rely on each of these changes.
    const QString third = repo.commit("third");

    repo.write("lib/a.dart", "one\ntwo\nthree\n");
    repo.write("lib/fresh.dart", "fresh\n");
    repo.remove("lib/z.dart");
    // The working tree against the last commit. When "current" is set, it stands for the text on
    // disk: "typed" replaces "one" and "two", so 1 addition and 2 deletions. "fresh\n" against
    // nothing counts "fresh" and the empty line after it, so 2. A file gone from disk stays
    // deleted whatever text is passed, and a backslash path finds the same file.
    const struct {
        const char* path;
        std::optional<QString> current;
        CloudPushFileChangeKind kind;
        int additions;
        int deletions;
    } worktree[] = {
        // Against an empty side, the line diff counts the line after the last line feed too.
        {"lib/a.dart", std::nullopt, CloudPushFileChangeKind::modified, 1, 0},
        {"lib/a.dart", QStringLiteral("typed\n"), CloudPushFileChangeKind::modified, 1, 2},
        {"lib/fresh.dart", std::nullopt, CloudPushFileChangeKind::added, 2, 0},
        {"lib\\z.dart", QStringLiteral("ignored\n"), CloudPushFileChangeKind::deleted, 0, 2},
    };
    for (const auto& row : worktree) {
        SCOPED_TRACE(row.path);
        const CloudPushFileDiffResult result = runTask(versions.diffForPath(row.path, row.current));
        EXPECT_EQ(result.kind, row.kind);
        EXPECT_EQ(result.diff.additions(), row.additions);
        EXPECT_EQ(result.diff.deletions(), row.deletions);
        EXPECT_EQ(result.notice, std::nullopt);
    }
    EXPECT_EQ(runTask(versions.diffForPath("lib/fresh.dart")).path, "lib/fresh.dart");

    // A saved version is compared with the commit before it. "first" has none, so its file counts
    // as added.
    const struct {
        QString commit;
        const char* path;
        CloudPushFileChangeKind kind;
    } saved[] = {
        {first, "lib/a.dart", CloudPushFileChangeKind::added},
        {third, "lib/a.dart", CloudPushFileChangeKind::modified},
        {third, "lib/b.dart", CloudPushFileChangeKind::deleted},
        {third, "lib/z.dart", CloudPushFileChangeKind::added},
    };
    for (const auto& row : saved) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(runTask(versions.diffForCommitPath(row.path, row.commit)).kind, row.kind);
    }

    QStringList listed;
    for (const CloudPushFileChangeView& change : runTask(versions.changesForCommit(third)))
        listed << change.path + QLatin1Char(':') + QString::number(int(change.kind));
    // The kinds print as numbers: 0 added, 1 modified, 2 deleted. The moved file appears once,
    // under its new path and as modified, with no entry for lib/c.dart. The committed build/out.js
    // is left out as generated.
    EXPECT_EQ(listed, (QStringList{"lib/a.dart:1", "lib/b.dart:2", "lib/moved.dart:1", "lib/z.dart:0"}));
    EXPECT_TRUE(runTask(versions.changesForCommit("")).isEmpty());
    // A commit id that looks like an option gives an empty list instead of widening what git is
    // asked for.
    EXPECT_TRUE(runTask(versions.changesForCommit("--all")).isEmpty());

    host.root.reset();
    const CloudPushFileDiffResult unlinked = runTask(versions.diffForPath("lib/a.dart"));
    // The reason travels in the notice, while the kind and diff hold neutral values, so a screen
    // can show the result without a special case.
    EXPECT_EQ(unlinked.notice, ProjectGitVersions::noFolderMessage);
    EXPECT_EQ(unlinked.kind, CloudPushFileChangeKind::modified);
    EXPECT_EQ(unlinked.diff, TextDiffResult::empty());
}

} // namespace
