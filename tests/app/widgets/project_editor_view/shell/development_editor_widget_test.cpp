/*
 * Drives the editor area of the project view through the application's session and checks which
 * viewer it shows, who has the keyboard focus, what is saved and what an export writes. A fixture
 * points the shared session at a temporary folder; a test then opens paths in the session, and the
 * area reacts by swapping viewer, tab strip, find bar and bottom panel. Controllers come from one
 * application container and outlive a test, so tests put back the state they change. Where the
 * area works asynchronously, events are drained or a condition is polled before the check.
 * Fixtures are declared before the widgets that use them, so the widgets are destroyed first.
 */
#include "widgets/project_editor_view/editor/development_editor_widget.h"

#include "controller/account_controller/controller_account.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/ide_settings_controller/controller_ide_settings.h"
#include "controller/project_controller/controller_project.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "controller/preview_performance_controller/controller_preview_performance.h"
#include "infra/clock/app_clock.h"
#include "infra/async_action_guard/async_action_guard.h"
#include "infra/pickers/native_chooser.h"
#include "model/project/project_model.h"
#include "orvane/platform/firebase/firebase_auth.h"
#include "services/project/project_export_helper.h"
#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"
#include "support/temp_tree.h"
#include "widgets/common/dialog/orvane_modal_route.h"
#include "widgets/common/ide/ide_panel_header_icon_button.h"
#include "widgets/common/interactive/orvane_ink_well.h"
#include "widgets/common/option_chip/orvane_option_chip.h"
#include "widgets/common/snack_bar/orvane_scaffold_messenger.h"
#include "widgets/common/snack_bar/orvane_snack_bar.h"
#include "widgets/common/text_input/orvane_text_field.h"
#include "widgets/project_editor_view/bottom_panel/ide_bottom_panel_widget.h"
#include "widgets/project_editor_view/bottom_panel/ide_log_output_view.h"
#include "widgets/project_editor_view/bottom_panel/preview_logs_panel.h"
#include "widgets/project_editor_view/editor/open_file_tab_strip.h"
#include "widgets/project_editor_view/find_in_file_scriv_bar_widget.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/popup/export_project_dialog.h"
#include "widgets/preview/ide_build_performance_view_widget.h"
#include "widgets/preview/media_preview_widget.h"
#include "widgets/project_editor_view/docs_preview/docs_preview_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_opener.h"
#include "widgets/project_editor_view/ai_assistant/markdown/ai_mermaid_diagram_widget.h"
#include "widgets/project_editor_view/ai_assistant/markdown/chat_mermaid_preview_widget.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services_of_assistant.h"
#include "support/fake_embedded_web_view.h"
#include "widgets/scrivel/scrivel_control.h"
#include "view/project_editor_view/development_editor_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

using Kind = DevelopmentEditorViewerKind;

// Opens files of a temporary project in the application's session and closes
// them again, so tests sharing the session start from no open files.
struct SessionProject {
    // Deleted with its contents when the fixture goes. Members are destroyed after the destructor
    // body has run, so the folder is still there while the files are being closed.
    QTemporaryDir root;
    // A reference into the application container: the fixture doesn't own the session, and a file
    // left open here would still be open in the next test.
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    ControllerProjectEditorLock& lock = appContainer().read(projectEditorLockController);

    // Writes the files first and then points the session at the folder, so that relative paths
    // such as lib/main.dart can be opened as soon as the fixture exists.
    SessionProject()
    {
        writeTreeFile(root.filePath("lib/main.dart"), "void main() {}\n");
        writeTreeFile(root.filePath("lib/util.dart"), "int one() => 1;\n");
        // Three path segments put this file in the docs preview. A path of two, such as
        // docs/readme.md, would get the code editor.
        writeTreeFile(root.filePath("docs/guide/intro.md"), "# Intro\n");
        session.setLastExportPath(root.path(), false);
        // Editors are writable only for a user who may edit the project.
        ProjectModel owned;
        // The owner's uid below is the same as the user given to startSession. That match is what
        // lets the tests expect writable editors.
        owned.uid = QStringLiteral("session-project");
        owned.ownerUid = QStringLiteral("owner");
        runTask(lock.startSession(QStringLiteral("owner"), owned, false));
    }
    // Ends the lock session, closes what the test left open, and lets the events this caused run
    // while the folder still exists.
    ~SessionProject()
    {
        runTask(lock.stopSession());
        // A copy: closing a file changes the session's list under the loop.
        const QStringList paths = session.openFilePaths();
        for (const QString& path : paths)
            session.closeFile(path);
        drainEvents();
    }
};

} // namespace

// Checks three rules that are static functions of their inputs, so no widget, session or project
// folder is needed.
TEST(DevelopmentEditorWidget, ViewerChoiceReadOnlyRuleAndBottomPanelRule)
{
    // One row of the viewer table. The three flags stand in the order in which ViewerInputs takes
    // them; as they are all bools, a swapped pair would compile without complaint.
    struct Case {
        std::optional<QString> path;
        bool loading = false;
        bool docsSource = false;
        bool review = false;
        Kind kind;
    };
    // The rows also fix which input wins. The performance path is given with loading set and still
    // yields its own viewer, while lib/main.dart with the same flag yields the loading one. With
    // loading off, the review flag alone moves lib/main.dart from the code editor to the change
    // review.
    const QList<Case> cases{
        {std::nullopt, false, false, false, Kind::selectFile},
        {"__orvane_preview_performance__", true, false, false, Kind::buildPerformance},
        {"lib/main.dart", true, false, false, Kind::loading},
        {"assets/brand.pdf", false, false, false, Kind::binaryAsset},
        {"assets/logo.png", false, false, false, Kind::media},
        {"__orvane_chat_mermaid__/diagram-1.mmd", false, false, false, Kind::chatDiagram},
        {"docs/guide/intro.md", false, false, false, Kind::docsPreview},
        {"docs/guide/intro.md", false, true, false, Kind::docsSource},
        {"lib/main.dart", false, false, true, Kind::changeReview},
        {"lib/main.dart", false, false, false, Kind::codeEditor},
        {"docs/readme.md", false, false, false, Kind::codeEditor}, // two segments: not a docs preview
    };
    for (const Case& c : cases) {
        const DevelopmentEditorWidget::ViewerInputs inputs{c.path, c.loading, c.docsSource, c.review};
        EXPECT_EQ(DevelopmentEditorWidget::chooseViewer(inputs), c.kind) << c.path.value_or("(none)").toStdString();
    }

    // The first row allows editing on all counts, and each later row changes one thing from it:
    // the right to edit, the file's existence, or the path to an external one. Any one of them is
    // enough to make the editor read-only.
    struct ReadOnlyCase {
        bool canEdit;
        bool exists;
        const char* path;
        bool readOnly;
    };
    for (const ReadOnlyCase& c : {ReadOnlyCase{true, true, "lib/a.dart", false}, ReadOnlyCase{false, true, "lib/a.dart", true},
                                  ReadOnlyCase{true, false, "lib/a.dart", true},
                                  ReadOnlyCase{true, true, "@external:/usr/lib/x.dart", true}})
        EXPECT_EQ(DevelopmentEditorWidget::codeEditorReadOnly(c.canEdit, c.exists, c.path), c.readOnly) << c.path;

    // With no file selected the panel still shows, as it does beside code. Binary and media files
    // have none.
    EXPECT_TRUE(DevelopmentEditorWidget::shouldShowBottomPanel(std::nullopt, false));
    EXPECT_TRUE(DevelopmentEditorWidget::shouldShowBottomPanel(QStringLiteral("lib/main.dart"), false));
    EXPECT_FALSE(DevelopmentEditorWidget::shouldShowBottomPanel(QStringLiteral("assets/font.ttf"), false));
    EXPECT_FALSE(DevelopmentEditorWidget::shouldShowBottomPanel(QStringLiteral("assets/logo.png"), false));
    // The same path gives both answers: the docs preview hides the panel, and the source mode of
    // that document brings it back.
    EXPECT_FALSE(DevelopmentEditorWidget::shouldShowBottomPanel(QStringLiteral("docs/guide/intro.md"), false));
    EXPECT_TRUE(DevelopmentEditorWidget::shouldShowBottomPanel(QStringLiteral("docs/guide/intro.md"), true));
}

// Walks one area through code, docs preview, docs source and back. The checks follow the session
// calls with no event processing between them, so the area has to switch its viewer within the
// call.
TEST(DevelopmentEditorWidget, KeepsOneEditorAcrossFilesAndSwitchesDocsSourceModePerPath)
{
    SessionProject project;
    DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
    area.resize(800, 600);
    area.show();
    EXPECT_EQ(area.viewerKind(), Kind::selectFile);
    ASSERT_NE(area.bottomPanel(), nullptr); // workspace panel with no file selected

    project.session.openFileInEditor("lib/main.dart");
    ASSERT_EQ(area.viewerKind(), Kind::codeEditor);
    // Kept so that the host can be compared after the next file opens. A new widget for each file
    // would fail that comparison even if it showed the right text.
    OrvaneScrivEditorWidget* editor = area.codeEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "void main() {}\n");
    EXPECT_FALSE(editor->isReadOnly());
    project.session.openFileInEditor("lib/util.dart");
    EXPECT_EQ(area.codeEditor(), editor); // the same host takes the new file
    EXPECT_EQ(editor->text(), "int one() => 1;\n");

    project.session.openFileInEditor("docs/guide/intro.md");
    EXPECT_EQ(area.viewerKind(), Kind::docsPreview);
    EXPECT_EQ(area.bottomPanel(), nullptr);
    // The mode is set for a path, not for the area. The source view uses the same kind of code
    // editor as other text files, so its text and writability can be checked the same way.
    area.setDocsSourceEditMode("docs/guide/intro.md", true);
    EXPECT_EQ(area.viewerKind(), Kind::docsSource);
    ASSERT_NE(area.codeEditor(), nullptr);
    EXPECT_EQ(area.codeEditor()->text(), "# Intro\n");
    EXPECT_FALSE(area.codeEditor()->isReadOnly());
    EXPECT_NE(area.bottomPanel(), nullptr);

    // The mode stays with its path while the user switches files.
    project.session.selectOpenFile("lib/main.dart");
    EXPECT_EQ(area.viewerKind(), Kind::codeEditor);
    project.session.selectOpenFile("docs/guide/intro.md");
    EXPECT_EQ(area.viewerKind(), Kind::docsSource);
    // Turning the mode off has to take effect on the document being shown, without selecting it
    // again.
    area.setDocsSourceEditMode("docs/guide/intro.md", false);
    EXPECT_EQ(area.viewerKind(), Kind::docsPreview);

    // A file that is not in the project folder opens read-only.
    project.session.openFileInEditor("lib/only_in_the_assistant.dart");
    // An unknown path still gets a code editor, with writing refused. This is the "does not exist"
    // row of the read-only table seen through the whole widget.
    ASSERT_NE(area.codeEditor(), nullptr);
    EXPECT_TRUE(area.codeEditor()->isReadOnly());
}

// Follows the panel height through the settings, where a drag is stored, starting from a known
// 200.
TEST(DevelopmentEditorWidget, BottomPanelTopEdgeResizesOnlyWhileExpanded)
{
    SessionProject project;
    auto& settings = appContainer().read(ideSettingsController);
    // The setting is shared and may hold another test's value, and the sums below need a fixed
    // start.
    settings.setBottomPanelHeight(200);
    QWidget window;
    window.resize(1024, 680);
    // The window is the Qt parent and deletes the area. Having no layout, the window doesn't size
    // it either, hence the explicit geometry with the full height of 680.
    auto* area = new DevelopmentEditorWidget(developmentEditorAreaAppNeighbours(editorAppControllers()), &window);
    area->setGeometry(0, 0, 700, 680);
    window.show();
    ASSERT_NE(area->bottomPanel(), nullptr);

    area->dragBottomPanelEdge(-80); // collapsed: no handle, nothing changes
    EXPECT_DOUBLE_EQ(settings.bottomPanelHeight(), 200);

    // Expanding comes before the drags that count: the same -80 that was ignored above now takes
    // 200 to 280.
    area->setBottomPanelExpanded(true);
    area->dragBottomPanelEdge(-80); // dragging up grows the panel
    EXPECT_DOUBLE_EQ(settings.bottomPanelHeight(), 280);
    // 280 + 1000 would be 1280, so the upper limit applies: 55 percent of the 680 pixels, which is
    // 374.
    area->dragBottomPanelEdge(-1000);
    EXPECT_DOUBLE_EQ(settings.bottomPanelHeight(), 0.55 * 680);
    // 374 - 1000 is below zero, so the height stops at the minimum.
    area->dragBottomPanelEdge(1000);
    EXPECT_DOUBLE_EQ(settings.bottomPanelHeight(), ControllerIdeSettings::minBottomPanelHeight);
    // The settings outlive this test, so the small height must not be left for the next one.
    settings.setBottomPanelHeight(ControllerIdeSettings::defaultBottomPanelHeight);
}

// Follows one find controller through opening, searching, stepping, editing, closing and
// reopening. The steps build on each other: caret, query and case flag carry over from one block
// to the next.
TEST(DevelopmentEditorWidget, FindBarTakesTheToolbarsPlaceAndIsDrivenByKeys)
{
    SessionProject project;
    // In these 23 characters "a.b" starts at 0 and 18, "A.B" at 8 and "axb" at 4. The counters and
    // caret positions below follow from these offsets.
    writeTreeFile(project.root.filePath("lib/find.dart"), "a.b axb A.B\nfinal a.b;\n");
    DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
    area.resize(900, 600);
    area.show();
    // Qt gives a widget the focus only in the active window, so the focus checks below would fail
    // without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    project.session.openFileInEditor("lib/find.dart");
    ASSERT_NE(area.codeEditor(), nullptr);
    ScrivelController* document = area.codeEditor()->controller();
    ControllerFindInFile& findInFile = appContainer().read(findInFileController);
    // Fetched after the file has been opened, because the find controller is bound to an editor
    // and the pointer can be null.
    FindController* find = findInFile.boundFindController();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(area.findBar(), nullptr) << "closed: the run toolbar shows";

    // The editor's own find shortcut opens the bar, after the frame.
    Scrivel* control = area.codeEditor()->control();
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F, Qt::ControlModifier);
    // The controller changes state within the key press, while the bar is looked for after the
    // events have run. Checking the bar here would be too early.
    EXPECT_TRUE(find->isActive());
    EXPECT_FALSE(find->isReplaceMode());
    drainEvents();
    FindInFileScrivBarWidget* bar = area.findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findController(), find);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), bar->queryField()->editor()) << "opening focuses the query";
    EXPECT_EQ(bar->counter()->text(), "No results");

    // The dot is literal ("axb" is no match) and case is ignored until "Aa".
    QTest::keyClicks(QApplication::focusWidget(), "a.b");
    EXPECT_EQ(find->query(), "a.b");
    // Matches at 0, 8 and 18. The caret is at the start of the file, so the first of them is the
    // current one.
    EXPECT_EQ(bar->counter()->text(), "1 of 3");
    // repaint() paints before it returns, unlike update(), so the rectangles read next belong to
    // the query just typed.
    control->repaint();
    EXPECT_EQ(CodeFieldRenderer::Testing(*control->renderer()).lastSearchRects().size(), 3) << "the editor paints every match";
    QTest::mouseClick(bar->caseChip()->well(), Qt::LeftButton);
    EXPECT_TRUE(find->caseSensitive());
    EXPECT_TRUE(bar->caseChip()->isActive());
    // With case respected the "A.B" at 8 drops out, which leaves 0 and 18.
    EXPECT_EQ(bar->counter()->text(), "1 of 2");
    // One click and what it should leave behind: the counter's text and the caret's offset, which
    // is the start of the current match.
    struct Step {
        OrvaneInkWell* button;
        const char* counter;
        qint64 caret;
    };
    // Two matches are enough to see both wraps: next goes 0 to 18 and then round to 0, and
    // previous goes from 0 back round to 18.
    for (const Step& step : {Step{bar->nextButton(), "2 of 2", 18}, Step{bar->nextButton(), "1 of 2", 0},
                             Step{bar->previousButton(), "2 of 2", 18}}) {
        QTest::mouseClick(step.button, Qt::LeftButton);
        EXPECT_EQ(bar->counter()->text(), step.counter);
        // The selection is empty and sits at the match's start, so stepping doesn't select the
        // match; typing in the editor afterwards wouldn't overwrite it.
        EXPECT_EQ(document->selection(), TextSelection::collapsed(ScalarOffset(step.caret)));
    }
    // Enter in the query goes to the next match, Shift+Enter to the previous;
    // the query stays as typed.
    struct KeyStep {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* counter;
        qint64 caret;
    };
    // The buttons left the caret at 18, so the first Return wraps to 0. Qt reports the keypad's
    // Enter as a different key with a modifier of its own, so a handler that accepts only Return,
    // or compares modifiers for equality, would miss the last two rows.
    for (const KeyStep& step : {KeyStep{Qt::Key_Return, Qt::NoModifier, "1 of 2", 0},
                                KeyStep{Qt::Key_Return, Qt::ShiftModifier, "2 of 2", 18},
                                KeyStep{Qt::Key_Enter, Qt::KeypadModifier, "1 of 2", 0},
                                KeyStep{Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier, "2 of 2", 18}}) {
        QTest::keyClick(bar->queryField()->editor(), step.key, step.modifiers);
        EXPECT_EQ(bar->counter()->text(), step.counter);
        EXPECT_EQ(document->selection(), TextSelection::collapsed(ScalarOffset(step.caret)));
    }
    EXPECT_EQ(find->query(), "a.b");

    // Editing the document re-counts without moving the caret.
    document->setSelection(TextSelection::collapsed(ScalarOffset(4)));
    // An empty range at the document's end makes this a plain insertion, at offset 23.
    document->replaceRange(ScalarOffset(document->document().length()), ScalarOffset(document->document().length()), "a.b", true);
    // Matches are now at 0, 18 and 23. Seen from the caret at 4 the next one is at 18, the second
    // of three.
    EXPECT_EQ(bar->counter()->text(), "2 of 3");
    EXPECT_EQ(document->selection(), TextSelection::collapsed(ScalarOffset(4)));

    // Escape in the query closes only the bar (the editor keeps its extra
    // cursor); the toolbar comes back.
    document->addMultiCursor(MultiCursor{.character = 0, .line = 1});
    // The extra cursor shows where the key went: had Escape reached the editor's own handling, the
    // cursor could have been dropped.
    QTest::keyClick(bar->queryField()->editor(), Qt::Key_Escape);
    EXPECT_FALSE(find->isActive());
    EXPECT_TRUE(document->hasMultiCursors());
    // The highlights go with the key press itself, before the events that remove the bar.
    EXPECT_TRUE(document->view().searchHighlights().isEmpty());
    drainEvents();
    EXPECT_EQ(area.findBar(), nullptr);

    // Reopened, the query and the case flag are still there and count at once.
    findInFile.reveal();
    // The bar is fetched again because the earlier one has been closed and its pointer must not be
    // used. After reveal() it is there at once, with no events run in between.
    bar = area.findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->queryField()->text(), "a.b");
    EXPECT_TRUE(bar->caseChip()->isActive());
    // The caret still stands at 4 and the text is unchanged, so the count is the same as before
    // closing.
    EXPECT_EQ(bar->counter()->text(), "2 of 3");
    EXPECT_EQ(document->selection(), TextSelection::collapsed(ScalarOffset(4)));
    drainEvents();
    ASSERT_EQ(QApplication::focusWidget(), bar->queryField()->editor());
    // Select all and Backspace empty the field as a user would. An empty query counts as no match,
    // not as a match everywhere, and leaves nothing highlighted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(find->query(), "");
    EXPECT_EQ(bar->counter()->text(), "No results");
    EXPECT_TRUE(document->view().searchHighlights().isEmpty());
    EXPECT_EQ(bar->closeButton()->toolTip(), "Close (Esc)");
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(find->isActive());
    drainEvents();
    EXPECT_EQ(area.findBar(), nullptr);

    // Control+H opens it for replacing; Escape in the editor closes it.
    control->setFocus();
    // The same find controller serves both shortcuts; the replace mode is what tells them apart.
    QTest::keyClick(control, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(find->isActive());
    EXPECT_TRUE(find->isReplaceMode());
    drainEvents();
    ASSERT_NE(area.findBar(), nullptr);
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Escape);
    EXPECT_FALSE(find->isActive());
    // Closing also drops the replace mode, so it isn't carried over into the next opening.
    EXPECT_FALSE(find->isReplaceMode());
    drainEvents();
    EXPECT_EQ(area.findBar(), nullptr);
}

// Clicks tabs while another widget has the focus, then types at whatever widget is focused, so
// lost focus shows up as text in the wrong place.
TEST(DevelopmentEditorWidget, ATabClickGivesTheEditorTheFocusSoTypingGoesIntoTheFile)
{
    SessionProject project;
    DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
    // Where the focus was before the click (the explorer, the assistant).
    QLineEdit elsewhere(&area);
    area.resize(800, 600);
    area.show();
    area.activateWindow();
    // hasFocus() is true only inside the active window, so the checks in the loop depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    project.session.openFileInEditor("lib/util.dart");
    // Opened last, so this is the file shown when the first case clicks the other tab.
    project.session.openFileInEditor("lib/main.dart");
    drainEvents();
    struct Case {
        const char* name;
        QString tab;
        QString expected;
    };
    // The order matters: a case starts from the tab the previous one left. The second clicks the
    // tab already shown, where no file changes and the focus has to move all the same.
    const Case cases[] = {
        {"the tab of another file", "lib/util.dart", "int one() => 1;\n"},
        {"the tab of the file shown", "lib/util.dart", "int one() => 1;\n"},
        {"back to the first file", "lib/main.dart", "void main() {}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Done before each click. Otherwise the editor would keep the focus from the previous
        // case, and the click would prove nothing.
        elsewhere.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(elsewhere.hasFocus());
        OpenFileTab* tab = area.tabStrip()->tabFor(c.tab);
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(12, OpenFileTab::height / 2));
        drainEvents();
        ASSERT_NE(area.codeEditor(), nullptr);
        // Stops here if the click didn't change the file, since typing would then edit the wrong
        // one.
        ASSERT_EQ(area.codeEditor()->relativePath(), c.tab);
        EXPECT_TRUE(area.codeEditor()->control()->hasFocus()) << "the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
        // The keys go where the focus is, as a user's do.
        area.codeEditor()->controller()->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        QTest::keyClicks(QApplication::focusWidget(), "x");
        // The caret was put at 0, so the letter lands in front: "xint one() => 1;" for
        // lib/util.dart.
        EXPECT_EQ(area.codeEditor()->text(), "x" + c.expected);
        EXPECT_TRUE(elsewhere.text().isEmpty());
        // Takes the letter back, so that a file visited twice starts with its expected text again.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        EXPECT_EQ(area.codeEditor()->text(), c.expected);
    }
    // Saved before the project's folder goes.
    area.codeEditor()->reportPendingEdit();
    // Both files were typed into, so both have to be clean. Removing the folder earlier would take
    // it away from a save still under way.
    EXPECT_TRUE(waitUntil([&] {
        return !project.session.isPathDirty("lib/main.dart") && !project.session.isPathDirty("lib/util.dart");
    }));
}

// Runs one typing sequence against three ways of leaving the tab, each with its own project and
// area, and accepts the edit either in the session or on disk.
TEST(DevelopmentEditorWidget, TypingIsKeptWhenTheTabChangesOrTheEditorGoesBeforeItIsReported)
{
    // The editor hands typing over a moment late; no way of leaving the tab
    // in that moment may lose it.
    FakeClock clock;
    // The test doesn't advance this clock, so the delayed hand-over doesn't fall due by itself
    // between typing and leaving. Clock and scope stand outside the loop and outlive each case's
    // project.
    FakeClockScope clockScope{clock};
    struct Case {
        const char* how;
        // Gets the area as a plain pointer because one of the cases deletes it.
        std::function<void(SessionProject&, DevelopmentEditorWidget*)> leave;
    };
    const Case cases[] = {
        {"another tab selected by code",
         [](SessionProject& project, DevelopmentEditorWidget*) { project.session.openFileInEditor("lib/util.dart"); }},
        {"a file shown in another viewer",
         [](SessionProject& project, DevelopmentEditorWidget*) {
             project.session.openFileInEditor("docs/guide/intro.md");
         }},
        {"the editor area closed", [](SessionProject&, DevelopmentEditorWidget* area) { delete area; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SessionProject project;
        // The area has no parent, so the test deletes it. QPointer turns null when the widget
        // dies, which tells the end of the loop whether that has already happened.
        QPointer<DevelopmentEditorWidget> area = new DevelopmentEditorWidget(developmentEditorAreaAppNeighbours(editorAppControllers()));
        area->resize(800, 600);
        area->show();
        project.session.openFileInEditor("lib/main.dart");
        ASSERT_NE(area->codeEditor(), nullptr);
        ScrivelController* controller = area->codeEditor()->controller();
        // The three parts go in at the start of the file one after another and together make a
        // first line of their own, "// kept".
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        // The first edits go over at once (the second after the pane showed
        // the file unsaved); the last waits to be asked for.
        for (const char* part : {"// ", "kept", "\n"})
            controller->insertAtCurrentCursor(QString::fromUtf8(part));
        // A precondition: with nothing pending, leaving the tab couldn't lose anything and the
        // case would pass for the wrong reason.
        ASSERT_TRUE(area->codeEditor()->hasPendingEdit());
        c.leave(project, area.data());
        drainEvents();
        // Leaving a tab saves it; an editor that goes leaves the edit unsaved.
        // A save writes on a worker, so the file may take a moment longer.
        const QString expected = QStringLiteral("// kept\nvoid main() {}\n");
        // The edit counts as kept in memory only if the session has the full text and also marks
        // the path unsaved; text without the mark might never be written.
        const auto unsaved = [&] {
            return project.session.editedContentForPath("lib/main.dart") == expected
                   && project.session.isPathDirty("lib/main.dart");
        };
        // Reads the file afresh on each poll. A file that can't be opened, or is only partly
        // written, counts as not saved yet.
        const auto saved = [&] {
            QFile file(project.root.filePath("lib/main.dart"));
            return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()) == expected;
        };
        // Either place will do, because the way of leaving and the worker's progress decide where
        // the text is at a given moment. Text found in neither place until the wait ends is a
        // loss.
        EXPECT_TRUE(waitUntil([&] { return unsaved() || saved(); }));
        // Null in the case that closed the area, and deleting null does nothing. In the others the
        // area has to go before the project it shows.
        delete area.data();
    }
}

namespace {

// Answers every folder request with one folder, noting which chooser guard
// the request holds.
class OneFolderChooser final : public NativeChooser {
public:
    explicit OneFolderChooser(QString folder) : m_folder(std::move(folder)) {}
    // Takes the request by value, so it lives in the coroutine's frame. There is nothing to wait
    // for: the request is recorded and answered in one go, whatever kind it asks for.
    QCoro::Task<std::optional<QStringList>> choose(NativeChooserRequest request) override
    {
        kinds << request.kind;
        prompts << request.prompt;
        // Read while the request is being served, since afterwards the guard may be free again and
        // the test could no longer tell.
        underFileGuard << GlobalActionGuards::filePicker().isBusy();
        co_return QStringList{m_folder};
    }
    // The three lists grow together, so entries at one index belong to one request.
    QList<NativeChooserRequest::Kind> kinds;
    QStringList prompts;
    QList<bool> underFileGuard;

private:
    QString m_folder;
};

// Finds the button by its tooltip anywhere below the area and returns null if there is none. It is
// searched for anew on each call, so no pointer is kept while the area changes.
IdePanelHeaderIconButton* exportButtonOf(QWidget* area)
{
    for (IdePanelHeaderIconButton* button : area->findChildren<IdePanelHeaderIconButton*>())
        if (button->toolTip() == QStringLiteral("Export project"))
            return button;
    return nullptr;
}

// A missing or unreadable file gives an empty array, just like an empty one. The expected contents
// are not empty, so either still fails the comparison.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Exports one project three times: confirmed, cancelled, and refused because of the user's role.
// User, project, chooser and assistant are set up in shared objects and cleared at the end.
TEST(DevelopmentEditorWidget, ExportAsksWhereAndWritesWhatTheUserMayTakeAway)
{
    QTemporaryDir source;
    QTemporaryDir destination;
    // The length is given because the data holds a zero byte; measured as a C string it would end
    // there. The zero and the 0xff also make it unfit for text handling, so a copy that goes
    // through a string would change it.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\xff", 10);
    writeTreeFile(source.filePath("package.json"), "{\"name\": \"harbor\"}\n");
    writeTreeFile(source.filePath("app/page.tsx"), "export default function Page() { return null; }\n");
    writeTreeFile(source.filePath("public/logo.png"), png);
    // None of these leaves: a secret, a confidential skill pack, generated folders.
    writeTreeFile(source.filePath(".env"), "API_KEY=secret\n");
    writeTreeFile(source.filePath(".cursor/skills/orvane/SKILL.md"), "# confidential\n");
    writeTreeFile(source.filePath("node_modules/left-pad/index.js"), "module.exports = 1;\n");
    writeTreeFile(source.filePath(".next/cache/page.js"), "generated\n");
    ControllerProject& projects = appContainer().read(projectController);
    ProjectModel project;
    project.uid = QStringLiteral("p-export");
    project.name = QStringLiteral("Harbor Shop");
    project.typeId = QStringLiteral("web_basic");
    project.localDiskPath = source.path();
    // The signed-in user owns the project, as a new account does: the role member.
    orvane::platform::firebase::AuthUser identity;
    identity.uid = QStringLiteral("u-owner");
    const UserModel owner = UserModel::signUp(identity, AppClock::instance().nowUtc(), std::nullopt);
    // The refusal at the end depends on changing this role, so the starting role is made certain
    // first.
    ASSERT_EQ(owner.userRole, UserRole::member);
    project.ownerUid = owner.uid();
    project.memberUids = {owner.uid()};
    project.memberRoles = {{owner.uid(), QStringLiteral("owner")}};
    ASSERT_TRUE(project.isOwner(owner.uid()));
    ControllerAccount& account = appContainer().read(controllerAccount);
    // Puts the user straight into the account, with no sign-in. The account keeps it until it is
    // replaced, hence the reset at the end.
    ControllerAccount::Testing::holdUserModel(account, owner);
    runTask(projects.selectProject(project, false, false));
    // A page the assistant's turn wrote that the folder does not hold yet
    // (its files start empty, as after the switch to this project).
    ControllerAiAssistant& assistant = appContainer().read(aiAssistantController);
    assistant.resetSessionState();
    // Exists only in the assistant's state, not in the source folder. An export that merely copied
    // the folder would come out one file short.
    runTask(assistant.registerNewFileLocal(QStringLiteral("app/about/page.tsx"),
                                           QStringLiteral("export default function About() { return null; }\n")));
    // Shared with NativeChooser, so the test can read the recorded requests after the dialog has
    // used it.
    auto chooser = std::make_shared<OneFolderChooser>(destination.path());
    NativeChooser::install(chooser);

    QMainWindow window;
    window.resize(1280, 800);
    OrvaneScaffoldMessenger* messenger = OrvaneScaffoldMessenger::install(&window);
    auto* area = new DevelopmentEditorWidget(developmentEditorAreaAppNeighbours(editorAppControllers()));
    // Hands ownership to the window, which is why the area was created without a parent.
    window.setCentralWidget(area);
    window.show();
    drainEvents();
    ASSERT_NE(exportButtonOf(area), nullptr);
    // The header's button, then the dialog it opens.
    const auto openDialog = [&]() -> ExportProjectDialog* {
        QTest::mouseClick(exportButtonOf(area), Qt::LeftButton);
        ExportProjectDialog* shown = nullptr;
        // Runs events for as long as the lambda returns true, that is, until the top route holds
        // the dialog. If it doesn't appear in time, the result stays null and the caller's
        // assertion reports it.
        processEventsWhile([&] {
            OrvaneModalRoute* route = OrvaneModalRoute::topOf(&window);
            return !(shown = route ? route->findChild<ExportProjectDialog*>() : nullptr);
        });
        return shown;
    };
    ExportProjectDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The export folder in Documents comes first; Documents itself is its parent.
    const QString exportRoot = runTask(ProjectExportHelper::documentsExportRoot());
    EXPECT_EQ(dialog->destination(), ExportProjectDialog::Destination::exportRoot);
    EXPECT_EQ(dialog->targetPath(), ProjectExportHelper::projectPathInParent(exportRoot, project.name));
    QTest::mouseClick(dialog->chip(ExportProjectDialog::Destination::documents)->inkWell(), Qt::LeftButton);
    // absolutePath() drops the last component, so it gives the folder that contains the export
    // root.
    EXPECT_EQ(dialog->parentFolder(), QFileInfo(exportRoot).absolutePath());
    // A chosen folder.
    QTest::mouseClick(dialog->chip(ExportProjectDialog::Destination::chosenFolder)->inkWell(), Qt::LeftButton);
    // The chooser answers through a coroutine, so the destination changes some time after the
    // click.
    ASSERT_TRUE(processEventsWhile([&] { return dialog->destination() != ExportProjectDialog::Destination::chosenFolder; }));
    // A single entry also shows that the documents chip, clicked before, asked for no folder.
    EXPECT_EQ(chooser->kinds, QList<NativeChooserRequest::Kind>{NativeChooserRequest::Kind::folder});
    EXPECT_EQ(chooser->prompts, QStringList{"Choose where to export the project"});
    EXPECT_EQ(chooser->underFileGuard, QList<bool>{true}) << "the export chooser shares the file choosers' guard";
    // Built with the same helper as the dialog's path, so the test doesn't repeat how a project
    // name becomes a folder name.
    const QString target = ProjectExportHelper::projectPathInParent(destination.path(), project.name);
    EXPECT_EQ(dialog->targetLabel()->text(), target);
    dialog->exportButton()->click();

    // Waits for both signs: just after the click the export may not have started, so "not
    // exporting" alone could end the wait too early. The limit is a full minute because real files
    // are written.
    ASSERT_TRUE(processEventsWhile([&] { return area->isExporting() || !messenger->current(); }, 60000));
    // Four files: package.json, app/page.tsx and public/logo.png from the folder, and
    // app/about/page.tsx from the assistant.
    EXPECT_EQ(messenger->current()->snackBar().content,
              QStringLiteral("Web project ready (4 files) in ") + QDir::toNativeSeparators(target));
    EXPECT_EQ(bytesOf(target + "/app/page.tsx"), "export default function Page() { return null; }\n");
    EXPECT_EQ(bytesOf(target + "/app/about/page.tsx"), "export default function About() { return null; }\n")
        << "the assistant's files go along";
    EXPECT_EQ(bytesOf(target + "/public/logo.png"), png) << "a binary keeps its bytes";
    // Checking the top entries is enough, because nothing below them can exist without them.
    for (const char* kept : {".env", ".cursor", "node_modules", ".next"})
        EXPECT_FALSE(QFileInfo::exists(target + "/" + kept)) << kept;
    // Removes the success message, so that the cancelled export can be checked for leaving none.
    messenger->clearSnackBars();

    // Cancel exports nothing.
    ASSERT_TRUE(QDir(target).removeRecursively());
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->cancelButton()->click();
    ASSERT_TRUE(processEventsWhile([&] { return OrvaneModalRoute::topOf(&window) != nullptr; }));
    drainEvents();
    EXPECT_FALSE(area->isExporting());
    EXPECT_EQ(messenger->current(), nullptr);
    // Looks in the destination the first dialog started with; the folder chosen then was emptied
    // of the project just above.
    EXPECT_FALSE(QFileInfo::exists(ProjectExportHelper::projectPathInParent(exportRoot, project.name)));

    // A role that may not export is told so, and no dialog opens.
    UserModel accountant = owner;
    // A copy of the owner in which just the role differs. The uid still owns the project, so the
    // refusal can come only from the role.
    accountant.userRole = UserRole::accountant;
    ControllerAccount::Testing::holdUserModel(account, accountant);
    QTest::mouseClick(exportButtonOf(area), Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(OrvaneModalRoute::topOf(&window), nullptr);
    ASSERT_NE(messenger->current(), nullptr);
    EXPECT_EQ(messenger->current()->snackBar().content, DevelopmentEditorWidget::exportNotAllowedText);

    // From here on, what the test placed in shared objects is taken back, as the next test would
    // otherwise start with this user, chooser and project.
    ControllerAccount::Testing::holdUserModel(account, std::nullopt);
    NativeChooser::install(nullptr);
    assistant.resetSessionState();
    projects.clearProject();
    appContainer().read(ideSessionController).setLastExportPath(QString(), false);
    drainEvents();
}

// Opens a plan, an image and a preview run one after another in a single area, and looks up the
// widget that took the editor's place.
TEST(DevelopmentEditorWidget, ShowsTheDocsMediaAndBuildPerformancePreviewsInPlaceOfTheEditor)
{
    SessionProject project;
    // The docs/guide folder is already there, since the fixture wrote intro.md into it.
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/docs_preview/plan.md"), project.root.filePath("docs/guide/plan.md"));
    // QFile::copy doesn't create folders, so the next copy would fail without this one.
    QDir().mkpath(project.root.filePath("assets"));
    QFile::copy(QStringLiteral(ORVANE_TEST_FIXTURES "/media_preview/logo.png"), project.root.filePath("assets/logo.png"));
    DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
    area.resize(1000, 700);
    area.show();

    // A plan: prose, then the report card, then the diagram; Edit source opens the text.
    project.session.openFileInEditor("docs/guide/plan.md");
    ASSERT_EQ(area.viewerKind(), Kind::docsPreview);
    auto* docs = area.findChild<DocsPreviewWidget*>();
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->headerLabel(), QStringLiteral("Plan / diagram doc"));
    EXPECT_EQ(docs->blocks(), (QStringList{"prose", "report", "diagram"}));
    // Found by its object name, as the link is a plain QLabel without a type of its own.
    auto* editSource = docs->findChild<QLabel*>(QStringLiteral("docsEditSource"));
    ASSERT_NE(editSource, nullptr);
    QTest::mouseClick(editSource, Qt::LeftButton);
    drainEvents();
    EXPECT_EQ(area.viewerKind(), Kind::docsSource);
    area.setDocsSourceEditMode("docs/guide/plan.md", false);

    project.session.openFileInEditor("assets/logo.png");
    ASSERT_EQ(area.viewerKind(), Kind::media);
    auto* media = area.findChild<MediaPreviewWidget*>();
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->shownPart(), QStringLiteral("image"));

    // A preview run opens the performance tab with the session in it.
    auto& performance = appContainer().read(previewPerformanceController);
    // No file is opened here: starting the run is what brings the performance tab to the front.
    performance.beginSession(PreviewTargetPlatform::chrome, project.root.path());
    drainEvents();
    ASSERT_EQ(area.viewerKind(), Kind::buildPerformance);
    auto* view = area.findChild<IdeBuildPerformanceViewWidget*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->titleText(), QStringLiteral("Preview running"));
    EXPECT_EQ(view->phaseText(), QStringLiteral("Preparing"));
    performance.endSession(QStringLiteral("Build failed"));
    // The view that is already open takes over the failure at once; it isn't replaced by another.
    EXPECT_TRUE(view->showsError());
    // The performance controller is shared, so the failed run must not still be there for the next
    // test.
    performance.reset();
    drainEvents();
}

// Checks first how the log text is put together, then the panel that shows it during a run, down
// to the painted pixels.
TEST(DevelopmentEditorWidget, TheBuildLogShowsThePreviewBuildsLinesStyledAndWaitsForThemFirst)
{
    // The second list wins as soon as it has a line, and the first is dropped, not put in front.
    // With both empty a placeholder stands in.
    EXPECT_EQ(DevelopmentEditorWidget::previewBuildLog({}, {}), "Waiting for preview output…");
    EXPECT_EQ(DevelopmentEditorWidget::previewBuildLog({"Starting preview…", "Project: /p"}, {}),
              "Starting preview…\nProject: /p");
    EXPECT_EQ(DevelopmentEditorWidget::previewBuildLog({"Starting preview…"}, {"Compiling", "Serving"}),
              "Compiling\nServing");

    SessionProject project;
    QWidget window;
    window.resize(1000, 700);
    auto* area = new DevelopmentEditorWidget(developmentEditorAreaAppNeighbours(editorAppControllers()), &window);
    area->setGeometry(0, 0, 1000, 700);
    window.show();
    // The preview starts before the workspace panel's first frame: that
    // panel's late report must not collapse the build log.
    auto& performance = appContainer().read(previewPerformanceController);
    // Begun before any events have run since the window was shown, which produces the order
    // described above.
    performance.beginSession(PreviewTargetPlatform::chrome, project.root.path());
    drainEvents();
    IdeBottomPanelWidget* panel = area->bottomPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->activeTab(), IdeBottomPanelTab::logs);
    EXPECT_TRUE(panel->isExpanded());
    EXPECT_TRUE(area->bottomPanelExpanded());
    IdeLogOutputView* log = panel->logsPanel()->view();
    EXPECT_EQ(log->toPlainText(), "Waiting for preview output…");

    // The escape character that starts a terminal colour code. Below, 1;31 switches to bold red
    // and 0 back to normal.
    const QString esc(QChar(0x1B));
    performance.appendLog("Compiling lib/main.dart for the Web...");
    performance.appendLog(esc + "[1;31mError:" + esc + "[0m lib/main.dart:3:5: Expected ';' after this.");
    // Appended lines reach the view later, so the text is polled until the placeholder has given
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->toPlainText().startsWith("Compiling"); }));
    // The colour codes are gone from the text; what they meant is checked in the image instead.
    EXPECT_EQ(log->toPlainText(),
              "Compiling lib/main.dart for the Web...\nError: lib/main.dart:3:5: Expected ';' after this.");
    drainEvents();

    // The error line carries the red bar in the gutter, the other line none.
    const QImage image = log->grab().toImage();
    // cursorRect() counts from the viewport, while the image shows the whole widget, so the
    // viewport's offset is added to y. The x lies one pixel inside the bar.
    const auto barAt = [&](int blockNumber) {
        const QRect caret = log->cursorRect(QTextCursor(log->document()->findBlockByNumber(blockNumber)));
        return image.pixelColor(IdeLogOutputView::gutterBarMargin + 1, log->viewport()->y() + caret.center().y());
    };
    // Taken left of the bar, near the top, as the plain gutter colour. The first line's bar
    // position must match it exactly, which means no bar there.
    const QColor ground = image.pixelColor(1, log->viewport()->y() + 2);
    EXPECT_EQ(barAt(0).rgb(), ground.rgb());
    const QColor error = barAt(1);
    // Compares the channels and not an exact colour, so the shade may vary: red 200 with green 60
    // passes, as 200 > 120. The next check rules out near-black, where red 3 and green 1 would
    // pass this one too.
    EXPECT_GT(error.red(), 2 * error.green()) << error.name().toStdString();
    EXPECT_GT(error.red(), 150);

    performance.reset();
    drainEvents();
}

// Opens three diagrams from short-lived chat widgets and expects two tabs, because the third has
// the source of the first.
TEST(DevelopmentEditorWidget, AChatDiagramOpensInAPreviewTabOfItsOwnReusedForTheSameSource)
{
    // The clock outlives the session: closing its tabs at the end sets a timer.
    FakeClock clock;
    FakeClockScope clockScope(clock);
    SessionProject project;
    FakeEmbeddedWebViews views;
    DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
    area.resize(1000, 700);
    area.show();

    // The chat widgets get this as a plain pointer, so it has to outlive them; it in turn works on
    // the fixture's session.
    const std::unique_ptr<AiMermaidDiagramOpener> opener = sessionDiagramOpener(project.session);
    // Taps a diagram and returns the label of the preview that results, or an empty string unless
    // exactly one is present. The chat widget is gone when the lambda returns, so the tab has to
    // manage without it.
    const auto openFromChat = [&](const QString& source) {
        AiMermaidDiagramWidget inChat({source, 520, true, false, false}, opener.get());
        inChat.tap();
        drainEvents();
        // Widgets given to deleteLater() may survive a plain round of events. A replaced preview
        // would then still be found below, making two and so an empty label.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<ChatMermaidPreviewWidget*> previews = area.findChildren<ChatMermaidPreviewWidget*>();
        return previews.size() == 1 ? previews[0]->headerLabel() : QString();
    };
    const QString first = openFromChat("graph TD\n  A --> B");
    EXPECT_EQ(area.viewerKind(), Kind::chatDiagram);
    const QString second = openFromChat("graph LR\n  C --> D");
    EXPECT_NE(first, second);
    // The source differs from the first in leading spaces and a final newline, so the comparison
    // must ignore whitespace around the text.
    EXPECT_EQ(openFromChat("  graph TD\n  A --> B\n"), first) << "the same source focuses its tab";
    EXPECT_EQ(project.session.openFilePaths().size(), 2);

    auto* preview = area.findChild<ChatMermaidPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->diagram(), nullptr);
    // In its tab the diagram fills the space, and a tap on it doesn't open another tab, unlike the
    // one in the chat.
    EXPECT_TRUE(preview->diagram()->inputs().naturalSize);
    EXPECT_TRUE(preview->diagram()->inputs().fillParent);
    EXPECT_FALSE(preview->diagram()->inputs().openInEditorOnTap);

    // Two diagrams have been opened and none has this number, so the session has no source for the
    // path. The preview has to say so and not fail.
    ChatMermaidPreviewWidget orphan("__orvane_chat_mermaid__/diagram-99.mmd", Qt::black, project.session);
    EXPECT_TRUE(orphan.showsUnavailable());
}
