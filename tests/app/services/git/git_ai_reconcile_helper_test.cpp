// Bringing another version into a work tree with unsaved edits, against real
// git: a clean merge, edits parked and brought back, conflicts (never
// committed with markers, never settled silently), a modify/delete conflict,
// and a failed operation that leaves everything as it was.

#include "services/git/git_ai_reconcile_helper.h"

#include "services/git/git_workflow_helper.h"
#include "support/coro_test.h"
#include "support/temp_git_repository.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using namespace GitAiReconcileHelper;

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
        repo.git({"switch", "-q", "-c", "side"});
        change();
        repo.commit("side");
        repo.git({"switch", "-q", "main"});
    }
    GitReconcileResult merge(ConflictResolver resolver = {})
    {
        const QString root = repo.root();
        return runTask(applyIncoming([root] { return GitWorkflowHelper::instance().mergeBranch("side", root); },
                                     root, std::move(resolver)));
    }
    bool merging() const { return QFileInfo::exists(repo.path(".git/MERGE_HEAD")); }
    QString stashes() const { return repo.git({"stash", "list"}); }

    TempGitRepository repo;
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
    repo.write("lib/a.dart", "unsaved\n").write("lib/new.dart", "untracked\n");
    outcome = merge();
    EXPECT_EQ(outcome.kind, GitReconcileKind::clean);
    EXPECT_EQ(readText(repo.path("lib/side2.dart")), "more\n");
    EXPECT_EQ(readText(repo.path("lib/a.dart")), "unsaved\n");
    EXPECT_EQ(readText(repo.path("lib/new.dart")), "untracked\n");
    EXPECT_TRUE(stashes().isEmpty());
}

TEST_F(Reconcile, AConflictIsNeverSettledSilentlyNorCommittedWithMarkers)
{
    sideCommit([&] { repo.write("lib/a.dart", "side says\n"); });
    repo.write("lib/a.dart", "main says\n");
    const QString head = repo.commit("main");
    repo.write("lib/b.dart", "unsaved\n");

    // No resolver, or one that leaves markers: stopped, everything as it was.
    for (const ConflictResolver& resolver :
         {ConflictResolver{}, ConflictResolver([](GitConflictFile file) -> QCoro::Task<std::optional<QString>> {
              co_return file.content + QStringLiteral("\n");
          })}) {
        const GitReconcileResult outcome = merge(resolver);
        EXPECT_EQ(outcome.kind, GitReconcileKind::conflict);
        EXPECT_EQ(outcome.conflictedPaths, QStringList{"lib/a.dart"});
        EXPECT_EQ(outcome.message, conflictMessage.arg("lib/a.dart"));
        EXPECT_EQ(repo.head(), head);
        EXPECT_FALSE(merging());
        EXPECT_EQ(readText(repo.path("lib/a.dart")), "main says\n");
        EXPECT_EQ(readText(repo.path("lib/b.dart")), "unsaved\n");
        EXPECT_TRUE(stashes().isEmpty());
    }

    // A resolver's clean answer is written, staged and committed.
    QStringList offered;
    const GitReconcileResult outcome = merge([&](GitConflictFile file) -> QCoro::Task<std::optional<QString>> {
        offered << file.path;
        EXPECT_TRUE(hasConflictMarkers(file.content));
        co_return QStringLiteral("both say\n");
    });
    EXPECT_EQ(outcome.kind, GitReconcileKind::combined);
    EXPECT_EQ(offered, QStringList{"lib/a.dart"});
    EXPECT_FALSE(merging());
    EXPECT_EQ(repo.git({"log", "-1", "--format=%P"}).split(' ').size(), 2) << "a merge commit";
    EXPECT_EQ(repo.git({"show", "HEAD:lib/a.dart"}), "both say\n");
    EXPECT_EQ(readText(repo.path("lib/b.dart")), "unsaved\n");
}

TEST_F(Reconcile, AModifyDeleteConflictKeepsTheSurvivingFile)
{
    sideCommit([&] { repo.write("lib/b.dart", "changed on side\n"); });
    repo.remove("lib/b.dart");
    repo.commit("main deletes b");
    const GitReconcileResult outcome = merge();
    EXPECT_EQ(outcome.kind, GitReconcileKind::combined);
    EXPECT_EQ(readText(repo.path("lib/b.dart")), "changed on side\n");
    EXPECT_EQ(repo.git({"show", "HEAD:lib/b.dart"}), "changed on side\n");
}

TEST_F(Reconcile, AFailedOperationIsUndoneAndTheEditsPoppedBack)
{
    repo.write("lib/a.dart", "unsaved\n");
    const QString root = repo.root();
    const GitReconcileResult outcome = runTask(applyIncoming(
        [root] { return GitWorkflowHelper::instance().mergeBranch("refs/remotes/orvane/nowhere", root); }, root));
    EXPECT_EQ(outcome.kind, GitReconcileKind::failed);
    EXPECT_TRUE(outcome.message && !outcome.message->isEmpty());
    EXPECT_EQ(readText(repo.path("lib/a.dart")), "unsaved\n");
    EXPECT_TRUE(stashes().isEmpty());
}

TEST(ReconcileText, ResolvedTextsAndConflictLines)
{
    const QString marked = "a\n<<<<<<< HEAD\nmine\n=======\ntheirs\n>>>>>>> side\nz\n";
    EXPECT_EQ(keepOursFromConflictMarkers(marked), "a\nmine\nz\n");
    EXPECT_EQ(keepOursFromConflictMarkers("plain\n"), "plain\n");
    EXPECT_TRUE(hasConflictMarkers(marked));
    EXPECT_FALSE(hasConflictMarkers("a <<<<<<< b\n"));
    struct Row {
        std::optional<QString> candidate;
        QString picked;
    };
    for (const Row& row : {Row{std::nullopt, "current"}, Row{"  \n", "current"}, Row{"x\n>>>>>>> y", "current"},
                           Row{" ok ", " ok "}})
        EXPECT_EQ(pickResolvedContent(row.candidate, "current"), row.picked);
    EXPECT_EQ(conflictPathsInOutput("Auto-merging x\nCONFLICT (content): Merge conflict in lib/a b.dart \n"
                                    "CONFLICT (modify/delete): c deleted\n"),
              QStringList{"lib/a b.dart"});
}

} // namespace
