// The project git controller against real git in temporary folders, with the
// cloud remote over the local stores and the manual clock: attaching, the
// refresh queue, the local-edits flag and the write guard, saving and sharing,
// undo and fetching.

#include "controller/project_git_controller/controller_project_git.h"

#include "app/remote/firebase/crud_firebase_storage/storage_fixture.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/app_wiring/controller_project_git_app_neighbours.h"
#include "services/git/git_remote_store.h"
#include "services/git/git_workflow_helper.h"
#include "support/project_git_fakes.h"
#include "support/project_git_versions_fakes.h"
#include "support/coro_test.h"
#include "support/start_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace storage_test;

const QString projectId = QStringLiteral("p1");

// The marker text keeps a file that cannot be opened apart from one that is empty, so a comparison
// with expected content fails clearly.
QString readText(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

// Each test gets one project folder with two files, a fake set of neighbours, a fake editor and a
// controller that is not yet attached. The tests call attach() themselves, so they can first add
// files or fill the cloud.
class ProjectGit : public StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        folder.write("pubspec.yaml", "name: app\n").write("lib/a.dart", "one\n");
    }

    // The controller's actions return nullopt on success and otherwise the message to show. The
    // tests compare that message with the controller's constants.
    std::optional<QString> run(QCoro::Task<std::optional<QString>> task) { return runTask(std::move(task)); }
    void attach(const QString& id = projectId) { runTask(git.attachProject(id, folder.root())); }
    // Asks the cloud for its ref and not the folder's tracking ref, so it shows what has really
    // been shared. Nullopt means the branch is not there yet.
    std::optional<QString> cloudSha(const QString& branch = QStringLiteral("main"))
    {
        const auto ref = runTask(GitRemoteStore::getRef(branch, projectId));
        return ref ? std::optional<QString>(ref->sha) : std::nullopt;
    }
    // A second computer that takes the cloud version, changes a file and shares it.
    void peerShares(const QString& file, const QByteArray& text)
    {
        // The peer lives in its own temporary repository, so its fetch and commit leave the
        // tracking refs of the tested folder as they were. That is how the tests get a cloud
        // version the controller has not seen.
        TempGitRepository peer;
        ASSERT_EQ(runTask(GitRemoteStore::fetchBranch(neighbours->gitRunner, storage(), "main", projectId, peer.root())),
                  std::nullopt);
        // Puts the peer on the fetched version, so its commit becomes a child of the cloud's and
        // the push moves the branch forward.
        peer.git({"reset", "-q", "--hard", "refs/remotes/orvane/main"});
        peer.write(file, text);
        peer.commit("peer");
        ASSERT_EQ(runTask(GitRemoteStore::pushBranch(neighbours->gitRunner, storage(), "main", cloudSha(), {}, projectId,
                                                     peer.root())),
                  std::nullopt);
    }

    // The controller is declared last because it is built from the neighbours and the editor. It
    // is destroyed before the folder it works in.
    TempGitRepository folder{false};
    std::shared_ptr<FakeProjectGitNeighbours> neighbours = std::make_shared<FakeProjectGitNeighbours>();
    std::shared_ptr<FakeProjectGitVersionsEditor> editor = std::make_shared<FakeProjectGitVersionsEditor>();
    ControllerProjectGit git{neighbours, editor};
};

TEST_F(ProjectGit, AttachingMakesARepositoryWithAFirstVersionThatKeepsSecretsAndOwnFilesOut)
{
    // Three files that must stay out of the first version: an environment file, the program's own
    // folder and a signing key file. The ls-files check below lists what git tracks, so a file
    // that was merely ignored in the status would not be enough.
    folder.write(".env", "TOKEN=secret\n").write(".orvane/bridge.json", "{}\n").write("android/key.properties", "k\n");
    attach();
    ASSERT_EQ(git.log().size(), 1);
    EXPECT_EQ(git.log().first().subject, ControllerProjectGit::firstVersionMessage);
    const QStringList tracked = folder.git({"ls-files"}).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(tracked, (QStringList{"lib/a.dart", "pubspec.yaml"}));
    EXPECT_TRUE(git.status().isGitRepo);
    EXPECT_TRUE(git.showsSavedChrome());
    EXPECT_EQ(git.currentBranch(), "main");
    EXPECT_TRUE(neighbours->imports.isEmpty()) << "a project root needs no import";
    EXPECT_EQ(git.historySummaries("u1").first().authorId, "u1");

    // Attaching again changes nothing and adds no exclude line twice.
    attach();
    EXPECT_EQ(git.log().size(), 1);
    const QString excludes = readText(folder.path(".git/info/exclude"));
    // The line breaks on both sides make this match the whole exclude line, so the count is 1 only
    // if the second attach added no copy.
    EXPECT_EQ(excludes.count(QStringLiteral("\n.orvane/\n")), 1);

    // A path of spaces counts as no folder: the controller lets go of the former root, and saving
    // and undoing then answer with a message instead of running git.
    runTask(git.attachProject(projectId, QStringLiteral("  ")));
    EXPECT_EQ(git.projectRoot(), std::nullopt);
    EXPECT_FALSE(git.status().isGitRepo);
    EXPECT_EQ(run(git.saveAndShare()), ControllerProjectGit::noFolderMessage);
    EXPECT_EQ(run(git.undoLatestSave("x")), ControllerProjectGit::noFolderMessage);
}

TEST_F(ProjectGit, AProjectFolderInsideAnotherRepositoryGetsItsOwnRepository)
{
    TempGitRepository outer;
    outer.write("README", "outer\n");
    const QString outerHead = outer.commit();
    // Written after the outer commit, so the inner project is an untracked subfolder. Git run
    // there would find the outer repository by walking up, and it is this repository that must not
    // be taken for the project's own.
    outer.write("app/pubspec.yaml", "name: inner\n");
    runTask(git.attachProject(projectId, outer.path("app")));
    EXPECT_TRUE(QFileInfo(outer.path("app/.git")).isDir());
    // Both sides are made canonical because a temporary folder may be reached through a symbolic
    // link, which would make equal folders compare as different text.
    EXPECT_EQ(QFileInfo(*git.projectRoot()).canonicalFilePath(), QFileInfo(outer.path("app")).canonicalFilePath());
    EXPECT_EQ(outer.head(), outerHead) << "the enclosing repository is not written";
}

TEST_F(ProjectGit, AnEmptyFolderOfASharedProjectTakesTheCloudVersion)
{
    // Stands for the computer that shared the project first. Its commit is the one cloud version
    // when the empty folder is attached.
    TempGitRepository other;
    other.write("pubspec.yaml", "name: app\n").write("lib/shared.dart", "shared\n");
    const QString shared = other.commit();
    ASSERT_EQ(runTask(GitRemoteStore::pushBranch(neighbours->gitRunner, storage(), "main", {}, {}, projectId, other.root())),
              std::nullopt);

    TempGitRepository empty(false);
    runTask(git.attachProject(projectId, empty.root()));
    EXPECT_EQ(readText(empty.path("lib/shared.dart")), "shared\n");
    // The head is the shared commit itself, so no first version of its own was made on top of the
    // cloud's or beside it.
    EXPECT_EQ(empty.head(), shared);
    EXPECT_EQ(git.currentBranch(), "main");
    EXPECT_TRUE(git.lastFetchAppliedIncoming());
    EXPECT_EQ(git.remoteRefs().size(), 1);
    EXPECT_TRUE(neighbours->imports.isEmpty()) << "the cloud has refs: nothing old to import";
}

TEST_F(ProjectGit, RefreshesAskedForWhileOneRunsMergeIntoOneMoreWithTheirFlags)
{
    attach();
    // Puts a branch in the cloud that the attached controller has not yet listed. A refresh that
    // asks for remotes can be told from one that does not by whether side appears.
    TempGitRepository other;
    other.write("lib/side.dart", "side\n");
    other.commit();
    other.git({"switch", "-q", "-c", "side"});
    ASSERT_EQ(runTask(GitRemoteStore::pushBranch(neighbours->gitRunner, storage(), "side", {}, {}, projectId, other.root())),
              std::nullopt);
    git.noteLocalEdits();
    ASSERT_TRUE(git.hasLocalEdits());
    ASSERT_TRUE(git.remoteRefs().isEmpty());

    // Attached after the setup so that the signals of attaching are not counted.
    QSignalSpy notes(&git, &ControllerProjectGit::changed);
    const auto first = startTask(git.refresh());
    // The first refresh has to be suspended at this point. Otherwise the two calls below would run
    // on their own and the merging would not be tried.
    ASSERT_TRUE(git.isRefreshing());
    runTask(git.refresh(false, true)); // queued: answers at once
    // The first flag allows clean chrome and the second asks for remotes. Each queued call sets a
    // different one, so the single follow-up has to carry both.
    runTask(git.refresh(true, false));
    // Keeps handling events until the first refresh has finished, none is running and two signals
    // have come. Waiting for the first one alone would stop before the queued refresh.
    ASSERT_TRUE(processEventsWhile([&] { return !*first || git.isRefreshing() || notes.size() < 2; }));
    EXPECT_EQ(notes.size(), 2) << "the running refresh and exactly one more";
    EXPECT_EQ(git.remoteRefs().size(), 1) << "one queued request asked for remotes";
    EXPECT_EQ(git.branchNames(), (QStringList{"main", "side"}));
    EXPECT_FALSE(git.hasLocalEdits()) << "the other one allowed clean chrome";
}

TEST_F(ProjectGit, TheLocalEditsFlagWaitsForGitToCatchUpAndIgnoresTheControllersOwnWrites)
{
    attach();
    // Sets the local-edits flag and opens a window of 2 seconds in which a clean status is not
    // believed, as git may not yet see a file that was just written.
    git.expectGitDirtyCatchUp();
    runTask(git.refresh(true));
    EXPECT_TRUE(git.hasLocalEdits()) << "within 2 s a clean status does not clear the flag";
    EXPECT_FALSE(git.showsSavedChrome());
    clock.advance(std::chrono::milliseconds(2000));
    // The window is over at exactly 2000 ms, so the flag now stays up only because this call does
    // not allow clean chrome. The next refresh does, and clears it.
    runTask(git.refresh(false));
    EXPECT_TRUE(git.hasLocalEdits()) << "a refresh without clean chrome never clears it";
    runTask(git.refresh(true));
    EXPECT_TRUE(git.showsSavedChrome());

    // A note right after a save is the controller's own write.
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    // The write guard lasts 1500 ms after the save: at 1499 a note is still ignored, and one
    // millisecond later the same note sets the flag.
    clock.advance(std::chrono::milliseconds(1499));
    EXPECT_TRUE(git.isApplyingGitWrite());
    git.noteLocalEdits();
    EXPECT_FALSE(git.hasLocalEdits());
    clock.advance(std::chrono::milliseconds(1));
    git.noteLocalEdits();
    EXPECT_TRUE(git.hasLocalEdits());

    // Debounced: a restored file refreshes once, 450 ms later, with clean chrome.
    git.noteRestoredClean("lib/a.dart");
    // Nothing happens at 449 ms. The timer fires at 450, and since the refresh then runs real git,
    // the events have to be processed until it has ended.
    clock.advance(std::chrono::milliseconds(449));
    EXPECT_TRUE(git.hasLocalEdits());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsWhile([&] { return git.hasLocalEdits() || git.isRefreshing(); }));

    // A save right after the editor wrote a file holds that write: the clean
    // status after it shows as saved at once.
    folder.write("lib/a.dart", "edited\n");
    // The clock does not move between this call and the save, so the 2 second window is still
    // open. The save has to close it itself, or its clean status would be ignored.
    git.expectGitDirtyCatchUp();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_FALSE(git.hasLocalEdits()) << "the saved version still shows as unsaved";
    EXPECT_TRUE(git.showsSavedChrome());
}

TEST_F(ProjectGit, SavingCommitsWithANoteAndSharesUnlessANewerCloudVersionWaits)
{
    attach();
    EXPECT_EQ(git.autoVersionNote(), "Saved version");
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt) << "nothing changed: shares the first version";
    // The cloud gets the existing first commit, and the log still has one entry: a save without
    // changes adds no empty version.
    EXPECT_EQ(cloudSha(), folder.head());
    EXPECT_EQ(git.log().size(), 1);

    folder.write("lib/a.dart", "two\n");
    runTask(git.refresh());
    EXPECT_EQ(git.autoVersionNote(), "Updated lib/a.dart");
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_EQ(git.log().first().subject, "Updated lib/a.dart");
    EXPECT_EQ(cloudSha(), folder.head());
    // The editor is flushed once per save, also in the save that had nothing to commit, so unsaved
    // text reaches the folder before git looks at it.
    EXPECT_EQ(editor->flushes, 2);
    EXPECT_EQ(neighbours->pushes, (QList<bool>{true, true}));
    EXPECT_TRUE(git.showsSavedChrome());

    // A newer cloud version: saved here only.
    peerShares("lib/peer.dart", "peer\n");
    const QString peerSha = *cloudSha();
    // This fetch updates what is known of the cloud and leaves the files alone. The newer version
    // therefore counts as incoming until it is loaded.
    ASSERT_EQ(runTask(git.fetchRemotes()), std::nullopt);
    EXPECT_EQ(git.incoming(), 1);
    // One changed and two new files. The note names the file when there is one and gives the
    // number when there are more, here 3.
    folder.write("lib/a.dart", "three\n").write("lib/b.dart", "b\n").write("lib/c.dart", "c\n");
    runTask(git.refresh());
    EXPECT_EQ(git.autoVersionNote(), "Updated 3 files");
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_EQ(git.log().first().subject, "Updated 3 files");
    EXPECT_EQ(cloudSha(), peerSha) << "not shared while a newer version waits";
    // The local commit waits as outgoing, next to the one still incoming.
    EXPECT_EQ(git.outgoing(), 1);
    // Undo would also move the cloud's branch, so it is refused while a newer version waits there.
    EXPECT_EQ(run(git.undoLatestSave(git.log().first().sha)), ControllerProjectGit::loadNewerMessage);

    // Fetching combines both and the next save shares them.
    ASSERT_EQ(run(git.fetchLatest()), std::nullopt);
    EXPECT_TRUE(git.lastFetchAppliedIncoming());
    EXPECT_EQ(readText(folder.path("lib/peer.dart")), "peer\n");
    EXPECT_EQ(readText(folder.path("lib/a.dart")), "three\n");
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_EQ(cloudSha(), folder.head());
    EXPECT_EQ(git.incoming(), 0);
}

TEST_F(ProjectGit, ASaveNeverReplacesACloudVersionThisRepositoryHasNotFetched)
{
    attach();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    peerShares("lib/peer.dart", "peer\n");
    const QString peerSha = *cloudSha();
    runTask(git.refresh(true, true)); // the cloud's list names the peer's version; nothing is fetched
    folder.write("lib/a.dart", "two\n");
    runTask(git.refresh());
    // The folder's tracking ref still names the earlier cloud version, so the push is turned down
    // with the stale message and the cloud's branch does not move.
    EXPECT_EQ(run(git.saveAndShare()), GitRemoteStore::staleMessage);
    EXPECT_EQ(cloudSha(), peerSha) << "the peer's version stays the cloud's";

    // Loading the peer's version first is the way out: the next save then goes through, and both
    // changes are in the files.
    ASSERT_EQ(run(git.fetchLatest()), std::nullopt);
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_EQ(cloudSha(), folder.head());
    EXPECT_EQ(readText(folder.path("lib/peer.dart")), "peer\n");
    EXPECT_EQ(readText(folder.path("lib/a.dart")), "two\n");
}

TEST_F(ProjectGit, AShareNeverReplacesACloudVersionFetchedButNotYetLoaded)
{
    attach();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    // A second version is needed because undoing the first one is refused for another reason,
    // which would hide the check below.
    folder.write("lib/a.dart", "two\n");
    runTask(git.refresh());
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    peerShares("lib/peer.dart", "peer\n");
    const QString peerSha = *cloudSha();
    // A fetch in the background lands after the controller last looked.
    ASSERT_EQ(runTask(GitRemoteStore::fetchBranch(neighbours->gitRunner, storage(), "main", projectId, folder.root())),
              std::nullopt);
    // The fetch above went round the controller, so its count is out of date. The tracking ref
    // already names the peer's version, and trusting that ref alone would let the undo replace a
    // version nobody here has loaded.
    EXPECT_EQ(git.incoming(), 0);
    EXPECT_EQ(run(git.undoLatestSave(git.log().first().sha)), GitRemoteStore::staleMessage);
    EXPECT_EQ(cloudSha(), peerSha) << "the peer's version stays the cloud's";
}

TEST_F(ProjectGit, AfterAnAssistantTurnAStaleShareFetchesAndSavesOnceMore)
{
    attach();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    // The cloud moves on, unseen: the tracking check finds nothing incoming.
    peerShares("lib/peer.dart", "peer\n");
    folder.write("lib/a.dart", "assistant edit\n");
    runTask(git.refresh()); // the turn edited files
    // The first share is turned down as stale. The controller then fetches, combines and shares
    // again by itself, so the caller sees a plain success.
    EXPECT_EQ(run(git.shareAfterAiTurn()), std::nullopt);
    EXPECT_EQ(cloudSha(), folder.head());
    EXPECT_EQ(readText(folder.path("lib/peer.dart")), "peer\n");
    EXPECT_EQ(readText(folder.path("lib/a.dart")), "assistant edit\n");
    // The three entries are the first save, the refused share and the repeated one. The list would
    // be longer if the controller tried more than once more.
    EXPECT_EQ(neighbours->pushes, (QList<bool>{true, false, true}));

    // Nothing to share: a plain refresh.
    EXPECT_EQ(run(git.shareAfterAiTurn()), std::nullopt);
    EXPECT_EQ(neighbours->pushes.size(), 3);
}

TEST_F(ProjectGit, AConflictWithACollaboratorWaitsForAChoicePerFileAndSavingItShares)
{
    attach();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    peerShares("lib/a.dart", "peer says\n");
    // Two local changes: lib/a.dart clashes with the peer's version and pubspec.yaml does not. The
    // second shows later that a choice for one file leaves the others alone.
    folder.write("lib/a.dart", "mine says\n").write("pubspec.yaml", "name: app\nversion: 2\n");
    runTask(git.refresh());
    EXPECT_EQ(run(git.saveAndShare()), GitRemoteStore::staleMessage);

    // The fetch stops at the clash and returns a message naming the file. The conflict stays open
    // in the controller until it is settled.
    EXPECT_EQ(run(git.fetchLatest()), GitAiReconcileHelper::conflictMessage.arg("lib/a.dart"));
    ASSERT_TRUE(git.conflict());
    EXPECT_EQ(git.conflict()->paths, QStringList{"lib/a.dart"});
    const GitConflictSides sides = runTask(git.conflictSides("lib/a.dart"));
    EXPECT_EQ(sides.mine, "mine says\n");
    EXPECT_EQ(sides.theirs, "peer says\n");
    EXPECT_GT(editor->rereads, 0) << "the editor shows the marked file";

    // Until it is settled: no fetch, no undo, and a save only once no file holds both versions.
    EXPECT_EQ(run(git.fetchLatest()), ControllerProjectGit::conflictPendingMessage);
    EXPECT_EQ(run(git.undoLatestSave(git.log().first().sha)), ControllerProjectGit::conflictPendingMessage);
    // Refused while the file still holds conflict markers, which would otherwise be committed as
    // its content.
    EXPECT_EQ(run(git.saveAndShare()), ControllerProjectGit::markersLeftMessage.arg("lib/a.dart"));

    // Each conflicting path gets a choice. Settling also completes the merge and shares it, so no
    // separate save follows.
    ASSERT_EQ(run(git.settleConflict({{"lib/a.dart", GitConflictChoiceKind::takeTheirs, {}}})), std::nullopt);
    EXPECT_FALSE(git.conflict());
    EXPECT_EQ(readText(folder.path("lib/a.dart")), "peer says\n");
    EXPECT_EQ(readText(folder.path("pubspec.yaml")), "name: app\nversion: 2\n") << "my other change is kept";
    EXPECT_EQ(cloudSha(), folder.head()) << "the merged version is shared";
    EXPECT_EQ(git.incoming(), 0);
    EXPECT_EQ(git.outgoing(), 0);

    // A conflict settled in the editor instead: a plain save completes it.
    peerShares("lib/a.dart", "peer again\n");
    folder.write("lib/a.dart", "mine again\n");
    runTask(git.refresh());
    EXPECT_EQ(run(git.saveAndShare()), GitRemoteStore::staleMessage);
    EXPECT_EQ(run(git.fetchLatest()), GitAiReconcileHelper::conflictMessage.arg("lib/a.dart"));
    // Overwriting the file removes the markers. That is the sign the save goes by, so no choice
    // has to be recorded.
    folder.write("lib/a.dart", "typed by hand\n");
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    EXPECT_FALSE(git.conflict());
    EXPECT_EQ(cloudSha(), folder.head());
    // Read from the commit and not from the folder, to show that the hand-typed text is what was
    // saved.
    EXPECT_EQ(folder.git({"show", "HEAD:lib/a.dart"}), "typed by hand\n");
    // The stash must be empty at the end, so no set-aside changes stay behind after the two
    // conflicts.
    EXPECT_TRUE(folder.git({"stash", "list"}).isEmpty());
}

TEST_F(ProjectGit, UndoingTheLatestSaveMovesTheCloudBackToItsParent)
{
    attach();
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    // The first version has no parent to go back to, so undoing it is refused.
    EXPECT_EQ(run(git.undoLatestSave(git.log().first().sha)), ControllerProjectGit::initialUndoMessage);
    const QString parent = folder.head();
    folder.write("lib/a.dart", "two\n");
    runTask(git.refresh());
    ASSERT_EQ(run(git.saveAndShare()), std::nullopt);
    ASSERT_EQ(git.log().size(), 2);
    // The log runs from newest to oldest, so last() is the first version. An undo has to name the
    // newest sha, which protects against a list that is out of date; an empty sha is refused in
    // the same way.
    EXPECT_EQ(run(git.undoLatestSave(git.log().last().sha)), ControllerProjectGit::latestUndoMessage);
    EXPECT_EQ(run(git.undoLatestSave("")), ControllerProjectGit::latestUndoMessage);

    // A file with unsaved text in the editor that the undone version did not touch. Its edits are
    // discarded too, and its path is suppressed along with that of the file git restores.
    editor->dirty = {"lib/open.dart"};
    ASSERT_EQ(run(git.undoLatestSave(git.log().first().sha)), std::nullopt);
    EXPECT_EQ(folder.head(), parent);
    // The cloud's branch moves back to the parent together with the folder, so other computers do
    // not get the undone version again.
    EXPECT_EQ(cloudSha(), parent);
    EXPECT_EQ(readText(folder.path("lib/a.dart")), "one\n");
    EXPECT_EQ(editor->discardedEdits, 1);
    EXPECT_TRUE(editor->suppressed.contains("lib/a.dart"));
    EXPECT_TRUE(editor->suppressed.contains("lib/open.dart"));
    editor->dirty.clear();
    EXPECT_TRUE(git.showsSavedChrome());
}

} // namespace

// The program's own neighbours: a project kept in the older cloud layout is
// written into an empty folder on attaching, and becomes the first version.
TEST_F(ProjectGit, AttachingAnEmptyFolderOfAProjectInTheOlderCloudLayoutImportsItsFilesAsTheFirstVersion)
{
    putObject("Projects/p1/pubspec.yaml", "name: old\n");
    // In the older layout a double underscore in the object name stands for a folder separator:
    // lib__main.dart is written as lib/main.dart.
    putObject("Projects/p1/lib__main.dart", "void main() {}\n");
    TempGitRepository empty{false};
    // A second controller with the program's own neighbours, because the fixture's fake ones would
    // only record the import and write no files.
    ControllerProjectGit wired{projectGitAppNeighbours(), editor};
    runTask(wired.attachProject(projectId, empty.root()));
    EXPECT_EQ(readText(empty.path("lib/main.dart")), "void main() {}\n");
    ASSERT_EQ(wired.log().size(), 1);
    EXPECT_EQ(empty.git({"ls-files"}).split('\n', Qt::SkipEmptyParts), (QStringList{"lib/main.dart", "pubspec.yaml"}));
    // An empty id and no folder detach the controller while the temporary folder still exists.
    runTask(wired.attachProject(QString(), std::nullopt));
}

// The stale-lock recovery leaves a lock alone only while a run of the same
// runner works in the folder: the program's controller must run git through
// the one runner the container holds for every other part.
TEST(ProjectGitWiring, TheProgramsNeighboursRunGitThroughTheContainersRunner)
{
    // Compares addresses: a second runner with the same settings would not know of the runs of the
    // first, so it has to be the same object.
    EXPECT_EQ(&projectGitAppNeighbours()->git(), &appContainer().read(gitWorkflow));
}
