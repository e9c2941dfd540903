/*
 * Tests which text the editor shows for a file and what becomes of an edit, with a real session
 * working on a temporary folder. The fixture joins a ControllerIdeSession to a
 * DevelopmentEditorWidgetState and fakes their neighbours. A test opens a file, resolves its
 * content so that the text read becomes the base of later edits, types through onCodeChanged and
 * then moves a fake clock to let the delayed save happen. Results are checked in three places: the
 * session's state, the list of writes and the file on disk. File watching and background reads
 * need real time, so those tests wait for real events as well.
 */
#include "widgets/project_editor_view/development_editor_widget_state.h"

#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/project_editor_view/changed_on_disk_dialog.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/explorer/project_explorer_menu_app_neighbours.h"

#include "controller/ide_session_controller/controller_ide_session.h"
#include "infra/locale/get_storage_helper.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/project_explorer_menu_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/scrivel/undo_redo.h"
#include "services/project/project_workspace_helper.h"

#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/ide_session_fakes.h"
#include "support/message_capture.h"
#include "support/project_explorer_fakes.h"
#include "support/process_wait.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


using namespace std::chrono_literals;

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file, so tests that
// care whether a file exists ask QFile::exists.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The explorer's file operations on the real session, their other neighbours faked.
std::shared_ptr<ProjectExplorerMenuHelper> explorerMenuOn(ControllerIdeSession& session, ProjectExplorerFakes& fakes)
{
    // Only the session is real here, wrapped in the application's own adapter, so a rename goes
    // through the same session code as in the editor. The fakes belong to the caller, who declares
    // them before the menu.
    return ProjectExplorerMenuHelper::create({std::make_shared<AppProjectExplorerSession>(session), fakes.project,
                                              fakes.assistant, fakes.cloudSync, fakes.dartCleanup, fakes.view,
                                              fakes.dialogs},
                                             *fakes.clipboard);
}

// The open project as the tests set it: the edit right, the writes (the
// session's, through its writer, made on disk as the application makes them)
// and the files source control heard were restored clean.
struct TestEditorProject final : DevelopmentEditorProject {
    // Read at every call, so a test can change the right in the middle and the next edit sees it.
    bool canEdit = true;
    QStringList writes; // "path=text", in order
    QStringList restoredClean;
    bool canEditCurrentProject() override { return canEdit; }
};

// Source control as the session tells it of files restored clean.
class RestoredCleanNotes final : public IdeSourceControlNotes {
public:
    // Keeps a reference to the caller's list, which must outlive this object. In the fixture that
    // list lives in the project, which outlasts the session.
    explicit RestoredCleanNotes(QStringList& restored) : m_restored(restored) {}
    bool isApplyingGitWrite() override { return false; }
    void noteLocalEdits() override {}
    void expectDirtyCatchUp() override {}
    void scheduleRefresh() override {}
    void noteRestoredClean(const QString& path) override { m_restored.append(path); }

private:
    QStringList& m_restored;
};

struct TestAssistantFiles final : DevelopmentEditorAssistantFiles {
    QHash<QString, QString> files;
    bool hasSessionContentForPath(const QString&) override { return false; }
    // A path without an entry gives a null string, which is how these tests say that the assistant
    // has no copy.
    QString contentForPath(const QString& path) override { return files.value(path); }
};

} // namespace

class DevelopmentEditorContent : public ::testing::Test {
protected:
    FakeClock clock;
    // Declared after the clock it installs, so it is destroyed first and never refers to a clock
    // that is gone.
    FakeClockScope clockScope{clock};
    QTemporaryDir folder;
    QString root;
    std::unique_ptr<ControllerIdeSession> session;
    // Built on a reference to the session, so it has to go before the session does.
    std::unique_ptr<DevelopmentEditorWidgetState> state;
    std::shared_ptr<TestEditorProject> project = std::make_shared<TestEditorProject>();
    std::shared_ptr<TestAssistantFiles> assistant = std::make_shared<TestAssistantFiles>();
    // Short names for the members of the two fakes. Members are initialised in the order of
    // declaration, so these references must stay below project and assistant.
    bool& canEdit = project->canEdit;
    QHash<QString, QString>& assistantFiles = assistant->files;
    QStringList& writes = project->writes;
    QStringList& restoredClean = project->restoredClean;
    QStringList neighbourEvents; // what the session told its neighbours

    // The files are written before the session exists, so creating them is no change that it could
    // notice.
    void SetUp() override
    {
        root = folder.path();
        writeTreeFile(root + "/pubspec.yaml", "name: demo\n");
        writeTreeFile(root + "/lib/a.dart", "disk a");
        writeTreeFile(root + "/lib/empty.dart", "");
        // Paths resolve to themselves, files are read from the folder, no
        // project is open; the other neighbours are left out.
        auto files = std::make_shared<ide_session_test::FakeIdeProjectFiles>(neighbourEvents);
        files->projectId.clear();
        ControllerIdeSession::Dependencies d;
        d.projectFiles = files;
        // Saves go to disk and are also noted in the project's list as "path=text", so a test can
        // check how many there were and in what order, not just the final file.
        d.writer = std::make_shared<ide_session_test::InlineIdeFileWriter>(project->writes);
        d.sourceControl = std::make_shared<RestoredCleanNotes>(project->restoredClean);
        session = std::make_unique<ControllerIdeSession>(d);
        state = std::make_unique<DevelopmentEditorWidgetState>(*session,
                                                               DevelopmentEditorWidgetState::Neighbours{project, assistant});
    }

    // The state goes first because it refers to the session, and both go while the fake clock and
    // the folder are still there.
    void TearDown() override
    {
        state.reset();
        session.reset();
    }

    // Asks as the editor pane would, with the current revision key. By default nothing is loading
    // and no file models are given, which leaves edits, seeds, the cache, the assistant's copy and
    // the disk as sources.
    QString resolve(const QString& path, bool loadingFiles = false, const QList<FileModel>& files = {})
    {
        return state->resolveEditorContent(state->currentRevisionKey(), files, loadingFiles, path).toString();
    }

    void openOnDisk(const QString& path)
    {
        // The folder becomes the source of truth before the file is opened, so the first read
        // already comes from disk. Tests that call setLastExportPath instead give the session a
        // folder without this mode.
        session->enableDiskSourceOfTruth(root);
        drainEvents();
        session->openFileInEditor(path);
    }
};

TEST_F(DevelopmentEditorContent, SeedThenEditThenCacheThenDiskAndAnEmptyEditWins)
{
    openOnDisk("lib/a.dart");
    // A backslash path names the same file: its text is recorded as clean under "lib/a.dart".
    EXPECT_EQ(resolve("lib\\a.dart"), "disk a");
    EXPECT_EQ(session->syncedCleanContentForPath("lib/a.dart"), "disk a");

    session->seedOpenFileContent("seed", "lib/a.dart");
    EXPECT_EQ(resolve("lib/a.dart"), "seed");
    session->clearOpenFileContentSeed("lib/a.dart");

    // An edit to empty text is still an edit. Code that took an empty string for "no edit" would
    // show "disk a" here and bring back text the user had deleted.
    session->updateEditedFile("", "lib/a.dart");
    EXPECT_EQ(resolve("lib/a.dart"), "");
    session->clearPendingDiskSave("lib/a.dart");
    EXPECT_EQ(resolve("lib/a.dart"), "disk a");

    // The cache answers until the disk revision moves.
    writeTreeFile(root + "/lib/a.dart", "disk a2");
    EXPECT_EQ(resolve("lib/a.dart"), "disk a");
    // The file on disk already changed above, but only this notice moves the revision, and the
    // cached "disk a" stops matching.
    session->notifyProjectTreeChanged({"lib/a.dart"});
    EXPECT_EQ(resolve("lib/a.dart"), "disk a2");
}

TEST_F(DevelopmentEditorContent, EmptyTextIsCachedOnlyForAFileThatIsEmptyOnDisk)
{
    session->setLastExportPath(root, false);
    // Not the disk's truth: while the assistant still loads, a real file shows empty and is not kept.
    EXPECT_EQ(resolve("lib/a.dart", true), "");
    EXPECT_FALSE(state->resolvedContentCacheEntryFor(state->currentRevisionKey(), session->editorContentEpoch(),
                                                     true, "lib/a.dart"));
    // Empty text has two meanings while loading: not known yet, or truly empty. This file is empty
    // on disk, so the answer is final and may be cached; caching it for a.dart would keep a blank
    // editor after loading ended.
    EXPECT_EQ(resolve("lib/empty.dart", true), "");
    EXPECT_TRUE(state->resolvedContentCacheEntryFor(state->currentRevisionKey(), session->editorContentEpoch(), true,
                                                    "lib/empty.dart"));
    EXPECT_EQ(session->syncedCleanContentForPath("lib/empty.dart"), "");

    // Loaded: the assistant's copy, then the given models, then the disk.
    assistantFiles.insert("lib/x.dart", "assistant x");
    EXPECT_EQ(resolve("lib/x.dart"), "assistant x");
    EXPECT_EQ(resolve("lib/y.dart", false, {FileModel{"", "p", "lib/y.dart", "model y", "dart", {}}}), "model y");
    EXPECT_EQ(resolve("lib/a.dart"), "disk a");
}

TEST_F(DevelopmentEditorContent, TheTwentyFifthFileEvictsTheLeastRecentlyResolved)
{
    session->setLastExportPath(root, false);
    for (int i = 0; i < 25; ++i)
        writeTreeFile(root + QStringLiteral("/lib/f%1.dart").arg(i), QByteArray::number(i));
    for (int i = 0; i < 24; ++i)
        resolve(QStringLiteral("lib/f%1.dart").arg(i));
    // The cache holds 24 files. After f0 to f23 it is full with f0 the oldest; this hit leaves f1
    // the oldest, so resolving f24 drops f1 and keeps f0.
    resolve("lib/f0.dart"); // a hit moves it to the recent end
    resolve("lib/f24.dart");
    const auto cached = [&](int i) {
        // Looks into the cache directly, because resolving a dropped file would read it and put it
        // back.
        return state
            ->resolvedContentCacheEntryFor(state->currentRevisionKey(), session->editorContentEpoch(), false,
                                           QStringLiteral("lib/f%1.dart").arg(i))
            .has_value();
    };
    EXPECT_TRUE(cached(0));
    EXPECT_FALSE(cached(1));
    EXPECT_TRUE(cached(2));
    EXPECT_TRUE(cached(24));
}

TEST_F(DevelopmentEditorContent, TypingThenUndoingToTheCleanTextCancelsTheSave)
{
    openOnDisk("lib/a.dart");
    resolve("lib/a.dart");
    state->onCodeChanged("disk a!", "lib/a.dart");
    state->onCodeChanged("disk a!!", "lib/a.dart");
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    // Back to exactly the text that was read, so there is nothing to save: the dirty mark and the
    // pending save both go, and source control is told that the file is clean.
    state->onCodeChanged("disk a", "lib/a.dart");
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_FALSE(session->hasPendingDiskSaves());
    // Well past the 400 ms after which an edit is saved further down, so a save that was still
    // waiting would have shown itself.
    clock.advance(1s);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(restoredClean, (QStringList{"lib/a.dart"}));

    state->onCodeChanged("typed", "lib/a.dart");
    clock.advance(400ms);
    EXPECT_EQ(writes, (QStringList{"lib/a.dart=typed"}));
    EXPECT_EQ(readText(root + "/lib/a.dart"), "typed");
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
}

TEST_F(DevelopmentEditorContent, EditsThatMayNotChangeAFileAreIgnored)
{
    // Points at the same a.dart, which exists and could be written. The edit is refused because of
    // the external form of its path, not because the file is missing.
    const QString external = IdeExternalEditorPathHelper::encodeAbsolute(root + "/lib/a.dart");
    struct Case {
        const char* name;
        // Runs after a.dart has been opened with full rights, so each case changes just the one
        // condition it is about.
        std::function<void()> arrange;
        QString path;
    };
    const std::vector<Case> cases{
        {"view-only user", [this] { canEdit = false; }, "lib/a.dart"},
        {"external file", [this, external] { session->openFileInEditor(external); }, external},
        {"not the selected file", [this] { session->openFileInEditor("lib/empty.dart"); }, "lib/a.dart"},
        {"missing file", [this] { session->openFileInEditor("lib/missing.dart"); }, "lib/missing.dart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view-only case switched this off, and the project is shared by all the cases. Left
        // off, it would make the later ones pass for the wrong reason.
        canEdit = true;
        openOnDisk("lib/a.dart");
        c.arrange();
        state->onCodeChanged("changed", c.path);
        clock.advance(1s);
        EXPECT_FALSE(session->isPathDirty(c.path));
        EXPECT_TRUE(writes.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(root + "/lib/missing.dart"));

    // Built with no neighbours and no folder. The edit right is on again by now, so the missing
    // folder is what stops the edit.
    ControllerIdeSession::Dependencies d;
    ControllerIdeSession folderless(d);
    DevelopmentEditorWidgetState noFolder(folderless, {project, assistant});
    folderless.openFileInEditor("lib/a.dart");
    noFolder.onCodeChanged("changed", "lib/a.dart");
    EXPECT_FALSE(folderless.isPathDirty("lib/a.dart"));
}

// The file changes on disk after the editor read it and before the first key
// (the watch has not reported it yet): the edit began from the text read,
// so its save does not overwrite the change.
TEST_F(DevelopmentEditorContent, AnEditOfTheTextReadNeverOverwritesALaterChangeOnDisk)
{
    openOnDisk("lib/a.dart");
    ASSERT_EQ(resolve("lib/a.dart"), "disk a");
    // Written behind the session's back, with no notice and no time for the watch to report it.
    // The save itself has to find out that the disk no longer holds "disk a".
    writeTreeFile(root + "/lib/a.dart", "git's checkout");
    state->onCodeChanged("disk a, edited", "lib/a.dart");
    clock.advance(400ms);
    EXPECT_TRUE(writes.isEmpty());
    EXPECT_EQ(readText(root + "/lib/a.dart"), "git's checkout");
    // Neither version is lost: the disk keeps the checkout, the session keeps the edit, and the
    // file is marked so that the user can choose.
    EXPECT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "disk a, edited");
}

TEST_F(DevelopmentEditorContent, AnEditNeverCreatesAFileDeletedWhileDirty)
{
    MessageCapture capture;
    openOnDisk("lib/a.dart");
    resolve("lib/a.dart");
    state->onCodeChanged("edit", "lib/a.dart");
    // The file goes between the keystroke and its delayed save. Writing it then would bring back a
    // file that someone had removed, so the save fails, and the edit stays dirty with its reason.
    ASSERT_TRUE(QFile::remove(root + "/lib/a.dart"));
    clock.advance(400ms);
    EXPECT_FALSE(QFile::exists(root + "/lib/a.dart"));
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "The file no longer exists");
}

TEST_F(DevelopmentEditorContent, AFullDiskKeepsTheOldFileAndTheEditWithItsError)
{
    MessageCapture capture;
    openOnDisk("lib/a.dart");
    resolve("lib/a.dart");
    state->onCodeChanged(QString(20000, 'x'), "lib/a.dart");
    {
        // The limit of 4096 bytes lies far below the 20000 to be written, so the write fails
        // partway. The inner block lifts the limit before the checks and the second attempt.
        FileSizeLimitScope full(4096);
        clock.advance(400ms);
    }

    // The old text is whole, which shows that a failed write does not first empty or shorten the
    // file it was meant to replace.
    EXPECT_EQ(readText(root + "/lib/a.dart"), "disk a");
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), QString(20000, 'x'));
    // The system's own reason, not a word of ours.
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "File too large");
    // With space again, the next flush writes it.
    runTask(session->flushPendingDiskSaves());
    EXPECT_EQ(readText(root + "/lib/a.dart"), QString(20000, 'x'));
}

TEST_F(DevelopmentEditorContent, ALargeFileIsReadOffTheUiThreadBehindAReadOnlyPlaceholder)
{
    // 300 * 1024 one-byte characters, large enough for the state to read the file on a worker.
    const QString large(300 * 1024, 'L');
    writeTreeFile(root + "/lib/large.dart", large.toUtf8());
    openOnDisk("lib/large.dart");
    QStringList loaded;
    QObject::connect(state.get(), &DevelopmentEditorWidgetState::contentLoaded,
                     [&](const QString& path) { loaded.append(path); });

    // Two outcomes are valid here, depending on how fast the worker is: the full text at once, or
    // an empty placeholder while the read goes on. The test accepts both and carries on only with
    // the second.
    const QString first = resolve("lib/large.dart");
    if (!first.isEmpty()) {
        // The worker finished before the read had to wait: no placeholder was needed.
        EXPECT_EQ(first, large);
        return;
    }
    EXPECT_TRUE(state->isLoadingContent("lib/large.dart"));
    // An edit of the placeholder would empty the file: it is ignored.
    state->onCodeChanged("", "lib/large.dart");
    EXPECT_FALSE(session->isPathDirty("lib/large.dart"));

    // The worker's result arrives through the event loop in real time, so moving the fake clock
    // would not bring it.
    waitUntil([&] { return !loaded.isEmpty(); });
    EXPECT_EQ(loaded, (QStringList{"lib/large.dart"}));
    EXPECT_FALSE(state->isLoadingContent("lib/large.dart"));
    EXPECT_EQ(resolve("lib/large.dart"), large);
}

// The pane rebuilds as soon as a save is done. A file too large to read on the
// UI thread must then show the text just written, as the snapshot the editor
// handed over, not an empty placeholder while it is read again.
TEST_F(DevelopmentEditorContent, AfterASaveALargeFileShowsTheTextWrittenWithoutReadingItAgain)
{
    const QString path = "lib/large.dart";
    const QString large(300 * 1024, 'L');
    writeTreeFile(root + "/" + path, large.toUtf8());
    openOnDisk(path);
    resolve(path);
    // The first resolve may only have started the read; the text can be compared once that read is
    // over.
    waitUntil([&] { return !state->isLoadingContent(path); });
    ASSERT_EQ(resolve(path), large);

    // Kept in a variable so that the last check can ask for this very snapshot. A second read of
    // the file would give equal text but another snapshot, and comparing strings would not notice.
    const TextSnapshot edited(large + "!");
    state->onCodeChanged(edited, path);
    // Flushes at once, with no need to wait out the save delay.
    runTask(session->flushPendingDiskSaves());
    ASSERT_FALSE(session->isPathDirty(path));
    EXPECT_EQ(readText(root + "/" + path), large + "!");

    const TextSnapshot shown = state->resolveEditorContent(state->currentRevisionKey(), {}, false, path);
    EXPECT_FALSE(state->isLoadingContent(path));
    EXPECT_TRUE(shown.isSameSnapshot(edited));
}

TEST_F(DevelopmentEditorContent, AnotherProjectOrAContentWriteEmptiesTheCache)
{
    session->setLastExportPath(root, false);
    state->noteProjectForBuild("p1");
    resolve("lib/a.dart");
    const auto cached = [&] {
        return state
            ->resolvedContentCacheEntryFor(state->currentRevisionKey(), session->editorContentEpoch(), false,
                                           "lib/a.dart")
            .has_value();
    };
    ASSERT_TRUE(cached());
    // The same project id again, as on every ordinary rebuild, must keep the cache. A different id
    // empties it, since the same relative path may name another file there.
    state->noteProjectForBuild("p1");
    EXPECT_TRUE(cached());
    state->noteProjectForBuild("p2");
    EXPECT_FALSE(cached());
}

// Renaming an open file with unsaved typing in the explorer: the tab, the
// typing, its pending save and its undo history go to the new name, and both
// the waiting save and later typing land in the renamed file.
TEST_F(DevelopmentEditorContent, ARenamedOpenFileKeepsItsTabTypingSaveAndHistory)
{
    writeTreeFile(root + "/README.md", "read me");
    openOnDisk("README.md");
    resolve("README.md");
    state->onCodeChanged("read me, typed", "README.md");
    // The address is kept to show later that the history itself moved to the new name; a fresh
    // controller under NOTES.md would have lost the undo steps.
    UndoRedoController* history = &IdeEditorUndoStackHelper::controllerForPath("README.md");

    ProjectExplorerTarget target;
    target.kind = ProjectExplorerTargetKind::file;
    target.path = "README.md";
    target.name = "README.md";
    ProjectExplorerFakes fakes;
    const auto menu = explorerMenuOn(*session, fakes);
    // The clock has not moved since the typing, so the save is still waiting under the old name
    // when the file is renamed.
    EXPECT_TRUE(runTask(menu->commitRename("NOTES.md", target)));

    EXPECT_EQ(session->openFilePaths(), QStringList{"NOTES.md"});
    EXPECT_EQ(session->selectedFilePath(), "NOTES.md");
    EXPECT_EQ(session->editedContentForPath("NOTES.md"), "read me, typed");
    EXPECT_FALSE(session->isPathDirty("README.md"));
    EXPECT_EQ(IdeEditorUndoStackHelper::existingControllerForPath("NOTES.md"), history);
    EXPECT_EQ(resolve("NOTES.md"), "read me, typed");

    // The waiting save now fires. Were it still bound to the old path, it would create README.md
    // again or fail because that file is gone.
    clock.advance(400ms);
    EXPECT_EQ(readText(root + "/NOTES.md"), "read me, typed");
    EXPECT_FALSE(QFile::exists(root + "/README.md"));
    EXPECT_FALSE(session->isPathDirty("NOTES.md"));
    EXPECT_EQ(session->diskSaveErrorForPath("NOTES.md"), std::nullopt);

    state->onCodeChanged("read me, typed on", "NOTES.md");
    clock.advance(400ms);
    EXPECT_EQ(readText(root + "/NOTES.md"), "read me, typed on");
    // Two writes in all, both to the new name; nothing was ever written to README.md.
    EXPECT_EQ(writes, (QStringList{"NOTES.md=read me, typed", "NOTES.md=read me, typed on"}));

    // A rename onto a name another file has fails and moves nothing.
    writeTreeFile(root + "/TAKEN.md", "taken");
    EXPECT_FALSE(runTask(
        menu->commitRename("TAKEN.md", ProjectExplorerTarget{ProjectExplorerTargetKind::file, "NOTES.md", "NOTES.md"})));
    EXPECT_EQ(fakes.view->notices, QStringList{ProjectExplorerMenuHelper::renameFailedNotice});
    EXPECT_EQ(session->openFilePaths(), QStringList{"NOTES.md"});
    EXPECT_EQ(readText(root + "/TAKEN.md"), "taken");
    EXPECT_EQ(readText(root + "/NOTES.md"), "read me, typed on");
}

// A failed save's reason reaches the user once per new reason, and the tab
// marks say which file is not on disk and why.
TEST_F(DevelopmentEditorContent, AFailedSaveIsAnnouncedOnceWithTheSystemsReason)
{
    MessageCapture capture;
    QStringList announced;
    QObject::connect(session.get(), &ControllerIdeSession::diskSaveFailed,
                     [&](const QString& path, const QString& reason) { announced << path + ": " + reason; });
    openOnDisk("lib/a.dart");
    resolve("lib/a.dart");
    state->onCodeChanged(QString(20000, 'x'), "lib/a.dart");
    {
        FileSizeLimitScope full(4096);
        clock.advance(400ms);
        // One character more makes this a new edit, so the flush tries again and fails for the
        // same reason. The user must not be told a second time.
        state->onCodeChanged(QString(20001, 'x'), "lib/a.dart");
        runTask(session->flushAllPendingDiskSaves());
    }
    EXPECT_EQ(announced, QStringList{"lib/a.dart: File too large"});
    EXPECT_EQ(session->unsavedFiles(), (QList<IdeUnsavedFile>{{"lib/a.dart", "File too large"}}));
    // The later of the two failed edits is the one kept.
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), QString(20001, 'x'));
    EXPECT_EQ(readText(root + "/lib/a.dart"), "disk a");
}

// A file changed on disk under an unsaved edit: its tab says so, and the
// question compares the two versions and applies the answer.
TEST_F(DevelopmentEditorContent, AChangeOnDiskUnderAnEditIsMarkedAndAskedAbout)
{
    openOnDisk("lib/a.dart");
    resolve("lib/a.dart");
    // Typed while the outside change waits in the watch's batch.
    writeTreeFile(root + "/lib/a.dart", "theirs");
    // The condition is never true, so this just pumps real events for 50 ms, time for the file
    // watch to report the change. The session's own delays run on the fake clock and move only
    // with advance.
    waitUntil([] { return false; }, 50);
    clock.advance(200ms);
    state->onCodeChanged("mine", "lib/a.dart");
    // Long enough for both the watch's batch and the delayed save to come due, so a save that
    // ignored the outside change would have overwritten it by now.
    clock.advance(1s);
    ASSERT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    EXPECT_EQ(readText(root + "/lib/a.dart"), "theirs") << "held: nothing saved over it";

    OpenFileTabStrip strip({});
    strip.setTabs({"lib/a.dart"}, QString("lib/a.dart"));
    strip.setNotes(DevelopmentEditorWidget::tabNotes(*session));
    EXPECT_EQ(strip.tabFor("lib/a.dart")->noteText(), "Changed on disk");

    QWidget window;
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Looks up the topmost dialog anew on each call, as the comparison may open over the question.
    // Events are drained before, so that the dialog has appeared, and after, so that the click has
    // taken effect. A failed ASSERT leaves this lambda only, not the test.
    const auto press = [&](const char* button) {
        drainEvents();
        OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
        ASSERT_NE(route, nullptr);
        QPushButton* found = route->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(found, nullptr) << button;
        found->click();
        drainEvents();
    };
    // The question stays open while the test presses its buttons, so the task is held here and
    // finished by runTask after the answer.
    QCoro::Task<void> asking = askAboutChangedOnDisk(&window, *session, "lib/a.dart");
    press("changedOnDisk.compare");
    QStringList lines;
    for (const QLabel* label : OrvaneModalRoute::topOf(&window)->findChildren<QLabel*>())
        lines << label->text();
    // The comparison runs from disk to editor: a minus marks the line on disk, a plus the line
    // typed.
    EXPECT_TRUE(lines.contains("- theirs"));
    EXPECT_TRUE(lines.contains("+ mine"));
    press("changedOnDisk.keepMine");
    runTask(std::move(asking));
    // Keeping one's own text lifts the hold, and the save that follows replaces "theirs" with
    // "mine".
    clock.advance(1s);
    EXPECT_FALSE(session->isChangedOnDisk("lib/a.dart"));
    EXPECT_EQ(readText(root + "/lib/a.dart"), "mine");

    // Taking the disk's text drops the edit; closing the question decides nothing.
    writeTreeFile(root + "/lib/a.dart", "theirs again");
    waitUntil([] { return false; }, 50);
    clock.advance(200ms);
    state->onCodeChanged("mine again", "lib/a.dart");
    clock.advance(1s);
    ASSERT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    QCoro::Task<void> dismissed = askAboutChangedOnDisk(&window, *session, "lib/a.dart");
    drainEvents();
    // Closes the question without a button. The mark must stay, which is why the same question can
    // be asked again right after.
    OrvaneModalRoute::topOf(&window)->pop();
    runTask(std::move(dismissed));
    EXPECT_TRUE(session->isChangedOnDisk("lib/a.dart"));
    QCoro::Task<void> taking = askAboutChangedOnDisk(&window, *session, "lib/a.dart");
    press("changedOnDisk.takeDisk");
    runTask(std::move(taking));
    clock.advance(1s);
    // Taking the disk's version drops "mine again" altogether, so even after the save delay the
    // file still holds the outside text.
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(readText(root + "/lib/a.dart"), "theirs again");
}
