// A deleted project's folders on this computer: only strictly inside the
// managed or the Documents export root, never another project's folder, with
// three tries 180 and 360 ms apart.

#include "services/project/project_export_helper.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/managed_projects_root.h"
#include "support/start_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Lies strictly inside the managed root, so the containment check alone would let it go; the cases
// that use it pin the separate rule that another project's folder stays.
const QString otherProject = QStringLiteral("0b5d1c2e-1111-4222-8333-944455556666");

TEST(ProjectLocalDeletion, StrictContainmentResolvesDotsAndLinks)
{
    QTemporaryDir outside;
    const QString root = resetManagedProjectsRoot();
    ASSERT_TRUE(QDir().mkpath(root + "/p1"));
    ASSERT_TRUE(QFile::link(outside.path(), root + "/leads-out"));
    // Sits textually below p1 but resolves to the root itself, so a check that only compared path
    // prefixes would accept it and hand over the whole root.
    ASSERT_TRUE(QFile::link(root, root + "/p1/back-to-root"));
    struct Row {
        QString path;
        bool inside;
    };
    // Paths are judged after resolving: "/p1/../p1/app" counts as inside although app does not
    // exist, while "/p1/.." collapses to the root and is refused, since the root is not strictly
    // inside itself. An empty path is refused too.
    const Row rows[] = {
        {root + "/p1", true},
        {root + "/p1/", true},
        {root + "/p1/../p1/app", true},
        {root, false},
        {root + "/", false},
        {root + "/.", false},
        {root + "/p1/..", false},
        {root + "/../projects-other", false},
        {root + "/../" + QFileInfo(root).fileName(), false},
        {outside.path(), false},
        {root + "/leads-out", false},
        {root + "/p1/back-to-root", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ProjectExportHelper::liesStrictlyInside(root, row.path), row.inside) << row.path.toStdString();
    QDir(root).removeRecursively();
}

TEST(ProjectLocalDeletion, OnlyTheProjectsOwnFoldersInsideTheRootsGo)
{
    QTemporaryDir elsewhere;
    const QString root = resetManagedProjectsRoot();
    const QString documents = runTask(ProjectExportHelper::documentsExportRoot());
    struct Row {
        const char* name;
        QString localDiskPath;
        QStringList removed;
        QStringList kept;
    };
    // The managed folder root/p1 goes in every row, whatever the recorded path says. The recorded
    // path is judged on its own: documents + "/shop" is removed as well, while a folder elsewhere,
    // either root, or another project's subfolder is left alone.
    const Row rows[] = {
        {"the managed folder", "", {root + "/p1"}, {root}},
        {"an export in Documents", documents + "/shop", {root + "/p1", documents + "/shop"}, {documents}},
        {"a folder the user linked elsewhere", elsewhere.path() + "/shop", {root + "/p1"}, {elsewhere.path() + "/shop"}},
        {"the managed root itself", root + "/p1/..", {root + "/p1"}, {root}},
        {"the Documents root itself", documents, {root + "/p1"}, {documents}},
        {"inside another project's folder", root + "/" + otherProject + "/app", {root + "/p1"},
         {root + "/" + otherProject + "/app"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Recreates p1, which the previous row deleted, and puts a lib folder in each path so that
        // removal has to deal with folders that are not empty.
        for (const QString& folder : row.removed + row.kept)
            ASSERT_TRUE(QDir().mkpath(folder + "/lib"));
        const auto warning = runTask(ProjectExportHelper::deleteManagedLocalProject(
            row.localDiskPath.isEmpty() ? std::nullopt : std::optional(row.localDiskPath), "p1"));
        // Refusing a recorded path is not a failure: the rows with a kept folder of their own also
        // end without a warning.
        EXPECT_EQ(warning, std::nullopt);
        for (const QString& folder : row.removed)
            EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
        // Looks for the inner lib, because a folder that was emptied but not deleted would still
        // exist.
        for (const QString& folder : row.kept)
            EXPECT_TRUE(QFileInfo::exists(folder + "/lib")) << folder.toStdString();
    }
    QDir(root).removeRecursively();
    QDir(documents).removeRecursively();
}

// Fails the first failuresLeft removals and then deletes for real, logging both kinds of call in
// one list so that their order and number can be compared.
class ScriptedRemover final : public ProjectExportHelper::FolderRemover {
public:
    int failuresLeft = 0;
    QStringList calls;
    bool removeRecursively(const QString& folder) override
    {
        calls << "remove";
        if (failuresLeft > 0) {
            --failuresLeft;
            return false;
        }
        return QDir(folder).removeRecursively();
    }
    QCoro::Task<void> stopPreviews() override
    {
        calls << "stop previews";
        co_return;
    }
};

TEST(ProjectLocalDeletion, ThreeTriesWithGrowingPausesThenTheWarning)
{
    const QString root = resetManagedProjectsRoot();
    FakeClock clock;
    FakeClockScope scope(clock);
    ScriptedRemover remover;
    ProjectExportHelper::Testing::setFolderRemover(&remover);
    struct Row {
        int failures;
        std::optional<QString> warning;
        QStringList calls;
    };
    // Both rows log the same six calls, as a third try is made either way. With 2 failures the
    // third try deletes the folder and there is no warning; with 3 it fails too and the warning
    // comes back.
    const Row rows[] = {
        {2, std::nullopt, {"stop previews", "remove", "stop previews", "remove", "stop previews", "remove"}},
        {3, ProjectExportHelper::localDeletionWarning,
         {"stop previews", "remove", "stop previews", "remove", "stop previews", "remove"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failures);
        ASSERT_TRUE(QDir().mkpath(root + "/p1/lib"));
        remover.failuresLeft = row.failures;
        remover.calls.clear();
        // Started without waiting for its end, because the task pauses on the fake clock and would
        // not finish until the test advances it.
        auto result = startTask(ProjectExportHelper::deleteManagedLocalProject(std::nullopt, "p1"));
        // Three calls are the first stop and remove, then the stop of the second try: previews are
        // stopped before the pause, and the removal follows it. Five calls mark the same point in
        // the third try.
        ASSERT_TRUE(processEventsWhile([&] { return remover.calls.size() < 3; }));
        // One millisecond short of the pause must change nothing; the next one completes 180 ms.
        // The second pause is bracketed the same way with 359 and 1.
        clock.advance(179ms);
        EXPECT_EQ(remover.calls.size(), 3) << "the second try waits 180 ms";
        clock.advance(1ms);
        ASSERT_TRUE(processEventsWhile([&] { return remover.calls.size() < 5; }));
        clock.advance(359ms);
        EXPECT_EQ(remover.calls.size(), 5) << "the third waits 360 ms";
        clock.advance(1ms);
        ASSERT_TRUE(processEventsWhile([&] { return !result->has_value(); }));
        EXPECT_EQ(remover.calls, row.calls);
        EXPECT_EQ(**result, row.warning);
    }
    ProjectExportHelper::Testing::setFolderRemover(nullptr);
    QDir(root).removeRecursively();
}

TEST(ProjectLocalDeletion, OrphanRemovalStaysInsideTheManagedRoot)
{
    QTemporaryDir elsewhere;
    const QString root = resetManagedProjectsRoot();
    ASSERT_TRUE(QDir().mkpath(root + "/p1/lib"));
    ASSERT_TRUE(QDir().mkpath(root + "/member-copy/lib"));
    // The call takes a folder and a project id and clears both the given folder and root/p1. A
    // folder name that differs from the id, as here, is no reason to refuse.
    runTask(ProjectExportHelper::deleteManagedWorkspaceFolder(root + "/member-copy", "p1"));
    EXPECT_FALSE(QFileInfo::exists(root + "/p1"));
    EXPECT_FALSE(QFileInfo::exists(root + "/member-copy"));
    // Three refusals: a folder outside the root, the root itself, and another project's folder
    // inside it. The lib folder is made anew for each, so its survival shows that nothing was
    // emptied.
    for (const QString& kept : {elsewhere.path(), root, root + "/" + otherProject}) {
        ASSERT_TRUE(QDir().mkpath(kept + "/lib"));
        runTask(ProjectExportHelper::deleteManagedWorkspaceFolder(kept, "p1"));
        EXPECT_TRUE(QFileInfo::exists(kept + "/lib")) << kept.toStdString();
    }
    QDir(root).removeRecursively();
}

} // namespace
