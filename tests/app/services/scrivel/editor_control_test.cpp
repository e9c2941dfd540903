// The editor control: what it takes from the host, its text-input
// connection and scrollbar pulse, the order of its key handler, word moves
// and deletions, extra cursors, page keys and the IDE key map's labels.

#include "app/kernels/text_store/core_test_support.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/syntax_highlighter.h"
#include "support/fake_clock.h"
#include "services/ide/ide_keymap.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

// On macOS Qt by default swaps these two: ControlModifier stands for the Command key and
// MetaModifier for the Control key. The tests use the names below so that the swap is dealt with
// in one place.
constexpr Qt::KeyboardModifiers commandKey = Qt::ControlModifier;   // the Command key
constexpr Qt::KeyboardModifiers controlKey = Qt::MetaModifier;   // the Control key
constexpr Qt::KeyboardModifiers optionKey = Qt::AltModifier;        // Option
constexpr Qt::KeyboardModifiers shiftKey = Qt::ShiftModifier;

} // namespace

// Holds one controller for the whole test and a control that open() replaces. Time moves only
// through the fake clock, and frame work runs when the test pumps frames, so delays can be checked
// to the millisecond. The parameters carry plain pointers to the controller and the two scroll
// controllers, so these have to outlive the control.
class EditorControlTest : public ::testing::Test {
protected:
    // The scope takes the clock, which is declared before it and so already exists. The controller
    // is made in the body, after the fake clock is in force and the editor core has started.
    EditorControlTest() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
    }
    ~EditorControlTest() override
    {
        // The control goes first because it holds a plain pointer to the controller.
        control.reset();
        controller.reset();
    }

    ScrivelParameters parameters()
    {
        ScrivelParameters p;
        p.controller = controller.get();
        p.editorTheme.insert(QStringLiteral("root"), EditorTextStyle{0xFF222222u, 0xFFFFFFFFu});
        p.verticalScrollController = &vertical;
        p.horizontalScrollController = &horizontal;
        p.keyboardShortcuts = IdeKeymap::editorKeyboardShortcuts();
        return p;
    }

    // Drops the old control before the text changes, so it never sees the new text and two
    // controls never share the scroll controllers. The controller is kept, so state such as its
    // read-only flag passes from one open() to the next.
    void open(const QString& text, ScrivelParameters p)
    {
        control.reset();
        controller->setText(text);
        p.controller = controller.get();
        control = std::make_unique<Scrivel>(p);
        control->resize(1200, 800);
        // Sizes are set and the layout is run by hand, since the control is never shown and no
        // window would do it. Scroll extents are then known as soon as open() returns.
        control->viewport()->resize(1200, 800);
        control->viewport()->layoutChildSequence();
    }
    void open(const QString& text) { open(text, parameters()); }

    // Calls the key handler directly and returns whether it took the key. Tests use it where that
    // answer matters, for instance for a key that is handled but changes nothing.
    bool press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return control->handleKeyEvent(&event);
    }
    // Sends the key through Qt's event delivery instead, so that a key carrying text can also end
    // up typed into the document.
    void type(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    // Delivers the focus event straight to the control, so the test needs no active window.
    void focusIn()
    {
        QFocusEvent event(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    void focusOut()
    {
        QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(control.get(), &event);
    }
    void caretAt(qint64 offset) { controller->setSelection(TextSelection::collapsed(offset)); }
    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    FakeClock clock;
    FakeClockScope scope;
    // Work put off to the next frame waits here until a test calls pumpFrames.
    ManualFrameScheduler frames;
    std::unique_ptr<ScrivelController> controller;
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    std::unique_ptr<Scrivel> control;
};

// Carets and highlights that are only drawn differently must not restart the caret's blinking or
// update the line number; an edit must do both once.
TEST_F(EditorControlTest, RenderOnlyChangesSkipTheBlinkResetAndTheLineNumber)
{
    open(QStringLiteral("alpha\nbeta\ngamma"));
    // Read after open(), because opening may count too; only the differences from here on matter.
    const int blinks = control->caretBlinkResets();
    const int numbers = control->lineNumberIndicatorUpdates();
    caretAt(3);
    controller->addMultiCursor(2, 1);
    controller->searchHighlights = {SearchHighlight{0, 2, true}};
    // The highlights are written straight into a public field, so the change flag and the
    // notification have to be given by hand.
    controller->searchHighlightsChanged = true;
    controller->notifyListeners();
    EXPECT_EQ(control->caretBlinkResets(), blinks);
    EXPECT_EQ(control->lineNumberIndicatorUpdates(), numbers);

    // Exactly one more of each, so a single edit is not reported twice.
    controller->replaceRange(0, 0, QStringLiteral("x"));
    EXPECT_EQ(control->caretBlinkResets(), blinks + 1);
    EXPECT_EQ(control->lineNumberIndicatorUpdates(), numbers + 1);
}

// Either side can make the other read-only: the control through its parameters when it is opened,
// the controller through its flag.
TEST_F(EditorControlTest, ReadOnlyPropagatesBothWays)
{
    auto p = parameters();
    p.readOnly = true;
    open(QStringLiteral("text"), p);
    EXPECT_TRUE(controller->readOnly) << "a read-only control makes the controller read-only";

    controller->readOnly = true;
    // These parameters do not ask for read-only, so the state can only come from the controller.
    open(QStringLiteral("text"));
    EXPECT_TRUE(control->readOnly()) << "a read-only controller makes the control read-only";
    // The key counts as handled although it does nothing, so it is not passed on to anything else.
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(controller->text(), QStringLiteral("text")) << "editing keys do nothing but are handled";

    controller->readOnly = false;
    // Setting the flag alone tells nobody; the control takes it over when the controller notifies
    // its listeners.
    controller->notifyListeners();
    EXPECT_FALSE(control->readOnly()) << "the control follows at the next plain change";
    caretAt(4);
    press(Qt::Key_Backspace);
    EXPECT_EQ(controller->text(), QStringLiteral("tex"));
}

// The connection exists only while the control has the focus and may be written to. Losing either
// closes it, and gaining the focus alone does not open it.
TEST_F(EditorControlTest, TheTextInputConnectionLivesWhileFocusedAndWritable)
{
    open(QStringLiteral("abc"));
    EXPECT_EQ(control->imeConnection(), nullptr);
    focusIn();
    ASSERT_NE(control->imeConnection(), nullptr);
    EXPECT_TRUE(control->imeConnection()->shown);
    EXPECT_TRUE(control->testAttribute(Qt::WA_InputMethodEnabled));

    // A composition shows at the caret and is committed into the document.
    caretAt(3);
    // The unfinished text is kept in the controller's composition and is not yet part of the
    // document.
    QInputMethodEvent preedit(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(control.get(), &preedit);
    ASSERT_TRUE(controller->hasActiveComposition());
    EXPECT_EQ(controller->composition->composingText, QStringLiteral("ka"));
    // An event with a commit string and no preedit text ends the composition and inserts the
    // committed text at the caret, 3.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(control.get(), &commit);
    EXPECT_FALSE(controller->hasActiveComposition());
    EXPECT_EQ(controller->text(), QStringLiteral("abcか"));

    focusOut();
    EXPECT_EQ(control->imeConnection(), nullptr);
    EXPECT_FALSE(control->testAttribute(Qt::WA_InputMethodEnabled));

    focusIn();
    // The focus stays here, so the connection closes because of the read-only change alone.
    controller->readOnly = true;
    controller->notifyListeners();
    EXPECT_EQ(control->imeConnection(), nullptr) << "becoming read-only closes it";
    // Leaving and entering again shows that a new focus event does not reopen it.
    focusOut();
    focusIn();
    EXPECT_EQ(control->imeConnection(), nullptr) << "a read-only editor never opens one";
}

// A change of scroll position shows the thumbs and starts a 900 ms wait, after which they hide
// unless the pointer is inside.
TEST_F(EditorControlTest, ScrollingShowsTheThumbsFor900Ms)
{
    QStringList lines;
    // 500 lines are far higher than the 800 px viewport, so there is room for the jumps to 400 and
    // 800.
    for (int i = 0; i < 500; ++i)
        lines << QStringLiteral("line %1").arg(i);
    open(lines.join(QLatin1Char('\n')));
    // Laying the viewport out moved the positions too; let that pulse end.
    advance(900);
    // The notifier is read only after a frame has run, here and after each later step up to the
    // hiding.
    frames.pumpFrames(1);
    EXPECT_FALSE(control->editorHoverNotifier().value());
    control->viewport()->verticalPosition()->jumpTo(400);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
    // The indicator shows the line at the top edge: the whole lines scrolled past, plus one
    // because it counts from 1.
    EXPECT_EQ(control->scrollbarLineNumberNotifier().value(), int(400 / ScrivelParagraph::defaultLineHeight) + 1);
    // 899 ms is the last moment of the wait, and the one more below completes the 900.
    advance(899);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
    advance(1);
    frames.pumpFrames(1);
    EXPECT_FALSE(control->editorHoverNotifier().value());

    // While the pointer is over the editor the thumbs stay.
    control->viewport()->onPointerInside(true);
    control->viewport()->verticalPosition()->jumpTo(800);
    // More than twice the 900 ms, so a wait that ignored the pointer would have ended long before.
    advance(2000);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
}

// While text is being composed the key handler refuses keys, so that they reach the input method.
// Otherwise Backspace would delete from the document instead of from the unfinished "ni".
TEST_F(EditorControlTest, ACompositionTakesEveryKey)
{
    open(QStringLiteral("one two"));
    caretAt(3);
    controller->updateComposition(QStringLiteral("ni"), 2);
    const auto& s = IdeKeymap::editorKeyboardShortcuts();
    // An editing key, a motion key, Escape and two shortcuts, so each kind of branch in the
    // handler has to come after the composition check. The int casts give the pairs one type,
    // without which the braced list could not be deduced.
    for (auto [key, modifiers] : {std::pair{int(Qt::Key_Backspace), Qt::KeyboardModifiers()},
             std::pair{int(Qt::Key_Left), Qt::KeyboardModifiers()}, std::pair{int(Qt::Key_Escape), Qt::KeyboardModifiers()},
             std::pair{int(s.duplicateLine.key), commandKey}, std::pair{int(Qt::Key_Slash), commandKey}}) {
        EXPECT_FALSE(press(key, modifiers)) << key;
    }
    EXPECT_EQ(controller->text(), QStringLiteral("one two"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(3));
}

// The handler asks the popups before the editor: the suggestion list takes the arrows and Tab, and
// the code-action popup takes Escape. Only without them do the keys have their usual effect.
TEST_F(EditorControlTest, PopupsSeeTheirKeysFirstAndTabAndEscapeFollowTheirRules)
{
    open(QStringLiteral("pri"));
    caretAt(3);
    // The first entry is selected when a list appears, so one Down leads to index 1 and a second
    // back to 0.
    controller->suggestionsNotifier = QStringList{QStringLiteral("print"), QStringLiteral("private")};
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(control->selectedSuggestionIndex(), 1);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(3)) << "the caret did not move";
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(control->selectedSuggestionIndex(), 0) << "wraps around";
    // From index 0 Up wraps to the last entry, "private". Accepting it replaces the typed "pri"
    // rather than adding to it.
    press(Qt::Key_Up);
    EXPECT_TRUE(press(Qt::Key_Tab));
    EXPECT_EQ(controller->text(), QStringLiteral("private")) << "Tab accepts the selected entry";
    EXPECT_FALSE(controller->suggestionsNotifier.has_value());

    // An empty list is still a list and takes Tab without inserting anything. Only the reset
    // below, which leaves no list at all, gives Tab back to indentation.
    controller->suggestionsNotifier = QStringList{};
    EXPECT_TRUE(press(Qt::Key_Tab));
    EXPECT_EQ(controller->text(), QStringLiteral("private")) << "an empty list: Tab does nothing";
    controller->suggestionsNotifier.reset();
    press(Qt::Key_Tab);
    EXPECT_EQ(controller->text(), QStringLiteral("private") + ScrivelController::tabSpace()) << "no list: Tab indents";

    // The code-action popup takes Escape alone.
    control->codeActionsNotifier().setValue(QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Fix")}}});
    control->notifiers().codeActionPopupOffsetNotifier.setValue(QPointF(10, 10));
    // The search and an extra cursor are also open, so that the test can tell what the first
    // Escape leaves alone.
    control->findController()->setActive(true);
    controller->addMultiCursor(0, 1);
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(control->notifiers().codeActionPopupOffsetNotifier.value().has_value());
    EXPECT_TRUE(control->findController()->isActive());
    EXPECT_TRUE(controller->hasMultiCursors());

    // With no popup, one Escape closes everything else.
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(5, 5));
    // The popup is gone, so this Escape falls through to the search, the extra cursors and the
    // context menu, and closes them in one go.
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(control->findController()->isActive());
    EXPECT_FALSE(controller->hasMultiCursors());
    // A closed context menu is marked by the offset (-1, -1), while the code-action popup has no
    // offset at all when closed.
    EXPECT_EQ(control->notifiers().contextMenuOffsetNotifier.value(), QPointF(-1, -1));
}

// Words, punctuation and line breaks are separate stops. Deletion mostly follows the same borders
// but treats blanks in its own way.
TEST_F(EditorControlTest, WordMotionAndWordDeletionStopWhereTheyShould)
{
    struct Motion {
        QString text;
        qint64 from;
        bool right;
        QList<qint64> stops;
    };
    // From 0 in "foo.bar baz" the caret stops behind "foo" at 3, behind the dot at 4, behind "bar"
    // at 7 and behind the blank at 8. A line break is a stop of its own in both directions. The
    // three Japanese characters count as one word, from 2 to 5.
    for (const Motion& m : {Motion{QStringLiteral("foo.bar baz"), 0, true, {3, 4, 7, 8}},
             Motion{QStringLiteral("foo.bar"), 7, false, {4, 3, 0}}, Motion{QStringLiteral("ab\ncd"), 2, true, {3}},
             Motion{QStringLiteral("ab\ncd"), 3, false, {2}}, Motion{QStringLiteral("x 日本語 y"), 2, true, {5}}}) {
        open(m.text);
        caretAt(m.from);
        for (qint64 stop : m.stops) {
            EXPECT_TRUE(press(m.right ? Qt::Key_Right : Qt::Key_Left, optionKey));
            EXPECT_EQ(controller->selection().extentOffset, stop) << m.text.toStdString();
        }
    }

    struct Deletion {
        QString text;
        qint64 caret;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString after;
    };
    // Backward, blanks go one at a time: three behind the caret become two. At a line start only
    // the break goes, which joins the lines. Forward, blanks are taken together with the word
    // after them, across a line break too, so "a\n  x" becomes "a". In the last row the Latin
    // letter is a word apart from the Japanese ones before it.
    for (const Deletion& d : {Deletion{QStringLiteral("foo.bar"), 7, Qt::Key_Backspace, controlKey, QStringLiteral("foo.")},
             Deletion{QStringLiteral("foo.bar"), 7, Qt::Key_Backspace, optionKey, QStringLiteral("foo.")},
             Deletion{QStringLiteral("x\n   "), 5, Qt::Key_Backspace, controlKey, QStringLiteral("x\n  ")},
             Deletion{QStringLiteral("ab\ncd"), 3, Qt::Key_Backspace, controlKey, QStringLiteral("abcd")},
             Deletion{QStringLiteral("   foo bar"), 0, Qt::Key_Delete, controlKey, QStringLiteral(" bar")},
             Deletion{QStringLiteral("a\n  x"), 1, Qt::Key_Delete, controlKey, QStringLiteral("a")},
             Deletion{QStringLiteral("日本語x"), 4, Qt::Key_Backspace, controlKey, QStringLiteral("日本語")}}) {
        open(d.text);
        caretAt(d.caret);
        EXPECT_TRUE(press(d.key, d.modifiers));
        EXPECT_EQ(controller->text(), d.after) << d.text.toStdString();
    }
}

TEST_F(EditorControlTest, AddingCursorsSkipsFoldsAndStopsAtTheEdges)
{
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("line %1").arg(i);
    open(lines.join(QLatin1Char('\n')));
    auto fold = std::make_shared<FoldRange>(2, 5);
    fold->isFolded = true;
    controller->setFoldings(FoldingMap{{2, fold}});
    controller->rebuildFoldSortedCache();
    // Column 3 of the header; the new cursors keep this column. In the expected values the column
    // comes first and the line second.
    caretAt(controller->getLineStartOffset(2) + 3);
    EXPECT_TRUE(press(Qt::Key_Down, shiftKey | optionKey));
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{MultiCursor{3, 6}})) << "below the fold";
    press(Qt::Key_Down, shiftKey | optionKey);
    EXPECT_EQ(controller->multiCursors().last(), (MultiCursor{3, 7})) << "below the lowest cursor";

    caretAt(controller->getLineStartOffset(7));
    controller->clearMultiCursors();
    press(Qt::Key_Up, shiftKey | optionKey);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{MultiCursor{0, 6}})) << "the fold's header above";

    controller->clearMultiCursors();
    caretAt(controller->getLineStartOffset(11));
    // The key is handled even though there is no line left to add a cursor on.
    EXPECT_TRUE(press(Qt::Key_Down, shiftKey | optionKey));
    EXPECT_FALSE(controller->hasMultiCursors()) << "nothing below the last line";
    caretAt(0);
    press(Qt::Key_Up, shiftKey | optionKey);
    EXPECT_FALSE(controller->hasMultiCursors()) << "nothing above the first line";
}

// A page key starts an animation driven by the clock, so right after the press nothing has moved
// yet.
TEST_F(EditorControlTest, PageKeysScroll650PxOver300Ms)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    open(lines.join(QLatin1Char('\n')));
    ScrivelScrollPosition* position = control->viewport()->verticalPosition();
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(position->pixels(), 0);
    advance(150);
    // Halfway through the time the position is checked only as a range, so the test does not
    // depend on the animation's curve.
    EXPECT_GT(position->pixels(), 0);
    EXPECT_LT(position->pixels(), 650);
    // 150 + 160 = 310 ms, just past the 300 ms of the animation, so it has reached its target
    // exactly.
    advance(160);
    EXPECT_DOUBLE_EQ(position->pixels(), 650);
    press(Qt::Key_PageUp);
    advance(310);
    EXPECT_DOUBLE_EQ(position->pixels(), 0);
    // From the very end a further page down has no room, and the target is held at the maximum
    // extent.
    position->jumpTo(position->maxScrollExtent());
    press(Qt::Key_PageDown);
    advance(310);
    EXPECT_DOUBLE_EQ(position->pixels(), position->maxScrollExtent()) << "the end stays the end";
}

// These keys go through event delivery, so the exclamation mark arrives as text, Return as a new
// line and the undo shortcut as a command.
TEST_F(EditorControlTest, TypingAndShortcutsReachTheDocument)
{
    open(QStringLiteral("value"));
    caretAt(5);
    type(Qt::Key_Exclam, shiftKey, QStringLiteral("!"));
    type(Qt::Key_Return);
    EXPECT_EQ(controller->text(), QStringLiteral("value!\n"));
    // The mark and the line break are separate undo entries, so it takes two undos to get back to
    // "value".
    type(Qt::Key_Z, commandKey);
    type(Qt::Key_Z, commandKey);
    EXPECT_EQ(controller->text(), QStringLiteral("value"));

    // Meta+/ and Control+/ toggle comments whatever the key map binds; not
    // with Shift.
    auto p = parameters();
    // The last flag is the Command key. Moving the binding to K proves that the slash keys work
    // apart from the key map, and that the new binding works beside them.
    p.keyboardShortcuts.toggleComment = ShortcutActivator{Qt::Key_K, false, false, false, true};
    p.filePath = QString();
    open(QStringLiteral("code"), p);
    EXPECT_TRUE(press(Qt::Key_Slash, controlKey));
    EXPECT_EQ(controller->text(), QStringLiteral("// code"));
    press(Qt::Key_Slash, commandKey | shiftKey);
    EXPECT_EQ(controller->text(), QStringLiteral("// code"));
    // The line is already a comment, so the same toggle now removes the marker.
    EXPECT_TRUE(press(Qt::Key_K, commandKey));
    EXPECT_EQ(controller->text(), QStringLiteral("code"));
}

// New parameters are applied to the existing control, which has to hand them on to its renderer;
// the checks therefore read both sides.
TEST_F(EditorControlTest, AnUpdateResendsPathAndLanguageToTheRenderBox)
{
    auto p = parameters();
    p.filePath = QString();
    p.language = HighlightGrammar::dart();
    open(QStringLiteral("void main() {}"), p);
    // Kept for comparison: another grammar must bring another highlighter object.
    SyntaxHighlighter* first = control->syntaxHighlighter();
    EXPECT_EQ(control->renderer()->highlighter().grammarHighlighter(), first);

    controller->setText(QStringLiteral("{\"a\": 1}"));
    p.filePath = QStringLiteral("/tmp/other.json");
    p.language = HighlightGrammar::json();
    p.hasLanguageServer = true;
    // The control is not opened anew here, so whatever the renderer knows about the new file it
    // got through this call.
    control->updateParameters(p);
    EXPECT_EQ(control->filePath(), p.filePath);
    EXPECT_EQ(control->language(), HighlightGrammar::json());
    EXPECT_NE(control->syntaxHighlighter(), first) << "the new file's grammar is bound";
    // The renderer must use the very object the control now has, or it would go on colouring by
    // the old grammar.
    EXPECT_EQ(control->renderer()->highlighter().grammarHighlighter(), control->syntaxHighlighter());
    EXPECT_EQ(control->renderer()->filePath(), p.filePath);
    EXPECT_TRUE(control->renderer()->hasLanguageServer());
}

// Labels are built from the bindings, with the modifiers in the fixed order Control, Option,
// Shift, Command and the key last.
TEST(IdeKeymapTest, ThirteenRowsAndTheirLabels)
{
    const auto& rows = IdeKeymap::bindings();
    ASSERT_EQ(rows.size(), 13);
    struct Case {
        IdeKeyBindingId id;
        QString label;
    };
    for (const Case& c : {Case{IdeKeyBindingId::send, QStringLiteral("⌘↩")},
             Case{IdeKeyBindingId::findInFile, QStringLiteral("⌘F")},
             Case{IdeKeyBindingId::findInFiles, QStringLiteral("⇧⌘F")},
             Case{IdeKeyBindingId::toggleComment, QStringLiteral("⌘/")}, Case{IdeKeyBindingId::save, QStringLiteral("⌘S")},
             Case{IdeKeyBindingId::selectNextOccurrence, QStringLiteral("⌥J")},
             Case{IdeKeyBindingId::duplicateLine, QStringLiteral("⌘D")},
             Case{IdeKeyBindingId::goToDefinition, QStringLiteral("F12")},
             Case{IdeKeyBindingId::findReferences, QStringLiteral("⇧F12")},
             Case{IdeKeyBindingId::renameSymbol, QStringLiteral("F2")},
             Case{IdeKeyBindingId::quickFix, QStringLiteral("⌘.")},
             Case{IdeKeyBindingId::formatDocument, QStringLiteral("⌥⇧F")},
             Case{IdeKeyBindingId::triggerSuggest, QStringLiteral("⌃Space")}}) {
        EXPECT_EQ(IdeKeymap::shortcutLabelFor(c.id), c.label) << int(c.id);
        // An id's number is also its row index, so a new id must be placed in the enum and in the
        // table at the same position.
        EXPECT_EQ(rows[int(c.id)].id, c.id) << "rows in declaration order";
    }
    EXPECT_EQ(IdeKeymap::displayLabelFor(IdeKeyBindingId::save), QStringLiteral("Save — ⌘S"));
    // With all four modifiers set the whole order shows; the rows above contain at most two at a
    // time.
    EXPECT_EQ(formatShortcutActivator(ShortcutActivator{Qt::Key_K, true, true, true, true}), QStringLiteral("⌃⌥⇧⌘K"));
    EXPECT_EQ(formatShortcutActivator(ShortcutActivator{Qt::Key_Backspace, false, false, false, true}), QStringLiteral("⌘⌫"));
    EXPECT_EQ(formatShortcutActivator(ShortcutActivator{Qt::Key_Escape}), QStringLiteral("esc"));
    EXPECT_EQ(shortcutKeyLabel(Qt::Key_Delete, false), QStringLiteral("Del"));
    EXPECT_EQ(IdeKeymap::primaryModifierShortcut(Qt::Key_L, true, true), QStringLiteral("⌥⇧⌘L"));

    // Activators match their exact modifiers, on presses only.
    const ShortcutActivator save = IdeKeymap::activatorFor(IdeKeyBindingId::save);
    EXPECT_TRUE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, commandKey)));
    // Keys on the number pad carry an extra modifier, which is ignored in the match. An added
    // Shift, below, is not, so save does not answer to another shortcut on the same letter.
    EXPECT_TRUE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, commandKey | Qt::KeypadModifier)));
    EXPECT_FALSE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, commandKey | shiftKey)));
    EXPECT_FALSE(save.accepts(QKeyEvent(QEvent::KeyRelease, Qt::Key_S, commandKey)));
}
