/*
 * Shows the real editor screen in an active window, sends it key presses and checks what the user
 * would see. The controllers come from the application container and outlive each test, so a test
 * that selects a project or sets an export path undoes that at its end. Tests of the code editor
 * write a file to a temporary folder, select a project, open the file through the session and only
 * then build the screen. Loading takes several turns of the event loop, so they call
 * processEventsWhile with the state to wait out and a limit of five seconds.
 */
#include "view/project_editor_view/project_editor_view.h"
#include "widgets/project_editor_view/ide_session_mode_bar_widget.h"

#include "controller/analyzer_controller/controller_analyzer.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/editor_language_controller/controller_editor_language.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/find_in_files_controller/controller_find_in_files.h"
#include "widgets/project_editor_view/find_in_files/find_in_files_overlay_layer.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "services/ide/ide_keymap.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/fake_editor_language_tooling.h"
#include "support/fake_lsp_config.h"
#include "support/read_tree_file.h"
#include "support/temp_tree.h"
#include "services/lsp/lsp_file_path.h"
#include "infra/app_lifecycle/app_exit_request_hook.h"
#include "view/project_editor_view/project_editor_workspace_exit.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_layer.h"
#include "widgets/project_editor_view/command_palette/ide_command_palette_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The screen in a shown window, without its bootstrap (the bootstrap's own
// order is covered on its hooks).
struct ShownEditor {
    ShownEditor()
    {
        window.resize(1100, 720);
        view = new ProjectEditorView(&window, ProjectEditorView::Bootstrap::off);
        // The window is the parent and deletes the view, so the plain pointer is good for as long
        // as this struct lives.
        view->resize(window.size());
        window.show();
        QApplication::setActiveWindow(&window);
        // Key presses and focus need an active window. The check is an EXPECT because the fatal
        // ASSERT forms return from the function and do not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        drainEvents();
    }
    QWidget window;
    ProjectEditorView* view;
};

} // namespace

TEST(ProjectEditorView, ShowsAnEmptySurfaceWithoutAProjectAndBindsTheFindShortcuts)
{
    ControllerProject& projects = appContainer().read(projectController);
    // The container is shared, so a project left selected earlier would show the editor face
    // instead of the empty one.
    projects.clearProject();
    ShownEditor shown;
    EXPECT_EQ(shown.view->face(), ProjectEditorView::Face::empty);

    ProjectModel project;
    project.uid = "p1";
    project.name = "Aurora";
    runTask(projects.selectProject(project, false, false));
    drainEvents();
    EXPECT_EQ(shown.view->face(), ProjectEditorView::Face::editor);

    FindController find(nullptr);
    ControllerFindInFile& inFile = appContainer().read(findInFileController);
    // Gives the find bar a controller to work on, since no file is open in this test.
    inFile.bindScriv(&find);
    ControllerFindInFiles& inFiles = appContainer().read(findInFilesController);
    inFiles.hide();
    // Sent to the window and not to a widget, so the key takes the path of a screen-wide shortcut.
    // Qt reports the Command key as ControlModifier on macOS, hence the wording of the messages.
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(inFile.isBarVisible()) << "Command+F opens the find bar";
    QTest::keyClick(shown.window.windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(inFiles.visible()) << "Command+Shift+F opens find in files";
    const auto* overlay = shown.view->findChild<FindInFilesOverlayLayer*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_NE(overlay->panel(), nullptr);
    // The overlay follows its controller at once; no events are drained before the next check.
    inFiles.hide();
    EXPECT_FALSE(overlay->isVisible());
    // The controller outlives this test while find is a local, so the link must be cut before the
    // function ends.
    inFile.unbindScriv(&find);
    projects.clearProject();
    drainEvents();
}

TEST(ProjectEditorView, APlatformQuitRequestRunsTheQuitFlow)
{
    ShownEditor shown;
    // False tells the platform not to quit yet. The request has started the editor's own quit
    // flow, which reaches its question once the events are drained.
    EXPECT_FALSE(shown.view->exitRequests().answerExitRequest()) << "the editor holds the quit";
    drainEvents();
    EXPECT_TRUE(shown.view->workspaceExit().workspaceExitInProgress());
    OrvaneModalRoute* question = OrvaneModalRoute::topOf(&shown.window);
    ASSERT_NE(question, nullptr) << "the quit confirmation is asked";
    // Closing the question without an answer counts as declining, so the exit must end and clear
    // its progress flag.
    question->pop();
    drainEvents();
    EXPECT_FALSE(shown.view->workspaceExit().workspaceExitInProgress()) << "declined: the editor stays";
}

TEST(ProjectEditorView, CommandShiftPOrControlShiftPOpensTheCommandPaletteFromTheCodeEditor)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("lib");
    QFile main(folder.filePath("lib/main.dart"));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write("void main() {}\n");
    main.close();
    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = "p-palette";
    project.name = "Palette";
    runTask(projects.selectProject(project, false, false));
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(folder.path(), false);
    // The path is relative to the export folder set on the line before, so that call has to come
    // first.
    session.openFileInEditor("lib/main.dart");
    ShownEditor shown;
    IdeCommandPaletteLayer* palette = shown.view->commandPalette();
    ASSERT_NE(palette, nullptr);

    auto* editor = shown.view->findChild<OrvaneScrivEditorWidget*>();
    ASSERT_NE(editor, nullptr);
    // The editor widget exists before its control does, so wait for the control before using it.
    ASSERT_TRUE(processEventsWhile([&] { return editor->control() == nullptr; }, 5000));
    // Qt swaps Control and Meta on macOS, so the two rounds cover both the Command and the Control
    // key there.
    for (const Qt::KeyboardModifiers modifiers : {Qt::ControlModifier | Qt::ShiftModifier,
                                                  Qt::MetaModifier | Qt::ShiftModifier}) {
        // Needed in each round, as the palette of the round before took the keys into its query
        // field.
        editor->control()->setFocus(Qt::OtherFocusReason);
        drainEvents();
        ASSERT_TRUE(editor->control()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, modifiers);
        drainEvents();
        EXPECT_TRUE(palette->isOpen());
        ASSERT_NE(palette->palette(), nullptr);
        // rect() starts at 0,0, so the palette must sit at its parent's origin and be as large as
        // the view.
        EXPECT_EQ(palette->palette()->geometry(), shown.view->rect()) << "it covers the whole screen";
        // Closes the palette from its own field. The second round needs it closed, or isOpen()
        // would be true before the chord had done anything.
        QTest::keyClick(palette->palette()->queryField()->editor(), Qt::Key_Escape);
        EXPECT_FALSE(palette->isOpen());
    }
    session.setLastExportPath(QString(), false);
    projects.clearProject();
    drainEvents();
}

TEST(ProjectEditorView, AltJInTheCodeEditorSelectsTheNextOccurrenceAndTypesNothing)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkpath("lib");
    QFile main(folder.filePath("lib/main.dart"));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write("int alpha = 1;\nint beta = alpha;\n");
    main.close();
    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = "p-occurrence";
    project.name = "Occurrence";
    runTask(projects.selectProject(project, false, false));
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(folder.path(), false);
    session.openFileInEditor("lib/main.dart");
    ShownEditor shown;
    auto* editor = shown.view->findChild<OrvaneScrivEditorWidget*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(processEventsWhile([&] { return editor->control() == nullptr; }, 5000));
    ScrivelController* controller = editor->controller();
    // An empty document has one line, so a count of two means the file's text has arrived.
    ASSERT_TRUE(processEventsWhile([&] { return controller->document().lineCount() < 2; }, 5000));
    const QString text = controller->document().text();
    editor->control()->setFocus(Qt::OtherFocusReason);
    drainEvents();
    ASSERT_TRUE(editor->control()->hasFocus());

    // Read from the keymap, so the test presses whatever the action is bound to.
    const ShortcutActivator chord = IdeKeymap::activatorFor(IdeKeyBindingId::selectNextOccurrence);
    // In "int alpha = 1;" the word alpha covers offsets 4 to 9, so 6 is a caret in its middle with
    // nothing selected.
    controller->setSelection(TextSelection::collapsed(ScalarOffset(6)));
    QTest::keyClick(QApplication::focusWidget(), chord.key, chord.qtModifiers());
    drainEvents();
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(4), ScalarOffset(9)})) << "the word at the caret";
    QTest::keyClick(QApplication::focusWidget(), chord.key, chord.qtModifiers());
    drainEvents();
    // The first line has 14 characters and a line break, so the second starts at 15. There "int
    // beta = " takes 11 more, which puts alpha at 26 to 31.
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(26), ScalarOffset(31)})) << "its next occurrence";
    // A chord that also reached text input would replace the selected word with its letter.
    EXPECT_EQ(controller->document().text(), text) << "no j typed over the selection";

    session.setLastExportPath(QString(), false);
    projects.clearProject();
    drainEvents();
}

TEST(ProjectEditorView, F2InTheCodeEditorWithoutALanguageServerSaysRenameIsNotAvailable)
{
    QTemporaryDir folder;
    // A plain text file, opened with no language server set up by the test, so rename has nothing
    // to ask.
    QFile notes(folder.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("alpha beta\n");
    notes.close();
    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = "p-rename";
    project.name = "Rename";
    runTask(projects.selectProject(project, false, false));
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(folder.path(), false);
    session.openFileInEditor("notes.txt");
    ShownEditor shown;
    // Installed before the key press, so the message has a place to appear and the test can read
    // it.
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&shown.window);
    auto* editor = shown.view->findChild<OrvaneScrivEditorWidget*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(processEventsWhile([&] { return editor->control() == nullptr; }, 5000));
    ScrivelController* controller = editor->controller();
    // The closing line break of the single line of text already makes a second, empty line.
    ASSERT_TRUE(processEventsWhile([&] { return controller->document().lineCount() < 2; }, 5000));
    const QString text = controller->document().text();
    editor->control()->setFocus(Qt::OtherFocusReason);
    drainEvents();
    ASSERT_TRUE(editor->control()->hasFocus());

    const ShortcutActivator chord = IdeKeymap::activatorFor(IdeKeyBindingId::renameSymbol);
    QTest::keyClick(QApplication::focusWidget(), chord.key, chord.qtModifiers());
    drainEvents();
    ASSERT_NE(messenger->current(), nullptr) << "F2 did nothing";
    EXPECT_EQ(messenger->current()->snackBar().content, OrvaneScrivEditorWidget::renameUnavailableText);
    // The refusal must come before any field opens, and the text must stay as it was.
    EXPECT_EQ(editor->renameField(), nullptr);
    EXPECT_EQ(controller->document().text(), text);

    messenger->clearSnackBars();
    session.setLastExportPath(QString(), false);
    projects.clearProject();
    drainEvents();
}

// The rows of the shortcut list the screen itself answers, pressed in the code
// editor as the list shows them, each checked by what the user would see: the
// file on disk, the definition's tab, the usages list, the formatted text.
TEST(ProjectEditorView, TheListedShortcutsOfTheScreenDoTheirActions)
{
    FakeClock clock; // the save's own pause never ends here: only the shortcut saves
    FakeClockScope clockScope(clock);
    QTemporaryDir folder;
    // A temporary folder can be reached through a symbolic link, and paths are compared as text
    // further down, so one resolved spelling is used throughout.
    const QString root = lspCanonicalFilePath(QFileInfo(folder.path()).absoluteFilePath());
    writeTreeFile(root + "/lib/main.dart", "int alpha = 1;\nint beta = alpha;\n");
    writeTreeFile(root + "/lib/other.dart", "int gamma = 2;\nint delta = 3;\nint epsilon = 4;\n");
    auto server = std::make_shared<FakeLspConfig>();
    auto tooling = std::make_shared<FakeEditorLanguageTooling>();
    // The fake server answers only for a launch whose program path ends in /dart; any other launch
    // gets no client.
    tooling->clientFor = [server](const LspServerLaunch& launch) -> std::shared_ptr<LspConfig> {
        return launch.executable.endsWith("/dart") ? server : nullptr;
    };
    appContainer().read(analyzerController).setAnalyzing(false);
    ControllerEditorLanguage& language = appContainer().read(editorLanguageController);
    // Set before the project is attached, so that the attach already finds the fake tooling.
    language.setTooling(tooling);
    runTask(language.attachProject(root, "flutter"));
    // Marked by hand, as the test scripts no analysis on the fake server.
    language.setInitialAnalysisPassCompleteForTesting(true);

    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = "p-shortcuts";
    project.name = "Shortcuts";
    project.ownerUid = "owner";
    runTask(projects.selectProject(project, false, false));
    // The editor is writable for a user who may edit the project.
    ControllerProjectEditorLock& lock = appContainer().read(projectEditorLockController);
    runTask(lock.startSession("owner", project, false));
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.setLastExportPath(root, false);
    session.openFileInEditor("lib/main.dart");
    // Held by pointer so that the screen can be destroyed before the controllers are reset at the
    // end.
    auto shownEditor = std::make_unique<ShownEditor>();
    ShownEditor& shown = *shownEditor;
    auto* editor = shown.view->findChild<OrvaneScrivEditorWidget*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(processEventsWhile([&] { return editor->control() == nullptr; }, 5000));
    ScrivelController* controller = editor->controller();
    ASSERT_TRUE(processEventsWhile([&] { return controller->document().lineCount() < 2; }, 5000));
    // The requests below go through this client, and it can arrive later than the text.
    ASSERT_TRUE(processEventsWhile([&] { return controller->language().lspConfig() == nullptr; }, 5000))
        << "the file's language server never attached";
    // Activates the window again as well, since a popup may have taken the focus. The result lets
    // each step stop early instead of sending its keys elsewhere.
    const auto focusEditor = [&] {
        QApplication::setActiveWindow(&shown.window);
        editor->control()->setFocus(Qt::OtherFocusReason);
        drainEvents();
        return editor->control()->hasFocus();
    };
    // Sends the chord to whichever widget has the focus, so the editor has to be focused before
    // the call.
    const auto press = [](IdeKeyBindingId id) {
        const ShortcutActivator chord = IdeKeymap::activatorFor(id);
        QTest::keyClick(QApplication::focusWidget(), chord.key, chord.qtModifiers());
        drainEvents();
    };
    // Gives an empty string while there is no popup or no title in it, so it can be polled until
    // the list opens.
    const auto popupTitle = [&] {
        OrvaneModalRoute* popup = OrvaneModalRoute::topOf(&shown.window);
        auto* label = popup ? popup->findChild<QLabel*>("symbolNavigationTitle") : nullptr;
        return label ? label->text() : QString();
    };

    // Save: what was typed reaches the disk.
    ASSERT_TRUE(focusEditor());
    controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
    // Typed together with the Return below, this puts a new first line above the code and moves
    // the old text down by one line and nine characters.
    QTest::keyClicks(QApplication::focusWidget(), "// saved");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    drainEvents();
    // The fake clock has not moved, so the delayed save cannot have run; a change on disk after
    // this point comes from the shortcut.
    EXPECT_EQ(readTreeFile(root + "/lib/main.dart"), "int alpha = 1;\nint beta = alpha;\n") << "saved before the shortcut";
    press(IdeKeyBindingId::save);
    EXPECT_TRUE(processEventsWhile([&] { return !readTreeFile(root + "/lib/main.dart").startsWith("// saved\n"); }, 5000))
        << "the shortcut did not save: " << readTreeFile(root + "/lib/main.dart").toStdString();

    // Find references: the usages list opens on the symbol at the caret.
    server->replies["textDocument/references"] =
        QVariantList{fakeLocation(root + "/lib/main.dart", 1, 4, 8), fakeLocation(root + "/lib/other.dart", 0, 4, 9)};
    ASSERT_TRUE(focusEditor());
    // The new first line takes nine characters with its break and "int " four more, so 13 is the
    // start of alpha.
    controller->setSelection(TextSelection::collapsed(ScalarOffset(13)));
    press(IdeKeyBindingId::findReferences);
    ASSERT_TRUE(processEventsWhile([&] { return popupTitle().isEmpty(); }, 5000)) << "Shift+F12 showed nothing";
    EXPECT_EQ(popupTitle(), "Find usages");
    // Left open, the popup would keep the editor from getting the focus for the next step.
    OrvaneModalRoute::topOf(&shown.window)->pop();
    drainEvents();

    // Format: the server's edits are applied to the open file.
    server->formattingReply = {fakeTextEdit(1, 3, 1, 4, "  ")};
    ASSERT_TRUE(focusEditor());
    press(IdeKeyBindingId::formatDocument);
    EXPECT_TRUE(processEventsWhile([&] { return controller->document().getLineText(1) != "int  alpha = 1;"; }, 5000))
        << "Alt+Shift+F left the text as it was: " << controller->document().text().toStdString();
    // One entry means one request, made with the file's full path.
    EXPECT_EQ(server->formattedPaths, QStringList{root + "/lib/main.dart"});

    // Go to definition: the definition's file opens at its line.
    server->replies["textDocument/definition"] = QVariantList{fakeLocation(root + "/lib/other.dart", 2, 4, 11)};
    ASSERT_TRUE(focusEditor());
    press(IdeKeyBindingId::goToDefinition);
    EXPECT_TRUE(processEventsWhile(
        [&] { return session.selectedFilePath() != std::optional<QString>("lib/other.dart"); }, 5000))
        << "F12 opened nothing";

    // The screen goes first, as a leave to the dashboard takes it away.
    shownEditor.reset();
    drainEvents();
    // Loops over a copy, because closing a file changes the session's own list.
    for (const QString& path : QStringList(session.openFilePaths()))
        session.closeFile(path);
    runTask(lock.stopSession());
    projects.clearProject();
    session.setLastExportPath(QString(), false);
    drainEvents();
    // Detaches while the fake tooling is still set and removes it afterwards, so the shared
    // controller keeps neither the project nor the fake.
    runTask(language.detach());
    language.setTooling(nullptr);
}
