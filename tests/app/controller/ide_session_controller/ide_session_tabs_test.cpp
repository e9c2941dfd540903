#include "ide_session_fixture.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "services/project/ide_external_editor_path_helper.h"
#include "services/ide/ide_open_editor_files_restore_helper.h"

#include "support/message_capture.h"
#include "support/qt_printers.h"
#include "support/temp_tree.h"
#include "infra/locale/get_storage_helper.h"

#include <QDir>

#include <functional>

using namespace std::chrono_literals;

namespace {

QVariant storedTabs(const QString& projectId)
{
    return appContainer().read(localKeyValueStore).getByKey(IdeOpenEditorFilesRestoreHelper::storageKey("u1", projectId));
}

void openAll(ControllerIdeSession& session, const QStringList& paths)
{
    for (const QString& path : paths)
        session.openFileInEditor(path);
}

} // namespace

TEST_F(IdeSessionTest, ClosingATabSelectsTheLastTabNotItsNeighbour)
{
    openAll(*session, {"lib/a.dart", "lib/b.dart", "lib/c.dart"});
    session->selectOpenFile("lib/b.dart");
    session->closeFile("lib/b.dart");
    EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/a.dart", "lib/c.dart"}));
    EXPECT_EQ(session->selectedFilePath(), "lib/c.dart");

    session->closeFile("lib/a.dart");
    session->closeFile("lib/c.dart");
    EXPECT_TRUE(session->openFilePaths().isEmpty());
    EXPECT_EQ(session->selectedFilePath(), std::nullopt);
}

TEST_F(IdeSessionTest, ReopeningUnderAnotherSpellingSelectsTheExistingTab)
{
    session->setLastExportPath(QDir::tempPath() + "/orvane-root", false);
    aliases.insert("a.dart", "lib/a.dart");
    openAll(*session, {"lib/a.dart", "lib/b.dart"});
    const QStringList published = session->openFilePaths();

    for (const QString& spelling : {QString("lib\\a.dart"), QString("a.dart")}) {
        session->openFileInEditor(spelling);
        EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/a.dart", "lib/b.dart"})) << qPrintable(spelling);
        EXPECT_EQ(session->selectedFilePath(), "lib/a.dart");
        session->selectOpenFile("lib/b.dart");
    }
    // Opening the selected file again is no change: no copy, no notification.
    session->openFileInEditor("lib/b.dart");
    const int before = notifications;
    session->openFileInEditor("lib/b.dart");
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(session->openFilePaths(), published);
    EXPECT_TRUE(session->openFilePaths().constData() == session->openFilePaths().constData());
}

TEST_F(IdeSessionTest, CanonicalisingReKeysStateAndTheExistingEntryWins)
{
    session->setLastExportPath(QDir::tempPath() + "/orvane-root", false);
    // Tabs and edits recorded before the resolver knew the project's files.
    openAll(*session, {"A.dart", "lib/b.dart"});
    session->updateEditedFile("old spelling", "A.dart");
    session->updateEditedFile("canonical", "lib/a.dart");
    session->setAiDiffBaseline("base", "A.dart");
    aliases.insert("A.dart", "lib/a.dart");

    session->openFileInEditor("lib/b.dart");
    session->openFileInEditor("lib/a.dart");
    EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/a.dart", "lib/b.dart"}));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "canonical");
    EXPECT_EQ(session->aiDiffBaselineForPath("lib/a.dart"), "base");
    EXPECT_EQ(session->dirtyPaths(), (QStringList{"lib/a.dart"}));
}

TEST_F(IdeSessionTest, RenamingAFolderRemapsTrackedPathsBelowItOnly)
{
    openAll(*session, {"lib/a/x.dart", "lib/ab.dart", "lib/b/x.dart", "lib/a"});
    session->updateEditedFile("edit", "lib/a/x.dart");
    session->setFolderExpanded("lib/a");
    session->selectOpenFile("lib/a/x.dart");

    session->remapTrackedPathsWithPrefix("lib/a", "lib\\b");
    // lib/a/x.dart became lib/b/x.dart, a repeat of an open tab: merged.
    EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/b/x.dart", "lib/ab.dart", "lib/b"}));
    EXPECT_EQ(session->selectedFilePath(), "lib/b/x.dart");
    EXPECT_EQ(session->editedContentForPath("lib/b/x.dart"), "edit");
    EXPECT_TRUE(session->isPathDirty("lib/b/x.dart"));
    EXPECT_FALSE(session->isPathDirty("lib/a/x.dart"));
    EXPECT_TRUE(session->expandedFolderPaths().contains("lib/b"));
    EXPECT_FALSE(session->expandedFolderPaths().contains("lib/a"));
}

TEST_F(IdeSessionTest, PublishedListsAreNewCopiesOnlyWhenTheyChangeAndViewsHearOfWhatTheyShow)
{
    openAll(*session, {"lib/a.dart", "lib/b.dart"});
    session->updateEditedFile("x", "lib/a.dart");
    struct Case {
        const char* name;
        std::function<void()> act;
        bool newTabs;
        bool newFolders;
        bool newDirty;
        bool notified;
    };
    const std::vector<Case> cases{
        {"select another tab", [&] { session->selectOpenFile("lib/a.dart"); }, false, false, false, true},
        {"reveal a shown path", [&] { session->revealPathInExplorer("lib/a.dart"); }, false, false, false, false},
        {"expand an expanded folder", [&] { session->setFolderExpanded("lib"); }, false, false, false, true},
        {"edit a dirty file", [&] { session->updateEditedFile("y", "lib/a.dart"); }, false, false, false, false},
        {"move a tab", [&] { session->reorderOpenFileTabs(0, 1); }, true, false, false, true},
        {"move a tab onto itself", [&] { session->reorderOpenFileTabs(1, 1); }, false, false, false, false},
        {"toggle a folder", [&] { session->toggleFolder("assets"); }, false, true, false, false},
        {"edit a clean file", [&] { session->updateEditedFile("z", "lib/b.dart"); }, false, false, true, true},
        {"drop an edit", [&] { session->clearPendingDiskSave("lib/b.dart"); }, false, false, true, true},
        {"close a tab", [&] { session->closeFile("lib/b.dart"); }, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held copies keep the published lists alive, so a new copy has a new address.
        const QStringList tabs = session->openFilePaths();
        const QStringList folders = session->expandedFolderPaths();
        const QStringList dirty = session->dirtyPaths();
        notifications = 0;
        c.act();
        EXPECT_EQ(session->openFilePaths().constData() != tabs.constData(), c.newTabs);
        EXPECT_EQ(session->expandedFolderPaths().constData() != folders.constData(), c.newFolders);
        EXPECT_EQ(session->dirtyPaths().constData() != dirty.constData(), c.newDirty);
        EXPECT_EQ(notifications > 0, c.notified);
    }
}

TEST_F(IdeSessionTest, FoldersCollapseWithTheirDescendantsAndRevealAddsAncestors)
{
    session->revealPathInExplorer("lib/src/ui/a.dart");
    session->setFolderExpanded("library");
    EXPECT_EQ(session->expandedFolderPaths(), (QStringList{"__project_root__", "lib", "lib/src", "lib/src/ui", "library"}));

    session->toggleFolder("lib");
    EXPECT_EQ(session->expandedFolderPaths(), (QStringList{"__project_root__", "library"}));
    session->toggleFolder("__project_root__");
    EXPECT_TRUE(session->expandedFolderPaths().isEmpty());
    session->collapseAllFolders();
    EXPECT_EQ(session->expandedFolderPaths(), (QStringList{"__project_root__"}));
}

TEST_F(IdeSessionTest, RevealPositionsAreClampedAndConsumedOnlyByTheirFile)
{
    session->openFileInEditor("lib/a.dart");
    const int before = notifications;
    session->openFileAtLine("lib/a.dart", 0, 5000000, PendingDiagnosticPopup{"x", 3, "boom", true});
    // The file is open and selected already; the editor must still jump.
    EXPECT_EQ(notifications, before + 1);

    EXPECT_EQ(session->consumePendingReveal("lib/other.dart"), std::nullopt);
    EXPECT_EQ(session->consumePendingReveal("lib\\a.dart"), (PendingReveal{1, 1048576}));
    EXPECT_EQ(session->consumePendingReveal("lib/a.dart"), std::nullopt);
    const auto popup = session->consumePendingDiagnosticPopup("lib/a.dart");
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->path, "lib/a.dart");
    EXPECT_EQ(popup->message, "boom");
}

TEST_F(IdeSessionTest, SpecialTabsAndDiagramPreviews)
{
    session->openChatMermaidPreview("graph TD; A-->B");
    session->openChatMermaidPreview("  graph TD; A-->B\n");
    session->openChatMermaidPreview("graph LR; C-->D");
    EXPECT_EQ(session->openFilePaths(), (QStringList{"__orvane_chat_mermaid__/diagram-1.mmd",
                                                     "__orvane_chat_mermaid__/diagram-2.mmd"}));
    EXPECT_EQ(session->chatMermaidPreviewSourceForPath("__orvane_chat_mermaid__/diagram-1.mmd"), "graph TD; A-->B");

    session->openPreviewPerformanceTab();
    EXPECT_EQ(session->selectedFilePath(), "__orvane_preview_performance__");
    session->closeFile("__orvane_preview_performance__");
    EXPECT_FALSE(session->openFilePaths().contains("__orvane_preview_performance__"));
    EXPECT_EQ(events, (QStringList{"resetPerformance"}));
}

TEST_F(IdeSessionTest, ClosingTheBuildPerformanceTabDuringDebuggingOnlyStopsTheSession)
{
    auto d = dependencies();
    auto running = std::make_shared<ide_session_test::FakeIdeDebugPreview>(events);
    running->active = true;
    d.debugPreview = running;
    ControllerIdeSession debugging(d);
    debugging.openPreviewPerformanceTab();
    debugging.closeFile("__orvane_preview_performance__");
    EXPECT_EQ(debugging.openFilePaths(), (QStringList{"__orvane_preview_performance__"}));
    EXPECT_EQ(events, (QStringList{"stopDebug"}));
}

TEST_F(IdeSessionTest, DiffReviewDisplayPairIgnoresAnEmptyNewText)
{
    session->setAiDiffReviewDisplayPair(2, "", "old", "lib/a.dart");
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(session->aiDiffReviewDisplayForPath("lib/a.dart"), std::nullopt);
    session->setAiDiffReviewDisplayPair(2, "new", "old", "lib\\a.dart");
    EXPECT_EQ(session->aiDiffReviewDisplayForPath("lib/a.dart"), (AiDiffReviewDisplay{2, "new", "old"}));
}

// --- closing a tab with unsaved text ------------------------------------------------------

TEST_F(IdeSessionTest, ClosingATabKeepsItsTextUntilTheWriteSucceeded)
{
    RecordingSaver saver;
    saver.hold = true;
    session->openFileInEditor("lib/a.dart");
    scheduleSave("lib/a.dart", saver.operation(), "typed");
    session->closeFile("lib/a.dart");
    ASSERT_EQ(saver.contents(), (QStringList{"typed"}));
    EXPECT_TRUE(session->openFilePaths().isEmpty());
    // Still unsaved while the write runs: another view (or the quit check) sees it.
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "typed");

    saver.writes[0].gate->complete();
    drainEvents();
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), std::nullopt);
    EXPECT_FALSE(session->hasPendingDiskSaves());
    clock.advance(1s);
    EXPECT_EQ(saver.writes.size(), 1u);
}

TEST_F(IdeSessionTest, AFailedWriteOnCloseReopensTheTabDirtyWithTheError)
{
    MessageCapture capture;
    RecordingSaver saver;
    saver.hold = true;
    openAll(*session, {"lib/a.dart", "lib/b.dart"});
    scheduleSave("lib/a.dart", saver.operation(), "typed");
    session->closeFile("lib/a.dart");
    saver.writes[0].gate->fail(std::runtime_error("No space left on device"));
    drainEvents();

    EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/b.dart", "lib/a.dart"}));
    EXPECT_EQ(session->selectedFilePath(), "lib/a.dart");
    EXPECT_TRUE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->editedContentForPath("lib/a.dart"), "typed");
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), "No space left on device");
    EXPECT_EQ(capture.startingWith("ControllerIdeSession.closeFile flush: No space left on device").size(), 1);

    // The kept save is retried by the next flush.
    saver.hold = false;
    runTask(session->flushPendingDiskSaves());
    EXPECT_EQ(saver.contents(), (QStringList{"typed", "typed"}));
    EXPECT_FALSE(session->isPathDirty("lib/a.dart"));
    EXPECT_EQ(session->diskSaveErrorForPath("lib/a.dart"), std::nullopt);
}

// --- reset and dispose ---------------------------------------------------------------------

TEST_F(IdeSessionTest, ResetWritesPendingEditsBeforeForgettingTheProject)
{
    RecordingSaver saver;
    session->openFileInEditor("lib/a.dart");
    scheduleSave("lib/a.dart", saver.operation(), "unsaved");
    session->toggleFolder("assets");
    const QStringList folders = session->expandedFolderPaths();
    notifications = 0;

    runTask(session->resetEditorState());
    EXPECT_EQ(saver.contents(), (QStringList{"unsaved"}));
    EXPECT_TRUE(session->openFilePaths().isEmpty());
    EXPECT_FALSE(session->hasPendingDiskSaves());
    EXPECT_EQ(session->expandedFolderPaths(), folders);
    // Only the written file was announced; the reset itself is silent.
    EXPECT_EQ(notifications, 1);
    session->openFileInEditor("lib/b.dart");
    notifications = 0;
    runTask(session->resetEditorState());
    EXPECT_EQ(notifications, 0);
}

TEST_F(IdeSessionTest, ResetWaitsAtMostTwoSecondsForAWriteThatHangs)
{
    MessageCapture capture;
    RecordingSaver saver;
    saver.hold = true;
    session->openFileInEditor("lib/a.dart");
    scheduleSave("lib/a.dart", saver.operation(), "unsaved");
    bool done = false;
    auto resetting = [](ControllerIdeSession* s, bool* finished) -> QCoro::Task<void> {
        auto task = s->resetEditorState();
        co_await task;
        *finished = true;
    };
    auto reset = resetting(session.get(), &done);
    drainEvents();
    ASSERT_EQ(saver.writes.size(), 1u);
    clock.advance(1999ms);
    EXPECT_FALSE(done);
    clock.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_TRUE(session->openFilePaths().isEmpty());
    saver.writes[0].gate->complete();
    drainEvents();
}

// --- stored tabs ------------------------------------------------------------------------------

TEST_F(IdeSessionTest, TabsAreStoredOncePerBurstAndNotAgainWhenUnchanged)
{
    projectId = "burst";
    openAll(*session, {"lib/a.dart", "lib/b.dart", "__orvane_preview_performance__"});
    clock.advance(49ms);
    EXPECT_FALSE(storedTabs("burst").isValid());
    clock.advance(1ms);
    const QVariantMap stored = storedTabs("burst").toMap();
    EXPECT_EQ(stored.value("openFilePaths").toStringList(), (QStringList{"lib/a.dart", "lib/b.dart"}));
    // The selected special tab is not stored: the last stored tab stands in.
    EXPECT_EQ(stored.value("selectedFilePath").toString(), "lib/b.dart");

    // The same state again writes nothing (a value put there meanwhile stays).
    appContainer().read(localKeyValueStore).setByKey(IdeOpenEditorFilesRestoreHelper::storageKey("u1", "burst"), "marker");
    session->persistOpenEditorFilesNow();
    EXPECT_EQ(storedTabs("burst").toString(), "marker");
    session->openFileInEditor("lib/c.dart");
    clock.advance(50ms);
    EXPECT_EQ(storedTabs("burst").toMap().value("openFilePaths").toStringList().size(), 3);
}

TEST_F(IdeSessionTest, RestoreDropsRepeatsSpecialTabsAndMissingFiles)
{
    QTemporaryDir outside;
    const QString externalFile = outside.path() + "/pkg/x.dart";
    writeTreeFile(externalFile);
    projectFiles = {"lib/a.dart", "lib/b.dart"};
    struct Case {
        const char* name;
        QStringList stored;
        QVariant selected;
        QStringList tabs;
        QString selection;
    };
    const QString external = IdeExternalEditorPathHelper::encodeAbsolute(externalFile);
    const QString goneExternal = IdeExternalEditorPathHelper::encodeAbsolute(outside.path() + "/gone.dart");
    const std::vector<Case> cases{
        {"repeats and special tabs",
         {"lib/a.dart", "lib\\a.dart", "__orvane_chat_mermaid__/diagram-1.mmd", "__orvane_preview_performance__",
          "lib/b.dart"},
         "lib/a.dart",
         {"lib/a.dart", "lib/b.dart"},
         "lib/a.dart"},
        {"selection not stored: the last path", {"lib/a.dart", "lib/b.dart"}, "lib/zzz.dart",
         {"lib/a.dart", "lib/b.dart"}, "lib/b.dart"},
        {"last path gone: the first remaining", {"lib/a.dart", "lib/b.dart", "lib/gone.dart"}, QVariant(),
         {"lib/a.dart", "lib/b.dart"}, "lib/a.dart"},
        {"external files", {external, goneExternal}, external, {external}, external},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QStringLiteral("restore-") + c.name;
        appContainer().read(localKeyValueStore).setByKey(
            IdeOpenEditorFilesRestoreHelper::storageKey("u1", id),
            QVariantMap{{"openFilePaths", QVariant(c.stored)}, {"selectedFilePath", c.selected}, {"viewports", QVariantMap{}}});
        ControllerIdeSession restoring(dependencies());
        restoring.restoreOpenEditorFilesForProject(id);
        restoring.setLastExportPath(outside.path() + "/root", false);
        EXPECT_EQ(restoring.openFilePaths(), c.tabs);
        EXPECT_EQ(restoring.selectedFilePath(), c.selection);
    }
}

TEST_F(IdeSessionTest, RestoreKeepsValidViewportsAndNeverReplacesTabsOpenedMeanwhile)
{
    projectFiles = {"lib/a.dart", "lib/b.dart"};
    const QVariantMap viewports{
        {"lib/a.dart", QVariantMap{{"verticalOffset", -40.0}, {"horizontalOffset", 2.5}, {"selectionBase", 3},
                                   {"selectionExtent", 7}}},
        {"lib/b.dart", QVariantMap{{"verticalOffset", 1.0}, {"horizontalOffset", 0.0}, {"selectionBase", 3}}},
    };
    appContainer().read(localKeyValueStore).setByKey(
        IdeOpenEditorFilesRestoreHelper::storageKey("u1", "views"),
        QVariantMap{{"openFilePaths", QStringList{"lib/a.dart", "lib/b.dart"}}, {"viewports", viewports}});
    session->restoreOpenEditorFilesForProject("views");
    EXPECT_TRUE(session->openFilePaths().isEmpty()); // the folder is not known yet
    session->setLastExportPath(QDir::tempPath() + "/orvane-root", false);
    EXPECT_EQ(session->openFilePaths(), (QStringList{"lib/a.dart", "lib/b.dart"}));
    EXPECT_EQ(IdeEditorViewportHelper::viewportForPath("lib/a.dart"), (IdeEditorViewport{0.0, 2.5, 3, 7}));
    EXPECT_EQ(IdeEditorViewportHelper::viewportForPath("lib/b.dart"), std::nullopt);
    // Restoring applied the stored state: nothing is written back.
    clock.advance(100ms);
    EXPECT_FALSE(storedTabs("views").toMap().value("viewports").toMap().isEmpty());

    ControllerIdeSession busy(dependencies());
    busy.restoreOpenEditorFilesForProject("views");
    busy.openFileInEditor("lib/mine.dart");
    busy.setLastExportPath(QDir::tempPath() + "/orvane-root", false);
    EXPECT_EQ(busy.openFilePaths(), (QStringList{"lib/mine.dart"}));
}

// Two accounts of one computer open the same project: each finds its own tabs,
// and nobody signed in stores or restores anything.
TEST_F(IdeSessionTest, EachAccountKeepsItsOwnTabsOfAProject)
{
    projectId = "shared";
    projectFiles = {"lib/a.dart", "lib/b.dart"};
    const QString root = QDir::tempPath() + "/orvane-root";
    const auto openAs = [&](const QString& user, const QStringList& tabs) {
        files->userId = user;
        ControllerIdeSession account(dependencies());
        account.restoreOpenEditorFilesForProject("shared");
        account.setLastExportPath(root, false);
        const QStringList restored = account.openFilePaths();
        openAll(account, tabs);
        account.persistOpenEditorFilesNow();
        return restored;
    };
    EXPECT_TRUE(openAs("first", {"lib/a.dart"}).isEmpty());
    EXPECT_TRUE(openAs("second", {"lib/b.dart"}).isEmpty()) << "the first account's tabs stay with it";
    EXPECT_EQ(openAs("first", {}), QStringList{"lib/a.dart"});
    EXPECT_EQ(openAs("second", {}), QStringList{"lib/b.dart"});
    EXPECT_TRUE(openAs("", {"lib/b.dart"}).isEmpty());
    EXPECT_FALSE(appContainer().read(localKeyValueStore).getByKey(IdeOpenEditorFilesRestoreHelper::storagePrefix + QString("shared")).isValid());
}

TEST(IdeOpenEditorFilesRestoreHelper, DecodeReadsWhatIsValidOfAMalformedValue)
{
    EXPECT_TRUE(IdeOpenEditorFilesRestoreHelper::decode(QVariant("text")).isEmpty());
    const auto snapshot = IdeOpenEditorFilesRestoreHelper::decode(QVariantMap{
        {"openFilePaths", QVariantList{"lib\\a.dart", 4, "", "lib/b.dart"}},
        {"selectedFilePath", 12},
        {"viewports", QVariantMap{{"lib/a.dart", "not a map"},
                                  {"other.dart", QVariantMap{{"verticalOffset", 1}, {"horizontalOffset", 1},
                                                             {"selectionBase", 1}, {"selectionExtent", 1}}}}}});
    EXPECT_EQ(snapshot.openFilePaths, (QStringList{"lib/a.dart", "lib/b.dart"}));
    EXPECT_EQ(snapshot.selectedFilePath, std::nullopt);
    EXPECT_TRUE(snapshot.viewports.isEmpty());
}

TEST(IdeExternalEditorPathHelper, TabLabelsAndDecoding)
{
    const struct {
        QString path;
        QString label;
    } cases[] = {
        {"lib/src/widget.dart", "widget.dart"},
        {"pubspec.yaml", "pubspec.yaml"},
        {IdeExternalEditorPathHelper::encodeAbsolute("/home/u/.pub-cache/hosted/pub.dev/http-1.2.0/lib/http.dart"),
         "http-1.2.0/http.dart"},
        {IdeExternalEditorPathHelper::encodeAbsolute("/opt/sdk/lib/core/list.dart"), "list.dart"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IdeExternalEditorPathHelper::tabLabelFor(c.path), c.label) << qPrintable(c.path);

    EXPECT_EQ(IdeExternalEditorPathHelper::decodeAbsolute("@external:"), std::nullopt);
    EXPECT_EQ(IdeExternalEditorPathHelper::encodeAbsolute("/a/./b/../c.dart"), "@external:/a/c.dart");
    EXPECT_TRUE(IdeExternalEditorPathHelper::isUnderProjectRoot("/p/lib/a.dart", "/p"));
    EXPECT_FALSE(IdeExternalEditorPathHelper::isUnderProjectRoot("/p", "/p"));
    EXPECT_FALSE(IdeExternalEditorPathHelper::isUnderProjectRoot("/pq/a.dart", "/p"));
}
