// The cloud-sync bookkeeping: noting changed paths and marking the status, the
// pending-save test of a path, the model rules, and the composer prefetch.

#include "controller/project_sync_controller/controller_project_sync.h"

#include "controller/app_controllers/app_controllers.h"
#include "infra/locale/get_storage_helper.h"
#include "support/coro_test.h"
#include "support/project_sync_fakes.h"
#include "support/start_task.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The default member "u1" makes the project one the signed-in account belongs to; the prefetch
// test passes another id to get a project it must skip.
ProjectModel syncedProject(const QString& id, const QStringList& members = {QStringLiteral("u1")})
{
    ProjectModel model;
    model.uid = id;
    model.memberUids = members;
    return model;
}

// The last-synced times live in the program's shared key-value store, not in the controller, so
// they outlast a test. That is why the fixture prepares the store and wipes what the tests wrote.
class ProjectSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The container is shared by the tests of this process, so the store may already be ready
        // from an earlier one.
        if (!appContainer().read(localKeyValueStore).isReady())
            runTask(appContainer().read(localKeyValueStore).init());
    }
    void TearDown() override
    {
        // Only these two ids are cleared. A test that stores a time for another project must add
        // its id here, or later tests will see that project as synced before.
        for (const QString& id : {QStringLiteral("synced"), QStringLiteral("p1")})
            appContainer().read(localKeyValueStore).setByKey(ControllerProjectSync::lastSyncedPrefix + id, QVariant());
    }
    // Writes the time straight into the store, as if an earlier session had synced. It has to come
    // before the note whose status it decides.
    static void storeLastSynced(const QString& projectId)
    {
        appContainer().read(localKeyValueStore).setByKey(ControllerProjectSync::lastSyncedPrefix + projectId,
                                              QStringLiteral("2026-01-01T10:00:00.000Z"));
    }

    std::shared_ptr<FakeProjectSyncEditorSession> editor = std::make_shared<FakeProjectSyncEditorSession>();
    std::shared_ptr<FakeProjectSyncAccount> account = std::make_shared<FakeProjectSyncAccount>();
    std::shared_ptr<FakeProjectSyncComposerWorkspaces> composer = std::make_shared<FakeProjectSyncComposerWorkspaces>();
    // Built from the three fakes above, so it must be declared after them.
    ControllerProjectSync sync{ProjectSyncNeighbours{editor, account, composer}};
};

TEST_F(ProjectSync, NotingAPathMarksAProjectThatSyncedBeforeOnce)
{
    storeLastSynced("synced");
    QSignalSpy changes(&sync, &ControllerProjectSync::changed);
    // Both spellings become "lib/main.dart", so the second call repeats a known path: it sends no
    // signal and its "assumed" flag is ignored.
    sync.noteLocalPathChanged("lib\\main.dart", "synced");
    sync.noteLocalPathChanged("lib/main.dart", "synced", true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(sync.notedPaths("synced"), QStringList{"lib/main.dart"});
    EXPECT_FALSE(sync.isAssumedPending("lib/main.dart", "synced")) << "only a first note decides";
    ProjectCloudSyncStatus status = sync.statusForProject("synced");
    EXPECT_TRUE(status.hasPendingChanges);
    // The note raises the counts from 0 to 1. It does not measure how much there is to upload.
    EXPECT_EQ(status.pendingUploadCount, 1);
    EXPECT_EQ(status.userVisiblePendingUploadCount, 1);
    ASSERT_TRUE(status.lastSyncedAt.has_value());
    // Compared in UTC, so the result does not depend on the time zone of the machine.
    EXPECT_EQ(status.lastSyncedAt->toUTC(), QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC));

    // A second new path keeps the counts at their floor of one.
    sync.noteLocalPathChanged("lib/other.dart", "synced", true);
    EXPECT_TRUE(sync.isAssumedPending("lib/other.dart", "synced"));
    status = sync.statusForProject("synced");
    // Two paths are noted, yet the count stays 1: a note raises it to at least one and does not
    // add to it.
    EXPECT_EQ(status.pendingUploadCount, 1);
    EXPECT_EQ(status.displayPendingUploadCount(), 1);

    // A project that never synced here keeps the default status.
    sync.noteLocalPathChanged("lib/a.dart", "p1");
    // The path is remembered even though the status is untouched, so the two can differ for a
    // project with no stored sync time.
    EXPECT_TRUE(sync.hasNotedLocalChanges("p1"));
    EXPECT_EQ(sync.statusForProject("p1"), ProjectCloudSyncStatus::defaultStatus());

    // Clearing drops a path and, with the last one, the project's set.
    sync.clearLocalPathChanged("lib/a.dart", "p1", true);
    EXPECT_FALSE(sync.hasNotedLocalChanges("p1"));
}

TEST_F(ProjectSync, OnlyCloudSyncedPathsInTheEditorsFormAreNoted)
{
    // The editor may know a file under another path. The slashes are unified first and the lookup
    // comes second, so "lib\x.dart" becomes "lib/x.dart" and is noted as "lib/y.dart".
    editor->editorPaths.insert("lib/x.dart", "lib/y.dart");
    for (const QString& ignored : {QStringLiteral(""), QStringLiteral("build/web/main.dart.js"),
                                   QStringLiteral("node_modules/a/index.js"), QStringLiteral(".dart_tool/x.json"),
                                   QStringLiteral(".git/config")}) {
        SCOPED_TRACE(ignored.toStdString());
        sync.noteLocalPathChanged(ignored, "p1");
        // An ignored path must not leave an empty set behind either, as that would make the
        // project look changed.
        EXPECT_FALSE(sync.hasNotedLocalChanges("p1"));
    }
    sync.noteLocalPathChanged("lib\\x.dart", "p1");
    EXPECT_EQ(sync.notedPaths("p1"), QStringList{"lib/y.dart"});
}

// Three things can make a path pending: the editor holds it as dirty, it was noted for this
// project, or its file on disk differs from the editor's clean content. The steps below add them
// one at a time.
TEST_F(ProjectSync, APathHasAPendingSaveWhenDirtyNotedOrApartFromItsCleanContent)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.filePath("lib"));
    QFile file(folder.filePath("lib/a.dart"));
    // Opened without the text flag, so the line feed is stored as it is on each platform and the
    // exact comparison below holds.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("void main() {}\n");
    file.close();

    EXPECT_FALSE(sync.pathHasPendingSaveDiff("lib/a.dart", "p1")) << "clean, not noted, no clean content";
    EXPECT_FALSE(sync.pathHasPendingSaveDiff("", "p1"));
    editor->clean.insert("lib/a.dart", "void main() {}");
    // The clean content already differs from the file, but without a folder the file cannot be
    // located, and that counts as no difference.
    EXPECT_FALSE(sync.pathHasPendingSaveDiff("lib/a.dart", "p1")) << "no folder open";
    editor->folder = folder.path();
    EXPECT_TRUE(sync.pathHasPendingSaveDiff("lib/a.dart", "p1")) << "a trailing newline counts";
    editor->clean.insert("lib/a.dart", "void main() {}\n");
    EXPECT_FALSE(sync.pathHasPendingSaveDiff("lib/a.dart", "p1"));
    editor->clean.insert("lib/gone.dart", "x");
    // Clean content is known, but there is nothing on disk to compare it with, so the answer is
    // false and not "changed".
    EXPECT_FALSE(sync.pathHasPendingSaveDiff("lib/gone.dart", "p1")) << "a file that cannot be read";

    editor->dirty.insert("lib/b.dart");
    // lib/b.dart does not exist on disk: the dirty mark is enough without reading the file.
    EXPECT_TRUE(sync.pathHasPendingSaveDiff("lib\\b.dart", "p1"));
    sync.noteLocalPathChanged("lib/c.dart", "p1");
    EXPECT_TRUE(sync.pathHasPendingSaveDiff("lib/c.dart", "p1"));
    // Notes belong to one project, so the same path under "p2" is not pending.
    EXPECT_FALSE(sync.pathHasPendingSaveDiff("lib/c.dart", "p2"));
}

TEST(ProjectCloudSyncModel, LastSyncedTextsAtTheUnitBoundaries)
{
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);
    // Ages are rounded down to the unit. 59 * 60 + 59 is 3599 seconds, still "59m ago", and 3600
    // is the first "1h ago". A time 30 seconds ahead, as from a clock that runs fast, reads "Just
    // now" instead of a negative age.
    const struct {
        qint64 ageSeconds;
        const char* text;
    } rows[] = {
        {-30, "Just now"},       {0, "Just now"},          {59, "Just now"},
        {60, "1m ago"},          {59 * 60 + 59, "59m ago"}, {3600, "1h ago"},
        {23 * 3600 + 59 * 60, "23h ago"}, {86400, "1d ago"}, {6 * 86400 + 23 * 3600, "6d ago"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ageSeconds);
        EXPECT_EQ(formatProjectCloudLastSynced(now.addSecs(-row.ageSeconds), now), QString::fromLatin1(row.text));
    }
    const QDateTime weekAgo = now.addSecs(-7 * 86400);
    // From seven days on a date is shown, in local time. Noon UTC can already be the next day in
    // zones far to the east, so the expected text is worked out from the local date.
    const QDate local = weekAgo.toLocalTime().date();
    EXPECT_EQ(formatProjectCloudLastSynced(weekAgo, now),
              QStringLiteral("%1-%2-%3").arg(local.year()).arg(local.month(), 2, 10, QLatin1Char('0')).arg(local.day(), 2, 10, QLatin1Char('0')));
    // This time is given as local, so the text can be fixed. It also shows the leading zeros of
    // month and day.
    EXPECT_EQ(formatProjectCloudLastSynced(QDateTime(QDate(2024, 3, 7), QTime(12, 0)), now), QStringLiteral("2024-03-07"));
}

TEST(ProjectCloudSyncModel, VisiblePendingFloorAndTheTurnThatBlocksASave)
{
    const ProjectCloudSyncStatus idle;
    // The floor lifts both counts from 0 to 2 and sets the pending flag, so that the three agree.
    const ProjectCloudSyncStatus raised = projectCloudStatusWithVisiblePendingFloor(idle, 2);
    EXPECT_TRUE(raised.hasPendingChanges);
    EXPECT_EQ(raised.pendingUploadCount, 2);
    EXPECT_EQ(raised.userVisiblePendingUploadCount, 2);
    EXPECT_EQ(projectCloudStatusWithVisiblePendingFloor(idle, 0), idle);

    ProjectCloudSyncStatus busy = idle.copyWith({.hasPendingChanges = true, .userVisiblePendingUploadCount = 5});
    busy.lastSyncedAt = QDateTime::currentDateTime();
    // 5 visible changes are already above the floor of 2: the status comes back as it was, never
    // lowered.
    EXPECT_EQ(projectCloudStatusWithVisiblePendingFloor(busy, 2), busy);
    // A copy that names one field keeps the others, the sync time included.
    EXPECT_EQ(busy.copyWith({.pendingUploadCount = 9}).lastSyncedAt, busy.lastSyncedAt);
    EXPECT_TRUE(busy.hasUserVisiblePendingCloudWork());
    EXPECT_FALSE(idle.hasUserVisiblePendingCloudWork());

    // A save is blocked only when a turn is running and it runs in the same project. No running
    // project, no active turn or another project's turn each leave saving open.
    EXPECT_FALSE(projectCloudIsAiTurnBlockingManualSave(true, "p1", std::nullopt));
    EXPECT_FALSE(projectCloudIsAiTurnBlockingManualSave(false, "p1", QStringLiteral("p1")));
    EXPECT_FALSE(projectCloudIsAiTurnBlockingManualSave(true, "p1", QStringLiteral("p2")));
    EXPECT_TRUE(projectCloudIsAiTurnBlockingManualSave(true, "p1", QStringLiteral("p1")));
}

TEST_F(ProjectSync, ComposerPrefetchPreparesTheFirstSixPinnedProjectsOtherThanTheOpenOneOnce)
{
    // The limit of six is applied before the filters. "open" and "not-member" use up two of the
    // places, so four projects are prepared and "seventh" is not even fetched.
    composer->pinned = {"open", "a", "b", "c", "not-member", "d", "seventh"};
    for (const QString& id : composer->pinned)
        composer->projects << syncedProject(id, id == "not-member" ? QStringList{"someone"} : QStringList{"u1"});
    runTask(sync.prefetchOtherProjectsForComposer("open"));
    EXPECT_EQ(composer->fetchedIds, (QList<QStringList>{{"open", "a", "b", "c", "not-member", "d"}}));
    EXPECT_EQ(composer->prepared, (QStringList{"a", "b", "c", "d"}));

    // Two prefetches of one project started together prepare it once.
    composer->prepared.clear();
    // An unsettled future holds the first preparation open, so that the second call arrives while
    // it is still running.
    composer->hold = SharedFuture<bool>();
    const auto first = startTask(sync.prefetchProjectForComposerContext(syncedProject("a")));
    const auto second = startTask(sync.prefetchProjectForComposerContext(syncedProject("a")));
    // The second call ends at once without waiting for the first, so its end does not mean that
    // the project is ready.
    EXPECT_TRUE(*second);
    EXPECT_FALSE(*first);
    EXPECT_TRUE(sync.isPrefetchingForComposer("a"));
    composer->hold->settle(true);
    // The first task resumes through the event loop, so the events have to be processed before its
    // result can be checked.
    ASSERT_TRUE(processEventsUntil(*first));
    EXPECT_EQ(composer->prepared, QStringList{"a"});
    EXPECT_FALSE(sync.isPrefetchingForComposer("a"));

    // Nobody signed in: nothing is fetched.
    account->uid.reset();
    composer->fetchedIds.clear();
    runTask(sync.prefetchOtherProjectsForComposer("open"));
    EXPECT_TRUE(composer->fetchedIds.isEmpty());
}

} // namespace
