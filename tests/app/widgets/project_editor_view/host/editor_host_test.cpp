#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/find_in_file_controller/controller_find_in_file.h"
#include "controller/ide_session_controller/controller_ide_session.h"
#include "controller/project_editor_lock_controller/controller_project_editor_lock.h"
#include "model/project/project_model.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/undo_redo.h"
#include "support/coro_test.h"
#include "support/fake_clock.h"
#include "support/process_wait.h"
#include "support/temp_tree.h"
#include "infra/file_system/safe_join.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "services/ide/ide_editor_viewport_helper.h"
#include "widgets/project_editor_view/editor/development_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"
#include "view/project_editor_view/development_editor_app_neighbours.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QFile>
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A host over a temporary folder that records what it reports.
struct HostFixture {
    QTemporaryDir root;
    OrvaneScrivEditorWidget host{editorAppControllers()};
    QStringList reported; // "path=text"

    HostFixture()
    {
        IdeEditorUndoStackHelper::discardAll(); // histories are process-wide
        writeTreeFile(root.filePath("a.dart"), "int a = 1;\n");
        writeTreeFile(root.filePath("b.dart"), "int b = 2;\n");
        writeTreeFile(root.filePath("c.dart"), "int c = 3;\n");
        host.setAbsolutePathResolver([this](const QString& path) { return safeJoin(root.path(), path); });
        host.resize(600, 400);
        host.show();
    }
    void show(const QString& path, const QString& text, bool readOnly = false)
    {
        host.update(path, text, CodeEditorThemeId::orvane,
                    [this](const TextSnapshot& t, const QString& p) { reported.append(p + "=" + t.toString()); }, readOnly);
    }
    void type(const QString& text) { QTest::keyClicks(host.control(), text); }
};

} // namespace

TEST(OrvaneScrivEditorWidget, BindsAreSerialAndATabSwitchSwapsTextAndHistoryAtOnce)
{
    HostFixture f;
    f.show("a.dart", "int a = 1;\n");
    ASSERT_TRUE(f.host.isBinding());
    // Three switches while the first bind still runs.
    f.show("b.dart", "int b = 2;\n");
    f.show("c.dart", "int c = 3;\n");
    // The newest file's text and history are in the control at once, so
    // typing now is typing into c.dart, reported as c.dart.
    EXPECT_EQ(f.host.text(), "int c = 3;\n");
    f.host.controller()->setSelection(TextSelection::collapsed(ScalarOffset(0)));
    f.type("x");
    f.host.reportPendingEdit(); // as the delay or the next outside input would
    EXPECT_EQ(f.reported, (QStringList{"c.dart=xint c = 3;\n"}));
    drainEvents();
    EXPECT_EQ(f.host.bindsStarted(), 2); // exactly one more bind
    EXPECT_FALSE(f.host.isBinding());

    // Each file keeps its own history across switches; text from the session
    // is never reported back.
    f.reported.clear();
    f.show("a.dart", "int a = 1;\n");
    drainEvents();
    EXPECT_TRUE(f.reported.isEmpty());
    EXPECT_FALSE(f.host.undoController()->canUndo());
    f.show("c.dart", "xint c = 3;\n");
    drainEvents();
    ASSERT_TRUE(f.host.undoController()->canUndo());
    f.host.undoController()->undo();
    EXPECT_EQ(f.host.text(), "int c = 3;\n");
    f.host.reportPendingEdit();
    EXPECT_EQ(f.reported, (QStringList{"c.dart=int c = 3;\n"}));
}

TEST(OrvaneScrivEditorWidget, SessionTextComesInWithoutEchoKeepsAFittingSelectionAndIsOneUndoStep)
{
    HostFixture f;
    f.show("a.dart", "int a = 1;\n");
    drainEvents();
    ScrivelController* controller = f.host.controller();
    controller->setSelection(TextSelection{ScalarOffset(4), ScalarOffset(5)});
    f.reported.clear();

    // Same text: nothing moves.
    f.show("a.dart", "int a = 1;\n");
    EXPECT_EQ(controller->selection().start().value(), 4);
    // An outside replacement (agent edit, disk reload).
    f.show("a.dart", "int alpha = 10;\n");
    EXPECT_EQ(f.host.text(), "int alpha = 10;\n");
    EXPECT_EQ(controller->selection().start().value(), 4);
    EXPECT_EQ(controller->selection().end().value(), 5);
    EXPECT_TRUE(f.reported.isEmpty());
    // Undo brings back the whole old text, not offsets replayed into the new one.
    ASSERT_TRUE(f.host.undoController()->undo());
    EXPECT_EQ(f.host.text(), "int a = 1;\n");

    // A selection past the end of a shorter text is not kept.
    controller->setSelection(TextSelection{ScalarOffset(8), ScalarOffset(10)});
    f.show("a.dart", "x");
    EXPECT_LE(controller->selection().end().value(), 1);
}

TEST(OrvaneScrivEditorWidget, ASessionRenderOfAnOlderHandedOverTextKeepsTheTypingDoneSince)
{
    HostFixture f;
    f.show("a.dart", "int a = 1;\n");
    drainEvents();
    ScrivelController* controller = f.host.controller();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(10)));
    f.reported.clear();
    f.type("x"); // a burst's first edit goes to the session at once
    ASSERT_EQ(f.reported, QStringList{"a.dart=int a = 1;x\n"});
    f.type("yz");

    // The session renders with the first text before it has taken the rest.
    f.show("a.dart", "int a = 1;x\n");
    EXPECT_EQ(f.host.text(), "int a = 1;xyz\n");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(13)));
    EXPECT_EQ(f.reported.last(), "a.dart=int a = 1;xyz\n");
    f.show("a.dart", "int a = 1;xyz\n");
    EXPECT_EQ(f.host.text(), "int a = 1;xyz\n");

    // Once the session has caught up, a text it brings is an outside change
    // again, also one equal to an earlier hand-over.
    f.show("a.dart", "int a = 1;x\n");
    EXPECT_EQ(f.host.text(), "int a = 1;x\n");
}

TEST(OrvaneScrivEditorWidget, TypingWhileTheBindRunsKeepsItsCaretOverTheSavedPlace)
{
    HostFixture f;
    IdeEditorViewportHelper::store("a.dart", IdeEditorViewport{0, 0, 0, 0});
    f.show("a.dart", "int a = 1;\n");
    ASSERT_TRUE(f.host.isBinding());
    f.host.controller()->setSelection(TextSelection::collapsed(ScalarOffset(10)));
    f.type("x");
    drainEvents();
    ASSERT_FALSE(f.host.isBinding());
    EXPECT_EQ(f.host.text(), "int a = 1;x\n");
    EXPECT_EQ(f.host.controller()->selection(), TextSelection::collapsed(ScalarOffset(11))) << "the saved caret came back";
}

TEST(OrvaneScrivEditorWidget, BindingTheBoundFileAgainKeepsTheTypingAndTheCaret)
{
    // A second bind of the file being typed into (the one asked for while a
    // bind ran, as when the language server becomes ready) attaches again
    // and leaves the text alone, also after the session rendered with an
    // older handed-over text.
    HostFixture f;
    f.show("a.dart", "int a = 1;\n");
    ASSERT_TRUE(f.host.isBinding());
    f.show("b.dart", "int b = 2;\n"); // bound at once, bound again when the first bind ends
    ScrivelController* controller = f.host.controller();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(10)));
    f.reported.clear();
    f.type("x");
    ASSERT_EQ(f.reported, QStringList{"b.dart=int b = 2;x\n"});
    f.type("yz");
    f.show("b.dart", "int b = 2;x\n");
    ASSERT_EQ(f.host.text(), "int b = 2;xyz\n");

    drainEvents();
    ASSERT_EQ(f.host.bindsStarted(), 2);
    EXPECT_FALSE(f.host.isBinding());
    EXPECT_EQ(f.host.text(), "int b = 2;xyz\n");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(13)));
    f.host.reportPendingEdit();
    EXPECT_EQ(f.reported.last(), "b.dart=int b = 2;xyz\n");
    ASSERT_TRUE(f.host.undoController()->undo());
    EXPECT_EQ(f.host.text(), "int b = 2;\n");
}

TEST(OrvaneScrivEditorWidget, ABurstsFirstEditIsReportedAtOnceAndTheRestWhenAskedOrBeforeOutsideInput)
{
    HostFixture f;
    QStringList typed;
    f.host.setTypingHandler([&](const QString& path) { typed.append(path); });
    f.show("a.dart", "int a = 1;\n");
    drainEvents();
    // Typing goes to the focused editor, as the platform's shortcut check does.
    f.host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
    f.host.control()->setFocus();
    ScrivelController* controller = f.host.controller();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
    // The first key hands its text over; the next ones only tell the typing
    // handler, once per edit, until the text is asked for.
    f.type("abc");
    EXPECT_EQ(f.reported, (QStringList{"a.dart=aint a = 1;\n"}));
    EXPECT_EQ(typed, (QStringList{"a.dart", "a.dart"}));
    // Caret moves and selections are no edits.
    controller->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(3)});
    QTest::keyClick(f.host.control(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(typed.size(), 2);
    f.host.reportPendingEdit();
    EXPECT_EQ(f.reported.last(), "a.dart=abcint a = 1;\n");
    EXPECT_FALSE(f.host.hasPendingEdit());
    // Asked for, the burst ends: the next key goes over at once again.
    f.type("d");
    EXPECT_EQ(f.reported.size(), 3);
    f.type("e");
    EXPECT_EQ(f.reported.size(), 3);
    EXPECT_TRUE(f.host.hasPendingEdit());

    QWidget elsewhere(&f.host); // beside the editor in its window
    elsewhere.show();
    struct Case {
        const char* trigger;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"a click outside the editor", [&] { QTest::mouseClick(&elsewhere, Qt::LeftButton); }},
        {"a key outside the editor", [&] { QTest::keyClick(&elsewhere, Qt::Key_Tab); }},
        {"a shortcut in the editor", [&] { QTest::keyClick(f.host.control(), Qt::Key_S, Qt::ControlModifier); }},
        {"focus leaving the editor",
         [&] {
             QFocusEvent out(QEvent::FocusOut);
             QCoreApplication::sendEvent(f.host.control(), &out);
         }},
        {"the pane's next file", [&] { f.show("b.dart", "int b = 2;\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trigger);
        f.show("a.dart", f.host.text()); // the session's text is the editor's
        drainEvents();
        f.reported.clear();
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        f.type("w"); // opens a burst
        controller->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        f.reported.clear();
        const QString expected = "a.dart=x" + f.host.text();
        f.type("x");
        EXPECT_TRUE(f.reported.isEmpty());
        c.act();
        EXPECT_EQ(f.reported, (QStringList{expected}));
        EXPECT_FALSE(f.host.hasPendingEdit());
    }
}

TEST(OrvaneScrivEditorWidget, AMissingFileShowsAReadOnlyPlaceholderNotThePreviousText)
{
    HostFixture f;
    f.show("a.dart", "int a = 1;\n");
    drainEvents();
    f.show("gone.dart", "");
    drainEvents();
    EXPECT_TRUE(f.host.showsFileNotFound());
    EXPECT_TRUE(f.host.isReadOnly());
    EXPECT_EQ(f.host.text(), "");
    f.host.toggleLineComment();
    EXPECT_TRUE(f.reported.isEmpty());
    // Back on a real file the editor returns.
    f.show("b.dart", "int b = 2;\n");
    EXPECT_FALSE(f.host.showsFileNotFound());
    EXPECT_EQ(f.host.text(), "int b = 2;\n");
}

TEST(OrvaneScrivEditorWidget, CommandsActOnlyOnTheActiveEditorAndNotWhileReadOnly)
{
    {
        HostFixture f;
        f.show("a.dart", "int a = 1;\n", true);
        drainEvents();
        f.host.control()->setFocus();
        QFocusEvent focusIn(QEvent::FocusIn);
        QApplication::sendEvent(f.host.control(), &focusIn);
        ASSERT_EQ(OrvaneScrivEditorWidget::activeEditorHost(), &f.host);
        EXPECT_TRUE(OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::toggleLineComment));
        EXPECT_EQ(f.host.text(), "int a = 1;\n"); // read-only: unchanged
        f.show("a.dart", "int a = 1;\n", false);
        OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::toggleLineComment);
        EXPECT_EQ(f.host.text(), "// int a = 1;\n");
    }
    // The host's end clears the active editor; commands then do nothing.
    EXPECT_EQ(OrvaneScrivEditorWidget::activeEditorHost(), nullptr);
    EXPECT_FALSE(OrvaneScrivEditorWidget::runOnActiveEditor(OrvaneScrivEditorWidget::Command::toggleLineComment));
}

TEST(OrvaneScrivEditorWidget, TheFindBarWorksOnTheEditorFocusedLast)
{
    ControllerFindInFile& findInFile = appContainer().read(findInFileController);
    HostFixture first;
    first.show("a.dart", "int a = 1;\n");
    HostFixture second;
    second.show("b.dart", "int b = 2;\n");
    drainEvents();
    FindController* firstFind = first.host.control()->findController();
    FindController* secondFind = second.host.control()->findController();
    ASSERT_NE(firstFind, secondFind);
    EXPECT_EQ(findInFile.boundFindController(), secondFind) << "bound last";

    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(first.host.control(), &focusIn);
    EXPECT_EQ(findInFile.boundFindController(), firstFind);
    findInFile.reveal();
    EXPECT_TRUE(firstFind->isActive());
    EXPECT_FALSE(secondFind->isActive());
    firstFind->setActive(false);
}

TEST(DevelopmentEditorWidget, AFileOpenedFromTheExplorerIsTypedIntoAndSavedAfterTheDelay)
{
    // The application's session made here keeps timers of this clock for the
    // rest of the program (editor hosts of later tests schedule its writes),
    // so the clock is never destroyed.
    static FakeClock* const sessionClock = new FakeClock;
    FakeClock& clock = *sessionClock;
    FakeClockScope clockScope{clock};
    QTemporaryDir root;
    writeTreeFile(root.filePath("pubspec.yaml"), "name: demo\n");
    writeTreeFile(root.filePath("lib/main.dart"), "void main() {}\n");
    ControllerIdeSession& session = appContainer().read(ideSessionController);
    session.enableDiskSourceOfTruth(root.path());
    // Typing needs a user who may edit the project.
    ControllerProjectEditorLock& lock = appContainer().read(projectEditorLockController);
    ProjectModel owned;
    owned.uid = QStringLiteral("demo");
    owned.ownerUid = QStringLiteral("owner");
    runTask(lock.startSession(QStringLiteral("owner"), owned, false));
    drainEvents();
    {
        DevelopmentEditorWidget area(developmentEditorAreaAppNeighbours(editorAppControllers()));
        area.resize(900, 600);
        area.show();
        session.openFileInEditor("lib/main.dart");
        drainEvents();
        OrvaneScrivEditorWidget* editor = area.codeEditor();
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->text(), "void main() {}\n");
        editor->controller()->setSelection(TextSelection::collapsed(ScalarOffset(0)));
        QTest::keyClicks(editor->control(), "// hi");
        QTest::keyClick(editor->control(), Qt::Key_Return);
        EXPECT_EQ(editor->text(), "// hi\nvoid main() {}\n");
        EXPECT_TRUE(session.isPathDirty("lib/main.dart"));
        clock.advance(1s);
        // The text is written on a worker.
        EXPECT_TRUE(waitUntil([&] { return !session.isPathDirty("lib/main.dart"); }));
        EXPECT_EQ(readText(root.filePath("lib/main.dart")), "// hi\nvoid main() {}\n");
    }
    for (const QString& path : QStringList(session.openFilePaths()))
        session.closeFile(path);
    runTask(lock.stopSession());
    // The shared session must not keep watching with this test's clock.
    runTask(session.resetEditorState());
    drainEvents();
}

TEST(OrvaneScrivEditorWidget, ASavedScrollBeyondTheContentIsReappliedForAtMost24Frames)
{
    FakeClock clock;
    FakeClockScope scope(clock);
    IdeEditorViewportHelper::clear();
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("int v%1 = %1;").arg(i);
    const QString text = lines.join('\n');
    auto frames = [&clock](int count) {
        for (int i = 0; i < count; ++i) {
            clock.advance(16ms);
            drainEvents();
        }
    };
    HostFixture f;
    IdeEditorViewportHelper::store("a.dart", IdeEditorViewport{50000, 0, 0, 0});
    f.show("a.dart", text);
    drainEvents();
    frames(30);
    ScrivelScrollPosition* position = f.host.control()->viewport()->verticalPosition();
    const double end = position->maxScrollExtent();
    EXPECT_NEAR(position->pixels(), end, 2) << "as far as the content goes";

    // The loop has given up: a taller text no longer draws the view down.
    f.show("a.dart", text + "\n" + text);
    frames(4);
    f.host.control()->viewport()->layoutChildSequence();
    frames(6);
    EXPECT_GT(position->maxScrollExtent(), end + 1000);
    EXPECT_NEAR(position->pixels(), end, 2);
    IdeEditorViewportHelper::clear();
}
