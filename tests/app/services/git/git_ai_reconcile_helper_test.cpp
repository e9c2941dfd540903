// Bringing another version into a work tree with unsaved edits, against real
// git: a clean merge, edits parked and brought back, conflicts (never
// committed with markers, never settled silently, left for the user's choice
// and settled by it), a modify/delete conflict, and a failed operation that
// leaves everything as it was.

#include "services/git/git_ai_reconcile_helper.h"

#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/temp_git_repository.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace GitAiReconcileHelper;

// An unopenable file reads as "<missing>", so a comparison with the expected text fails visibly
// and an absent file is not mistaken for an empty one.
QString readText(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? QString::fromUtf8(in.readAll()) : QStringLiteral("<missing>");
}

class Reconcile : public ::testing::Test {
protected:
    void SetUp() override
    {
        repo.write("lib/a.dart", "one\n").write("lib/b.dart", "bee\n");
        repo.commit("first");
    }
    // A branch "side" with `change` applied, and back on main.
    void sideCommit(const std::function<void()>& change)
    {
        // The switch comes first so that the change lands on side. The tests make their unsaved
        // edits after this helper has returned to main, so they stay out of side's commit.
        repo.git({"switch", "-q", "-c", "side"});
        change();
        repo.commit("side");
        repo.git({"switch", "-q", "main"});
    }
    GitReconcileResult merge(ConflictResolver resolver = {})
    {
        const QString root = repo.root();
        // The merge goes in as a callable, not as a started task, because applyIncoming has to
        // park the unsaved edits before git touches the tree. Capturing this is fine here: runTask
        // returns only once the task has its result.
        return runTask(applyIncoming(git, [this, root] { return git.mergeBranch("side", root); }, root,
                                     std::move(resolver)));
    }
    // Git keeps MERGE_HEAD from the moment a merge stops on a conflict until it is committed or
    // aborted, so the file tells whether a merge is still open.
    bool merging() const { return QFileInfo::exists(repo.path(".git/MERGE_HEAD")); }
    QString stashes() const { return repo.git({"stash", "list"}); }

    TempGitRepository repo;
    GitWorkflowHelper git;
};

TEST_F(Reconcile, ACleanTreeTakesTheOtherVersionAndUnsavedEditsComeBackOnTop)
{
    sideCommit([&] { repo.write("lib/side.dart", "side\n"); });
    GitReconcileResult outcome = merge();
    EXPECT_EQ(outcome.kind, GitReconcileKind::clean);
    EXPECT_EQ(readText(repo.path("lib/side.dart")), "side\n");

    repo.git({"switch", "-q", "side"});
    repo.write("lib/side2.dart", "more\n");
    repo.commit("more side");
    repo.git({"switch", "-q", "main"});
    // One tracked edit and one untracked file, neither on a path that side changed, so both must
    // return without a conflict. The empty stash list below shows that the parked copy was dropped
    // after that.
    repo.write("lib/a.dart", "unsaved\n").write("lib/new.dart", "untracked\n");
    outcome = merge();
    EXPECT_EQ(outcome.kind, GitReconcileKind::clean);
    EXPECT_EQ(readText(repo.path("lib/side2.dart")), "more\n");
    EXPECT_EQ(readText(repo.path("lib/a.dart")), "unsaved\n");
    EXPECT_EQ(readText(repo.path("lib/new.dart")), "untracked\n");
    EXPECT_TRUE(stashes().isEmpty());
}

TEST_F(Reconcile, AConflictWaitsForTheUsersChoiceAndIsNeverCommittedWithMarkers)
{
    sideCommit([&] { repo.write("lib/a.dart", "side says\n"); });
    repo.write("lib/a.dart", "main says\n");
    // Both branches now changed the line "one", which guarantees a conflict in a.dart. The commit
    // is remembered to show later that HEAD did not move while the conflict was open.
    const QString head = repo.commit("main");
    // This edit is not part of the conflict. It must sit in the stash while the merge waits and
    // come back only when the merge is settled.
    repo.write("lib/b.dart", "unsaved\n");
    const QString root = repo.root();

    // No resolver, or one that leaves markers: the merge waits, marked, with
    // the edits in their stash.
    for (const ConflictResolver& resolver :
         {ConflictResolver{}, ConflictResolver([](GitConflictFile file) -> QCoro::Task<std::optional<QString>> {
              // Hands back the text it was given, markers included. An answer like this counts as
              // no answer, so both rounds of the loop expect the same outcome.
              co_return file.content + QStringLiteral("\n");
          })}) {
        const GitReconcileResult outcome = merge(resolver);
        EXPECT_EQ(outcome.kind, GitReconcileKind::conflict);
        EXPECT_EQ(outcome.conflictedPaths, QStringList{"lib/a.dart"});
        EXPECT_EQ(outcome.message, conflictMessage.arg("lib/a.dart"));
        EXPECT_EQ(repo.head(), head);
        EXPECT_TRUE(merging());
        EXPECT_TRUE(hasConflictMarkers(readText(repo.path("lib/a.dart"))));
        // The edits stay parked while the merge is open, since git refuses to apply a stash onto
        // an index with unmerged files.
        EXPECT_TRUE(stashes().contains(": orvane-keep-edits"));
        EXPECT_EQ(runTask(pendingConflict(git, root)), (GitConflictState{GitConflictOrigin::merge, {"lib/a.dart"}}));
        // The three sides come out without markers: the common ancestor, main's version and side's
        // version. Only merged carries the marked text of the work tree.
        const GitConflictSides sides = runTask(conflictSides(git, root, "lib/a.dart", GitConflictOrigin::merge));
        EXPECT_EQ(sides.base, "one\n");
        EXPECT_EQ(sides.mine, "main says\n");
        EXPECT_EQ(sides.theirs, "side says\n");
        EXPECT_TRUE(sides.isText && hasConflictMarkers(sides.merged.value_or(QString())));
        // Abandoned for the next round.
        repo.git({"merge", "--abort"});
        // The abort must come first, because it clears the unmerged index that would block the
        // pop. Afterwards b.dart is unsaved again and the next round starts from the same state.
        repo.git({"stash", "pop"});
    }

    ASSERT_EQ(merge().kind, GitReconcileKind::conflict);
    // Each file needs a choice, and an edited text without markers.
    EXPECT_EQ(runTask(settle(git, root, {})).message, chooseEachMessage);
    // Refused although a choice exists for the file, because the edited text has marker lines of
    // its own. After both refusals the merge must still be open, so the user can choose again.
    const GitConflictChoice marked{"lib/a.dart", GitConflictChoiceKind::edited, "<<<<<<< mine\nx\n>>>>>>> theirs\n"};
    EXPECT_EQ(runTask(settle(git, root, {marked})).message, markersLeftMessage.arg("lib/a.dart"));
    EXPECT_TRUE(merging());

    // An accepted choice runs to the end in one call: the text is written, the merge is committed,
    // and then the parked edit of b.dart is popped.
    const GitReconcileResult settled =
        runTask(settle(git, root, {{"lib/a.dart", GitConflictChoiceKind::edited, "both say\n"}}));
    EXPECT_EQ(settled.kind, GitReconcileKind::combined);
    EXPECT_FALSE(merging());
    // %P prints the parent hashes separated by spaces, so two parts mean two parents. An ordinary
    // commit would give one part.
    EXPECT_EQ(repo.git({"log", "-1", "--format=%P"}).split(' ').size(), 2) << "a merge commit";
    EXPECT_EQ(repo.git({"show", "HEAD:lib/a.dart"}), "both say\n");
    EXPECT_EQ(readText(repo.path("lib/b.dart")), "unsaved\n") << "the edits are back";
    EXPECT_TRUE(stashes().isEmpty());
    EXPECT_EQ(runTask(pendingConflict(git, root)), std::nullopt);
    EXPECT_EQ(runTask(settle(git, root, {})).kind, GitReconcileKind::clean) << "nothing left to settle";

    // A resolver's clean answer is written, staged and committed.
    repo.git({"switch", "-q", "side"});
    // The earlier merge makes the old side commit the new common ancestor. There a.dart says "side
    // says", main now says "both say" and side says "side again", so the file conflicts anew.
    repo.write("lib/a.dart", "side again\n");
    repo.commit("side again");
    repo.git({"switch", "-q", "main"});
    QStringList offered;
    // Records the paths it is asked about, so the check below also shows that the file was offered
    // exactly once.
    const GitReconcileResult outcome = merge([&](GitConflictFile file) -> QCoro::Task<std::optional<QString>> {
        offered << file.path;
        EXPECT_TRUE(hasConflictMarkers(file.content));
        co_return QStringLiteral("all agree\n");
    });
    EXPECT_EQ(outcome.kind, GitReconcileKind::combined);
    EXPECT_EQ(offered, QStringList{"lib/a.dart"});
    EXPECT_EQ(repo.git({"show", "HEAD:lib/a.dart"}), "all agree\n");
}

// Each choice, in a merge and for edits brought back on top of the other version.
TEST(ReconcileChoices, KeepMineTakeTheirsOrAnEditedTextEndUpInTheFile)
{
    struct Row {
        // Decides where the conflict arises: in the merge itself, or later when the stashed edits
        // are popped onto the merged version.
        bool committed; // mine is a saved version (a merge), else unsaved edits
        GitConflictChoiceKind kind;
        QString kept;
    };
    const Row rows[] = {
        {true, GitConflictChoiceKind::keepMine, "mine\n"},
        {true, GitConflictChoiceKind::takeTheirs, "theirs\n"},
        {true, GitConflictChoiceKind::edited, "merged by hand\n"},
        {false, GitConflictChoiceKind::keepMine, "mine\n"},
        {false, GitConflictChoiceKind::takeTheirs, "theirs\n"},
        {false, GitConflictChoiceKind::edited, "merged by hand\n"},
    };
    GitWorkflowHelper git;
    for (const Row& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.committed).arg(int(row.kind)).toStdString());
        // A new repository for each row, so that no stash, merge or commit of one row can
        // influence the next.
        TempGitRepository repo;
        repo.write("a.txt", "base\n");
        repo.commit();
        repo.git({"switch", "-q", "-c", "side"});
        repo.write("a.txt", "theirs\n");
        repo.commit("theirs");
        repo.git({"switch", "-q", "main"});
        repo.write("a.txt", "mine\n");
        // With a commit the branches have diverged and the merge conflicts. Without one, main only
        // moves forward to "theirs" and the conflict comes from popping "mine" on top of it.
        if (row.committed)
            repo.commit("mine");
        const QString root = repo.root();
        const GitReconcileResult outcome =
            runTask(applyIncoming(git, [&git, root] { return git.mergeBranch("side", root); }, root));
        ASSERT_EQ(outcome.kind, GitReconcileKind::conflict);
        const std::optional<GitConflictState> pending = runTask(pendingConflict(git, root));
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->origin, row.committed ? GitConflictOrigin::merge : GitConflictOrigin::keptEdits);
        const GitConflictSides sides = runTask(conflictSides(git, root, "a.txt", pending->origin));
        // In a stash pop git's own "ours" is the version just merged and the stashed edits are the
        // other side. For the kept edits the sides therefore have to be swapped, so that mine
        // means the user's text in both origins.
        EXPECT_EQ(sides.mine, "mine\n");
        EXPECT_EQ(sides.theirs, "theirs\n");

        // The edited text is passed with every kind. The keepMine and takeTheirs rows thereby show
        // that it is ignored unless the choice is edited.
        const GitReconcileResult settled = runTask(settle(git, root, {{"a.txt", row.kind, "merged by hand\n"}}));
        EXPECT_EQ(settled.kind, GitReconcileKind::combined) << settled.message.value_or(QString()).toStdString();
        EXPECT_EQ(readText(repo.path("a.txt")), row.kept);
        EXPECT_TRUE(repo.git({"stash", "list"}).isEmpty()) << "the kept edits' stash is dropped";
        EXPECT_EQ(runTask(pendingConflict(git, root)), std::nullopt);
        // A settled merge is committed with the chosen text. Settled edits are not: HEAD already
        // holds "theirs", and the chosen text stays in the work tree, unstaged.
        if (row.committed) {
            EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}), row.kept);
        } else {
            EXPECT_EQ(repo.git({"show", "HEAD:a.txt"}), "theirs\n") << "the other version is in";
            EXPECT_TRUE(repo.git({"diff", "--cached", "--name-only"}).isEmpty()) << "the edits are unsaved work again";
        }
    }
}

TEST_F(Reconcile, EditsThatConflictAgainAfterTheMergeAreSettledInASecondRound)
{
    sideCommit([&] { repo.write("lib/a.dart", "side says\n"); });
    repo.write("lib/a.dart", "main says\n");
    repo.commit("main");
    // Three versions of one line are now in play. The merge conflicts between "main says" and
    // "side says", and the stash holds "unsaved says", which was made on top of "main says".
    repo.write("lib/a.dart", "unsaved says\n");
    const QString root = repo.root();
    ASSERT_EQ(merge().kind, GitReconcileKind::conflict);
    EXPECT_EQ(runTask(pendingConflict(git, root))->origin, GitConflictOrigin::merge);

    const GitReconcileResult first = runTask(settle(git, root, {{"lib/a.dart", GitConflictChoiceKind::takeTheirs, {}}}));
    // A conflict here does not mean that the merge failed. It is already committed with "side
    // says", and the pop that followed ran into the same line, so the origin changes to keptEdits.
    EXPECT_EQ(first.kind, GitReconcileKind::conflict) << "the unsaved edit meets the merged version";
    EXPECT_EQ(repo.git({"show", "HEAD:lib/a.dart"}), "side says\n");
    EXPECT_EQ(runTask(pendingConflict(git, root))->origin, GitConflictOrigin::keptEdits);
    EXPECT_EQ(runTask(conflictSides(git, root, "lib/a.dart", GitConflictOrigin::keptEdits)).mine, "unsaved says\n");

    const GitReconcileResult second = runTask(settle(git, root, {{"lib/a.dart", GitConflictChoiceKind::keepMine, {}}}));
    EXPECT_EQ(second.kind, GitReconcileKind::combined);
    EXPECT_EQ(readText(repo.path("lib/a.dart")), "unsaved says\n");
    EXPECT_TRUE(stashes().isEmpty());

    // A pop conflict that the resolver settles drops the stash as well.
    repo.commit("settled");
    repo.git({"switch", "-q", "side"});
    repo.write("lib/b.dart", "side bee\n");
    repo.commit("side bee");
    repo.git({"switch", "-q", "main"});
    // Only side changed b.dart since the last merge, so the merge itself is clean. The conflict
    // appears when this edit, based on "bee", is popped onto "side bee".
    repo.write("lib/b.dart", "unsaved bee\n");
    const GitReconcileResult resolved = merge([](GitConflictFile) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("both bees\n");
    });
    EXPECT_EQ(resolved.kind, GitReconcileKind::combined);
    EXPECT_EQ(readText(repo.path("lib/b.dart")), "both bees\n");
    EXPECT_TRUE(stashes().isEmpty());
}

TEST_F(Reconcile, AModifyDeleteConflictKeepsTheSurvivingFile)
{
    sideCommit([&] { repo.write("lib/b.dart", "changed on side\n"); });
    repo.remove("lib/b.dart");
    repo.commit("main deletes b");
    // Git leaves the changed file in the tree without markers, so there is no text to choose from.
    // Even without a resolver the surviving version is staged and committed, and the result is
    // combined.
    const GitReconcileResult outcome = merge();
    EXPECT_EQ(outcome.kind, GitReconcileKind::combined);
    EXPECT_EQ(readText(repo.path("lib/b.dart")), "changed on side\n");
    EXPECT_EQ(repo.git({"show", "HEAD:lib/b.dart"}), "changed on side\n");
}

TEST_F(Reconcile, AFailedOperationIsUndoneAndTheEditsPoppedBack)
{
    repo.write("lib/a.dart", "unsaved\n");
    const QString root = repo.root();
    // The ref does not exist, so git fails before it merges anything. The edit must be back in its
    // file and the stash list empty, since either one alone would not show a completed pop.
    const GitReconcileResult outcome = runTask(applyIncoming(
        git, [this, root] { return git.mergeBranch("refs/remotes/orvane/nowhere", root); }, root));
    EXPECT_EQ(outcome.kind, GitReconcileKind::failed);
    EXPECT_TRUE(outcome.message && !outcome.message->isEmpty());
    EXPECT_EQ(readText(repo.path("lib/a.dart")), "unsaved\n");
    EXPECT_TRUE(stashes().isEmpty());
}

TEST(ReconcileText, ResolvedTextsAndConflictLines)
{
    const QString marked = "a\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> side\nz\n";
    // The lines between the opening marker and the separator stay, those down to the closing
    // marker go, and the text around the block is untouched: a, mine, z.
    EXPECT_EQ(keepOursFromConflictMarkers(marked), "a\nmine\nz\n");
    EXPECT_EQ(keepOursFromConflictMarkers("plain\n"), "plain\n");
    EXPECT_TRUE(hasConflictMarkers(marked));
    // A marker counts only at the start of a line, so text that merely quotes one is not taken for
    // a conflict.
    EXPECT_FALSE(hasConflictMarkers("a <<<<<<< b\n"));
    struct Row {
        std::optional<QString> candidate;
        QString picked;
    };
    // No candidate, a blank one, or one with even a single marker line falls back to the current
    // text. An accepted candidate keeps its outer spaces, as " ok " shows.
    for (const Row& row : {Row{std::nullopt, "current"}, Row{"  \n", "current"}, Row{"x\n>>>>>>> y", "current"},
                           Row{" ok ", " ok "}})
        EXPECT_EQ(pickResolvedContent(row.candidate, "current"), row.picked);
    // The path may contain spaces, while the space after it is trimmed. The modify/delete line has
    // no "Merge conflict in" part and yields no path.
    EXPECT_EQ(conflictPathsInOutput("Auto-merging x\nCONFLICT (content): Merge conflict in lib/a b.dart \n"
                                    "CONFLICT (modify/delete): c deleted\n"),
              QStringList{"lib/a b.dart"});
}

} // namespace
