#include "ide_session_fixture.h"

#include "support/message_capture.h"
#include "support/process_wait.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QFile>

using namespace std::chrono_literals;

namespace {

// Lets the watchers read what the kernel queued (inotify reports a write when
// it happens, so one pass of the event loop is enough; bounded in real time).
void pumpWatchEvents()
{
    waitUntil([] { return false; }, 50);
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// --- saves ---------------------------------------------------------------------------------

TEST_F(IdeSessionTest, TypingSavesOnceAfterTheLastEditWithTheLastText)
{
    RecordingSaver saver;
    session->openFileInEditor("lib/a.dart");
    for (const char* text : {"a", "ab", "abc"}) {
        scheduleSave("lib\\a.dart", saver.operation(), text);
        clock.advance(100ms);
    }
    EXPECT_EQ(notifications, 2); // the open, then becoming dirty once
    EXPECT_TRUE(saver.writes.empty());
    clock.advance(299ms);
    EXPECT_TRUE(saver.writes.empty());
    clock.advance(1ms);
    EXPECT_EQ(saver.contents(), (QStringList{"abc"}));
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(eventsStartingWith("sync.changed"), (QStringList{"sync.changed lib/a.dart assume"}));
    EXPECT_EQ(eventsStartingWith("git.localEdits").size(), 3);
}

TEST_F(IdeSessionTest, AnEditDuringASaveStaysDirtyAndWritesOfOnePathNeverOverlap)
{
    RecordingSaver saver;
    saver.hold = true;
    scheduleSave("lib/a.dart", saver.operation(), "first");
    clock.advance(400ms);
    ASSERT_EQ(saver.writes.size(), 1u);
    scheduleSave("lib/a.dart", saver.operation(), "second");
    clock.advance(400ms);
    // The second write waits for the first: an older text can never land last.
    EXPECT_EQ(saver.writes.size(), 1u);

    saver.writes[0].gate->complete();
    drainEvents();
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "second");
    ASSERT_EQ(saver.contents(), (QStringList{"first", "second"}));
    saver.writes[1].gate->complete();
    drainEvents();
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
}

TEST_F(IdeSessionTest, AFailedTimedSaveKeepsTheTextDirtyWithItsError)
{
    MessageCapture capture;
    RecordingSaver saver;
    saver.hold = true;
    scheduleSave("lib/a.dart", saver.operation(), "text");
    clock.advance(400ms);
    saver.writes[0].gate->fail(std::runtime_error("Could not save lib/a.dart"));
    drainEvents();
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "Could not save lib/a.dart");
    EXPECT_TRUE(session->hasPendingDiskSaves());
    EXPECT_EQ(capture.startingWith("ControllerIdeSession: saving lib/a.dart failed").size(), 1);
}

TEST_F(IdeSessionTest, ClearingAPendingSaveTellsCloudSyncOnlyWhatItKnows)
{
    RecordingSaver saver;
    session->ensureSyncedCleanContent("clean", "lib/a.dart");
    scheduleSave("lib/a.dart", saver.operation(), "edit");
    session->clearPendingDiskSave("lib/a.dart", QString("clean"));
    scheduleSave("lib/a.dart", saver.operation(), "edit");
    session->clearPendingDiskSave("lib/a.dart", QString("something else"));
    EXPECT_EQ(eventsStartingWith("sync."), (QStringList{"sync.cleared lib/a.dart baseline"}));
    EXPECT_FALSE(session->hasPendingDiskSaves());
    clock.advance(1s);
    EXPECT_TRUE(saver.writes.empty());
}

// --- watching ---------------------------------------------------------------------------------

class IdeSessionDiskTest : public IdeSessionTest {
protected:
    QTemporaryDir folder;
    QString root;

    void SetUp() override
    {
        IdeSessionTest::SetUp();
        root = folder.path();
        writeTreeFile(root + "/pubspec.yaml", "name: demo\n");
        writeTreeFile(root + "/lib/a.dart", "a");
        writeTreeFile(root + "/lib/b.dart", "b");
        session->enableDiskSourceOfTruth(root);
        drainEvents();
    }

    void writeOutside(const QString& path, const QByteArray& bytes)
    {
        writeTreeFile(root + "/" + path, bytes);
        pumpWatchEvents();
    }
};

TEST_F(IdeSessionDiskTest, OutsideChangesComeInBatchesAndBumpTheRevisionLater)
{
    session->openFileInEditor("lib/a.dart");
    const int revision = session->diskRevision();
    writeOutside("lib/a.dart", "changed");
    clock.advance(300ms);
    writeOutside("lib/b.dart", "changed");
    clock.advance(499ms);
    EXPECT_TRUE(eventsStartingWith("ai.diskEdit").isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(eventsStartingWith("ai.diskEdit"), (QStringList{"ai.diskEdit lib/a.dart", "ai.diskEdit lib/b.dart"}));
    notifications = 0;
    clock.advance(599ms);
    EXPECT_EQ(session->diskRevision(), revision);
    clock.advance(1ms);
    EXPECT_EQ(session->diskRevision(), revision + 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(IdeSessionDiskTest, OwnWritesAreIgnoredFor900MsAndExplicitSuppressionFor5s)
{
    session->markPathWrittenToDisk("lib/a.dart", QString("mine"));
    writeOutside("lib/a.dart", "mine");
    clock.advance(899ms);
    writeOutside("lib/a.dart", "mine again");
    clock.advance(2s);
    EXPECT_TRUE(eventsStartingWith("ai.diskEdit").isEmpty());
    writeOutside("lib/a.dart", "theirs");
    clock.advance(500ms);
    EXPECT_EQ(eventsStartingWith("ai.diskEdit"), (QStringList{"ai.diskEdit lib/a.dart"}));

    // An event already batched is dropped too.
    writeOutside("lib/b.dart", "batched");
    session->suppressDiskWatchForPath("lib/b.dart");
    clock.advance(4900ms);
    writeOutside("lib/b.dart", "still quiet");
    clock.advance(600ms);
    EXPECT_EQ(eventsStartingWith("ai.diskEdit lib/b.dart").size(), 0);
}

TEST_F(IdeSessionDiskTest, ADirtyFileChangedOnDiskIsMarkedAndItsSaveWaitsForTheUser)
{
    RecordingSaver saver;
    session->openFileInEditor("lib/a.dart");
    writeOutside("lib/a.dart", "the assistant's edit");
    clock.advance(200ms);
    scheduleSave("lib/a.dart", saver.operation(), "my edit");
    clock.advance(300ms);
    // The edit wins over the outside change, but does not overwrite it silently.
    EXPECT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "my edit");
    EXPECT_TRUE(eventsStartingWith("ai.diskEdit").isEmpty());
    clock.advance(1s);
    EXPECT_TRUE(saver.writes.empty());
    runTask(session->flushPendingDiskSaves());
    EXPECT_TRUE(saver.writes.empty());

    session->resolveChangedOnDisk("lib/a.dart", true);
    drainEvents();
    EXPECT_EQ(saver.contents(), (QStringList{"my edit"}));
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));

    // Taking the disk's text instead drops the edit and its save.
    writeOutside("lib/b.dart", "theirs");
    clock.advance(200ms);
    scheduleSave("lib/b.dart", saver.operation(), "mine");
    clock.advance(300ms);
    session->resolveChangedOnDisk("lib/b.dart", false);
    clock.advance(1s);
    EXPECT_FALSE(session->isPathDirty("lib/b.dart"));
    EXPECT_EQ(saver.writes.size(), 1u);
}

// The save fires 400 ms after the last key, the watch reports 500 ms after
// a change: a change on disk just before the save is not seen by the watch
// yet. The save compares the file with what it was when the edit began (or
// at the last save) and overwrites nothing that changed; the user chooses.
// The program's own saves never count as a change.
TEST_F(IdeSessionDiskTest, ASaveNeverOverwritesAChangeTheWatchHasNotReportedYet)
{
    QStringList written;
    const FixtureWrite save = [&](QString path, TextSnapshot content) -> QCoro::Task<void> {
        writeTreeFile(root + "/" + path, content.toString().toUtf8());
        written << path + "=" + content.toString();
        co_return;
    };
    session->openFileInEditor("lib/a.dart");
    scheduleSave("lib/a.dart", save, "my edit");
    clock.advance(400ms);
    scheduleSave("lib/a.dart", save, "my edit, again");
    clock.advance(400ms);
    ASSERT_EQ(written, (QStringList{"lib/a.dart=my edit", "lib/a.dart=my edit, again"}));
    EXPECT_FALSE(session->isChangedOnDisk("lib/a.dart"));

    scheduleSave("lib/a.dart", save, "my third edit");
    clock.advance(300ms);
    writeOutside("lib/a.dart", "the assistant's edit");
    clock.advance(100ms); // the save's moment; the watch reports 400 ms later
    EXPECT_EQ(written.size(), 2);
    EXPECT_EQ(bytesOf(root + "/lib/a.dart"), "the assistant's edit");
    EXPECT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "my third edit");
    clock.advance(1s);
    runTask(session->flushAllPendingDiskSaves());
    EXPECT_EQ(written.size(), 2) << "nothing overwrites it until the user chose";

    // Keeping the edit writes it, and the next save goes through as usual.
    session->resolveChangedOnDisk("lib/a.dart", true);
    drainEvents();
    EXPECT_EQ(written.last(), "lib/a.dart=my third edit");
    scheduleSave("lib/a.dart", save, "my fourth edit");
    clock.advance(400ms);
    EXPECT_EQ(written.last(), "lib/a.dart=my fourth edit");
    EXPECT_FALSE(session->isChangedOnDisk("lib/a.dart"));

    // A file replaced outside while clean, then typed in: its edit begins from
    // the new file, and saves over it.
    writeOutside("lib/b.dart", "theirs");
    clock.advance(600ms);
    scheduleSave("lib/b.dart", save, "mine over theirs");
    clock.advance(400ms);
    EXPECT_EQ(written.last(), "lib/b.dart=mine over theirs");
}

// Leave, quit and Ctrl+S flush every pending save whatever one of them does,
// and learn which files are still not on disk and why.
TEST_F(IdeSessionDiskTest, AFlushOfEverySaveGoesOnPastAFailureAndListsWhatIsNotOnDisk)
{
    MessageCapture capture;
    QStringList written;
    const FixtureWrite save = [&](QString path, TextSnapshot content) -> QCoro::Task<void> {
        if (path == "lib/a.dart")
            throw std::runtime_error("No space left on device");
        written << path + "=" + content.toString();
        co_return;
    };
    QStringList announced;
    QObject::connect(session.get(), &ControllerIdeSession::diskSaveFailed,
                     [&](const QString& path, const QString& reason) { announced << path + ": " + reason; });
    session->openFileInEditor("lib/b.dart");
    writeOutside("lib/b.dart", "theirs");
    clock.advance(200ms);
    scheduleSave("lib/b.dart", save, "held");
    clock.advance(300ms);
    ASSERT_TRUE(session->isChangedOnDisk("lib/b.dart"));
    scheduleSave("lib/a.dart", save, "full disk");
    scheduleSave("lib/c.dart", save, "fine");

    runTask(session->flushAllPendingDiskSaves());
    EXPECT_EQ(written, QStringList{"lib/c.dart=fine"}) << "the failure before it did not end the flush";
    EXPECT_EQ(announced, QStringList{"lib/a.dart: No space left on device"});
    EXPECT_EQ(session->unsavedFiles(), (QList<IdeUnsavedFile>{{"lib/b.dart", "Changed on disk"},
                                                             {"lib/a.dart", "No space left on device"}}));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "full disk");

    // The same failure again is not announced again; the edit still waits.
    runTask(session->flushAllPendingDiskSaves());
    EXPECT_EQ(announced.size(), 1);
    EXPECT_TRUE(session->hasPendingDiskSaves());

    // Closing the held file's tab writes nothing over the disk and keeps its edit.
    session->closeFile("lib/b.dart");
    drainEvents();
    EXPECT_FALSE(session->openFilePaths().contains("lib/b.dart"));
    EXPECT_EQ(written, QStringList{"lib/c.dart=fine"});
    EXPECT_EQ(session->unsavedFiles().value(0), (IdeUnsavedFile{"lib/b.dart", "Changed on disk"}));
}

TEST_F(IdeSessionDiskTest, MovesReportBothPathsAndNewFoldersAreWatched)
{
    ASSERT_TRUE(QFile::rename(root + "/lib/a.dart", root + "/lib/c.dart"));
    pumpWatchEvents();
    writeOutside("lib/deep/new/d.dart", "d");
    clock.advance(500ms);
    EXPECT_EQ(eventsStartingWith("ai.diskEdit"),
              (QStringList{"ai.diskEdit lib/a.dart", "ai.diskEdit lib/c.dart", "ai.diskEdit lib/deep/new/d.dart"}));

    // A watched folder created after the watch began is covered on the first write into it.
    EXPECT_FALSE(session->diskWatch().watchedPaths().contains(root + "/test"));
    writeTreeFile(root + "/test/a_test.dart", "t");
    session->notifyLocalDiskWrite(QString("test/a_test.dart"));
    EXPECT_TRUE(session->diskWatch().watchedPaths().contains(root + "/test"));
}

TEST_F(IdeSessionDiskTest, TreeChangesWithOnlyEmptyPathsStillBumpAtOnce)
{
    const int revision = session->diskRevision();
    notifications = 0;
    session->notifyProjectTreeChanged({"", ""});
    EXPECT_EQ(session->diskRevision(), revision + 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(IdeSessionDiskTest, RefreshComparesFingerprintsAndAForcedRefreshAlwaysBumps)
{
    // The first refresh (or the fingerprint taken when watching began) only stores.
    runTask(session->refreshFromDisk());
    ASSERT_TRUE(session->projectFolder().fingerprint());
    EXPECT_TRUE(session->projectFolder().fingerprint()->contains("lib/a.dart:"));
    const int revision = session->diskRevision();
    notifications = 0;
    runTask(session->refreshFromDisk());
    clock.advance(600ms);
    EXPECT_EQ(session->diskRevision(), revision);
    EXPECT_EQ(notifications, 0);

    runTask(session->refreshFromDisk(true));
    EXPECT_EQ(session->diskRevision(), revision + 1);
    clock.advance(600ms);
    EXPECT_EQ(notifications, 1);

    writeTreeFile(root + "/lib/a.dart", "a longer text");
    runTask(session->refreshFromDisk());
    EXPECT_EQ(session->diskRevision(), revision + 2);
}

TEST(IdeSessionFingerprint, ListsRootFilesThenEachFoldersFilesSortedAndSkipsGeneratedFolders)
{
    QTemporaryDir folder;
    writeTreeFile(folder.path() + "/package.json", "{}");
    writeTreeFile(folder.path() + "/lib/b.dart", "bb");
    writeTreeFile(folder.path() + "/lib/a.dart", "a");
    writeTreeFile(folder.path() + "/lib/build/x.dart", "x");
    writeTreeFile(folder.path() + "/other/c.dart", "c");
    const QString fingerprint = IdeProjectFolder::contentFingerprint(folder.path(), IdeDiskWatch::watchedRootFiles(),
                                                                    IdeDiskWatch::watchedFolders());
    QStringList names;
    for (const QString& line : fingerprint.split('\n', Qt::SkipEmptyParts))
        names.append(line.section(':', 0, 0) + ":" + line.section(':', 2));
    EXPECT_EQ(names, (QStringList{"package.json:2", "lib/a.dart:1", "lib/b.dart:2"}));
}

// The fingerprint asked for when watching began may be computed late, after
// a refresh stored the folder as it found it and the folder changed again: it
// must not put that change in the refresh's place, where the next refresh
// would find nothing new.
TEST(IdeProjectFolderTest, ALateRememberedFingerprintLeavesTheOneARefreshStored)
{
    QTemporaryDir folder;
    writeTreeFile(folder.path() + "/pubspec.yaml", "name: x");
    writeTreeFile(folder.path() + "/lib/a.dart", "a");
    IdeProjectFolder projectFolder;
    projectFolder.setRoot(folder.path());
    projectFolder.setSourceOfTruth();

    // The workers are held, so the remembered fingerprint is computed after
    // the refresh below and the change.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    QSemaphore release;
    pool->start([&release] { release.acquire(); });
    projectFolder.rememberFingerprint();
    (void)projectFolder.beginRefresh();
    projectFolder.setFingerprint(QStringLiteral("as the refresh found it"));
    writeTreeFile(folder.path() + "/lib/a.dart", "a longer text");
    release.release();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    drainEvents();
    EXPECT_EQ(projectFolder.fingerprint(), std::optional<QString>(QStringLiteral("as the refresh found it")));

    // With no refresh in between, the remembered one is stored.
    projectFolder.rememberFingerprint();
    ASSERT_TRUE(waitUntil([&] { return projectFolder.fingerprint() != QStringLiteral("as the refresh found it"); }));
    EXPECT_TRUE(projectFolder.fingerprint()->contains("lib/a.dart:"));
}

TEST_F(IdeSessionDiskTest, AReloadDropsTheEditAndItsWaitingSaveWritesNothing)
{
    RecordingSaver saver;
    session->openFileInEditor("lib/a.dart");
    scheduleSave("lib/a.dart", saver.operation(), "edit");
    session->reloadPathsFromDisk({"lib\\a.dart"});
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->syncedCleanContentForPath("lib/a.dart"), "a");
    // The save lost its timer but waits for the next flush, which finds no text.
    EXPECT_TRUE(session->hasPendingDiskSaves());
    runTask(session->flushPendingDiskSaves());
    EXPECT_TRUE(saver.writes.empty());
    EXPECT_FALSE(session->hasPendingDiskSaves());
}

TEST_F(IdeSessionDiskTest, TheSameRootTwiceOrAFolderWithoutAProjectChangesNothing)
{
    const int revision = session->diskRevision();
    notifications = 0;
    session->enableDiskSourceOfTruth(root);
    EXPECT_EQ(session->diskRevision(), revision);
    EXPECT_EQ(notifications, 0);

    QTemporaryDir plain;
    writeTreeFile(plain.path() + "/notes.txt", "x");
    session->enableDiskSourceOfTruth(plain.path());
    EXPECT_EQ(session->lastExportPath(), root);
    EXPECT_EQ(session->diskWatch().root(), root);
    EXPECT_EQ(notifications, 0);
}

TEST_F(IdeSessionDiskTest, ARemovedWatchedFolderIsForgottenAndWatchedAgainOnTheNextWrite)
{
    MessageCapture capture;
    ASSERT_TRUE(session->diskWatch().watchedPaths().contains(root + "/lib"));
    ASSERT_TRUE(QDir(root + "/lib").removeRecursively());
    pumpWatchEvents();
    EXPECT_FALSE(session->diskWatch().watchedPaths().contains(root + "/lib"));
    EXPECT_EQ(capture.startingWith("ControllerIdeSession._watchDirectory(" + root + "/lib): ").size(), 1);

    clock.advance(1s); // the deletions are reported as outside changes
    events.clear();

    writeTreeFile(root + "/lib/new.dart", "n");
    session->notifyLocalDiskWrite(QString("lib/new.dart"));
    EXPECT_TRUE(session->diskWatch().watchedPaths().contains(root + "/lib"));
    clock.advance(1s);
    writeOutside("lib/later.dart", "l");
    clock.advance(500ms);
    EXPECT_EQ(eventsStartingWith("ai.diskEdit"), (QStringList{"ai.diskEdit lib/later.dart"}));
}
