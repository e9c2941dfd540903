// The editor control: what it takes from the host, its text-input
// connection and scrollbar pulse, the order of its key handler, word moves
// and deletions, extra cursors, page keys and the IDE key map's labels.

#include "app/kernels/text_store/core_test_support.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/input_method_event.h"
#include "services/scrivel/find_controller.h"
#include "services/scrivel/frame_scheduler.h"
#include "services/scrivel/scroll.h"
#include "services/scrivel/syntax_highlighter.h"
#include "support/fake_clock.h"
#include "services/ide/ide_keymap.h"
#include "widgets/scrivel/scrivel_control.h"
#include "widgets/scrivel/scroll_view.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

// Qt reports the primary modifier (Command on macOS, Ctrl elsewhere) as its
// Control modifier on every platform.
constexpr Qt::KeyboardModifiers primaryKey = Qt::ControlModifier;
// The Ctrl key: Qt's Meta modifier on macOS, its Control modifier elsewhere.
constexpr Qt::KeyboardModifiers controlKey =
    hostShortcutPlatform() == ShortcutPlatform::mac ? Qt::MetaModifier : Qt::ControlModifier;
constexpr Qt::KeyboardModifiers optionKey = Qt::AltModifier;        // Option
constexpr Qt::KeyboardModifiers shiftKey = Qt::ShiftModifier;

} // namespace

// Drives a real control that is not shown: keys, focus and input method events are built by hand,
// and time moves only through the fake clock. The controller outlives the controls that open()
// replaces, so state set on it carries over from one open() to the next.
class EditorControlTest : public ::testing::Test {
protected:
    EditorControlTest() : scope(clock)
    {
        ensureEditorCoreStarted();
        controller = std::make_unique<ScrivelController>();
    }
    ~EditorControlTest() override
    {
        // The control goes first because its parameters gave it a raw pointer to the controller.
        control.reset();
        controller.reset();
    }

    // Returns a fresh set with pointers into the fixture. Tests change their copy before handing
    // it to open(), and the shortcuts are those of the IDE key map for the host platform.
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

    // May be called again within a test. The old control is dropped before the text changes, so it
    // doesn't react to a document meant for its successor. The sizes and the layout pass are set
    // by hand, since geometry is needed for scrolling and pointer positions and no window provides
    // it.
    void open(const QString& text, ScrivelParameters p)
    {
        control.reset();
        controller->setText(text);
        p.controller = controller.get();
        control = std::make_unique<Scrivel>(p);
        control->resize(1200, 800);
        control->viewport()->resize(1200, 800);
        control->viewport()->layoutChildSequence();
    }
    void open(const QString& text) { open(text, parameters()); }

    // Calls the key handler directly and returns whether it took the key. Use type() when the
    // key's text should also go through Qt's normal delivery.
    bool press(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return control->handleKeyEvent(&event);
    }
    // Sends the key through Qt's event delivery, so both shortcuts and plain typed text take
    // effect. The result is read from the document, not from a return value.
    void type(int key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {})
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(control.get(), &event);
    }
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
    void caretAt(qint64 offset) { controller->setSelection(TextSelection::collapsed(ScalarOffset(offset))); }
    // Moves the clock alone. Work tied to a frame also needs frames.pumpFrames().
    void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }

    // Declared before scope, which is constructed from it and must be destroyed first.
    FakeClock clock;
    FakeClockScope scope;
    ManualFrameScheduler frames;
    std::unique_ptr<ScrivelController> controller;
    // The control gets the addresses of both scroll controllers, so they are declared before it
    // and outlive it.
    ScrivelScrollController vertical;
    ScrivelScrollController horizontal;
    std::unique_ptr<Scrivel> control;
};

TEST_F(EditorControlTest, RenderOnlyChangesSkipTheBlinkResetAndTheLineNumber)
{
    open(QStringLiteral("alpha\nbeta\ngamma"));
    // Opening the control may already have moved both counters, so the checks compare against
    // these starting values.
    const int blinks = control->caretBlinkResets();
    const int numbers = control->lineNumberIndicatorUpdates();
    // A caret move, an extra cursor and search highlights all notify the control, yet none of them
    // changes the text, so neither counter may move. The one-character insertion below raises both
    // by exactly one.
    caretAt(3);
    controller->addMultiCursor(MultiCursor{.character = 1, .line = 2});
    controller->setSearchHighlights({SearchHighlight{ScalarOffset(0), ScalarOffset(2), true}});
    EXPECT_EQ(control->caretBlinkResets(), blinks);
    EXPECT_EQ(control->lineNumberIndicatorUpdates(), numbers);

    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), QStringLiteral("x"));
    EXPECT_EQ(control->caretBlinkResets(), blinks + 1);
    EXPECT_EQ(control->lineNumberIndicatorUpdates(), numbers + 1);
}

TEST_F(EditorControlTest, ReadOnlyPropagatesBothWays)
{
    auto p = parameters();
    p.readOnly = true;
    open(QStringLiteral("text"), p);
    EXPECT_TRUE(controller->document().readOnly()) << "a read-only control makes the controller read-only";

    // The flag is set before the control exists and the parameters leave readOnly alone, so the
    // control can only have learnt it from the controller.
    controller->document().setReadOnly(true);
    open(QStringLiteral("text"));
    EXPECT_TRUE(control->readOnly()) << "a read-only controller makes the control read-only";
    // The key counts as handled although nothing is deleted, so it does not travel on to another
    // handler.
    EXPECT_TRUE(press(Qt::Key_Backspace));
    EXPECT_EQ(controller->document().text(), QStringLiteral("text")) << "editing keys do nothing but are handled";

    controller->document().setReadOnly(false);
    // The notification is sent by hand after the flag changes; it is the point at which the
    // control reads the flag again.
    controller->notifyListeners();
    EXPECT_FALSE(control->readOnly()) << "the control follows at the next plain change";
    caretAt(4);
    press(Qt::Key_Backspace);
    EXPECT_EQ(controller->document().text(), QStringLiteral("tex"));
}

TEST_F(EditorControlTest, TheTextInputConnectionLivesWhileFocusedAndWritable)
{
    open(QStringLiteral("abc"));
    EXPECT_EQ(control->imeConnection(), nullptr);
    focusIn();
    ASSERT_NE(control->imeConnection(), nullptr);
    EXPECT_TRUE(control->imeConnection()->shown);
    // Qt delivers input method events to widgets that carry this attribute, so it has to be
    // switched together with the connection.
    EXPECT_TRUE(control->testAttribute(Qt::WA_InputMethodEnabled));

    // A composition shows at the caret and is committed into the document.
    caretAt(3);
    // The preedit text is held as a composition at the caret. The commit event that follows
    // carries an empty preedit and the final string, which ends the composition and inserts its
    // own text, not "ka".
    QInputMethodEvent preedit(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(control.get(), &preedit);
    ASSERT_TRUE(controller->hasActiveComposition());
    EXPECT_EQ(controller->view().composition()->composingText, QStringLiteral("ka"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("か"));
    QCoreApplication::sendEvent(control.get(), &commit);
    EXPECT_FALSE(controller->hasActiveComposition());
    EXPECT_EQ(controller->document().text(), QStringLiteral("abcか"));

    // Leaving the editor drops an uncommitted composition.
    QInputMethodEvent next(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(control.get(), &next);
    ASSERT_TRUE(controller->hasActiveComposition());
    focusOut();
    EXPECT_FALSE(controller->hasActiveComposition());
    // The text still ends with the earlier commit: "ni" was dropped on focus loss, not inserted.
    EXPECT_EQ(controller->document().text(), QStringLiteral("abcか"));
    EXPECT_EQ(controller->textInputConnection(), nullptr);
    EXPECT_EQ(control->imeConnection(), nullptr);
    EXPECT_FALSE(control->testAttribute(Qt::WA_InputMethodEnabled));

    // The connection opens while the document is writable, then has to close without any focus
    // change. The second pair of focus events checks the other path, where focus arrives while the
    // document is already read-only.
    focusIn();
    controller->document().setReadOnly(true);
    controller->notifyListeners();
    EXPECT_EQ(control->imeConnection(), nullptr) << "becoming read-only closes it";
    focusOut();
    focusIn();
    EXPECT_EQ(control->imeConnection(), nullptr) << "a read-only editor never opens one";
}

TEST_F(EditorControlTest, ScrollingShowsTheThumbsFor900Ms)
{
    // Enough lines to overflow the 800 pixel viewport, so that the jumps to 400 and 800 below are
    // within the scroll range.
    QStringList lines;
    for (int i = 0; i < 500; ++i)
        lines << QStringLiteral("line %1").arg(i);
    open(lines.join(QLatin1Char('\n')));
    // Laying the viewport out moved the positions too; let that pulse end.
    advance(900);
    // The hover state is read after a frame has run, here and after each clock step below.
    frames.pumpFrames(1);
    EXPECT_FALSE(control->editorHoverNotifier().value());
    control->viewport()->verticalPosition()->jumpTo(400);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
    EXPECT_EQ(control->scrollbarLineNumberNotifier().value(), int(400 / ScrivelParagraph::defaultLineHeight) + 1);
    // Checks both sides of the limit: at 899 ms the thumbs are still shown, and one more
    // millisecond ends the pulse.
    advance(899);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
    advance(1);
    frames.pumpFrames(1);
    EXPECT_FALSE(control->editorHoverNotifier().value());

    // While the pointer is over the editor the thumbs stay.
    control->viewport()->onPointerInside(true);
    control->viewport()->verticalPosition()->jumpTo(800);
    // More than twice the length of a pulse, so a timer that ignored the pointer would have hidden
    // the thumbs by now.
    advance(2000);
    frames.pumpFrames(1);
    EXPECT_TRUE(control->editorHoverNotifier().value());
}

TEST_F(EditorControlTest, ACompositionTakesEveryKey)
{
    open(QStringLiteral("one two"));
    caretAt(3);
    // The cursor attribute puts the caret after the two preedit letters. The event becomes a delta
    // against the value the platform knows and goes straight to the controller, so this test needs
    // no focus.
    const QInputMethodEvent preedit(QStringLiteral("ni"), {{QInputMethodEvent::Cursor, 2, 1}});
    controller->updateEditingValueWithDeltas({inputMethodEventDelta(controller->platformEditingValue(), preedit)});
    const auto& s = IdeKeymap::editorKeyboardShortcuts();
    // The keys cover deletion, movement, Escape and two shortcuts, because each would otherwise be
    // answered by a different part of the key handler.
    for (auto [key, modifiers] : {std::pair{int(Qt::Key_Backspace), Qt::KeyboardModifiers()},
             std::pair{int(Qt::Key_Left), Qt::KeyboardModifiers()}, std::pair{int(Qt::Key_Escape), Qt::KeyboardModifiers()},
             std::pair{int(s.duplicateLine.key), primaryKey}, std::pair{int(Qt::Key_Slash), primaryKey}}) {
        // False means the editor left the key alone, which lets the input method have it.
        EXPECT_FALSE(press(key, modifiers)) << key;
    }
    // The preedit is kept outside the document, so the text and the selection are as they were
    // before it began.
    EXPECT_EQ(controller->document().text(), QStringLiteral("one two"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(3)));
}

TEST_F(EditorControlTest, PopupsSeeTheirKeysFirstAndTabAndEscapeFollowTheirRules)
{
    open(QStringLiteral("pri"));
    caretAt(3);
    // Entry 0 is selected when the list opens. Down gives 1, Down again wraps to 0, and the later
    // Up wraps back to 1, which is why Tab inserts "private" and replaces the typed "pri".
    controller->language().setSuggestions(QStringList{QStringLiteral("print"), QStringLiteral("private")});
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(control->selectedSuggestionIndex(), 1);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(3))) << "the caret did not move";
    EXPECT_TRUE(press(Qt::Key_Down));
    EXPECT_EQ(control->selectedSuggestionIndex(), 0) << "wraps around";
    press(Qt::Key_Up);
    advance(int(Scrivel::completionListSeenAfterMs)); // the user has read the list
    EXPECT_TRUE(press(Qt::Key_Tab));
    EXPECT_EQ(controller->document().text(), QStringLiteral("private")) << "Tab accepts the selected entry";
    EXPECT_FALSE(controller->language().suggestions().has_value());

    // An empty list is not the same as no list. While the optional holds an empty list it is still
    // open and swallows Tab; once closeSuggestions() has cleared it, Tab indents at the caret.
    controller->language().setSuggestions(QStringList{});
    EXPECT_TRUE(press(Qt::Key_Tab));
    EXPECT_EQ(controller->document().text(), QStringLiteral("private")) << "an empty list: Tab does nothing";
    controller->language().closeSuggestions();
    press(Qt::Key_Tab);
    // The indent is taken from the controller, so the check does not depend on its width.
    EXPECT_EQ(controller->document().text(), QStringLiteral("private") + controller->indentUnit()) << "no list: Tab indents";

    // The code-action popup takes Escape alone.
    control->codeActionsNotifier().setValue(QVariantList{QVariantMap{{QStringLiteral("title"), QStringLiteral("Fix")}}});
    control->notifiers().codeActionPopupOffsetNotifier.setValue(QPointF(10, 10));
    // The find bar and the extra cursor are there as witnesses: the first Escape may close nothing
    // but the popup, and the second must then close both of them.
    control->findController()->setActive(true);
    controller->addMultiCursor(MultiCursor{.character = 1, .line = 0});
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(control->notifiers().codeActionPopupOffsetNotifier.value().has_value());
    EXPECT_TRUE(control->findController()->isActive());
    EXPECT_TRUE(controller->hasMultiCursors());

    // With no popup, one Escape closes everything else.
    control->notifiers().contextMenuOffsetNotifier.setValue(QPointF(5, 5));
    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(control->findController()->isActive());
    EXPECT_FALSE(controller->hasMultiCursors());
    // A closed context menu is marked by the position (-1, -1), whereas the closed code-action
    // popup has an empty optional.
    EXPECT_EQ(control->notifiers().contextMenuOffsetNotifier.value(), QPointF(-1, -1));
}

TEST_F(EditorControlTest, WordMotionAndWordDeletionStopWhereTheyShould)
{
    // stops lists the caret offset after each successive key press, starting at from.
    struct Motion {
        QString text;
        qint64 from;
        bool right;
        QList<qint64> stops;
    };
    // Words and punctuation are separate stops: from 0 in "foo.bar baz" the caret goes to 3 before
    // the dot, 4 after it, 7 at the end of bar and 8 past the space. A line break is a stop of its
    // own in both directions, and a run of Japanese characters counts as one word, from 2 straight
    // to 5.
    for (const Motion& m : {Motion{QStringLiteral("foo.bar baz"), 0, true, {3, 4, 7, 8}},
             Motion{QStringLiteral("foo.bar"), 7, false, {4, 3, 0}}, Motion{QStringLiteral("ab\ncd"), 2, true, {3}},
             Motion{QStringLiteral("ab\ncd"), 3, false, {2}}, Motion{QStringLiteral("x 日本語 y"), 2, true, {5}}}) {
        open(m.text);
        caretAt(m.from);
        for (qint64 stop : m.stops) {
            EXPECT_TRUE(press(m.right ? Qt::Key_Right : Qt::Key_Left, optionKey));
            EXPECT_EQ(controller->selection().extentOffset.value(), stop) << m.text.toStdString();
        }
    }

    // after is the whole text once a single key press has been handled with the caret at the given
    // offset.
    struct Deletion {
        QString text;
        qint64 caret;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString after;
    };
    // Backspace within a line's indentation takes a single space, and at a line start just the
    // line break, joining the lines. Delete reaches further: from 0 in "   foo bar" it takes the
    // spaces and foo, and at the end of "a" the break, the indentation and the x. A change of
    // script ends a word, so only the x goes from the last text.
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
        EXPECT_EQ(controller->document().text(), d.after) << d.text.toStdString();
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
    controller->document().setFoldings(FoldingMap{{2, fold}});
    controller->document().rebuildFoldSortedCache();
    caretAt(controller->document().getLineStartOffset(2).value() + 3);
    EXPECT_TRUE(press(Qt::Key_Down, shiftKey | optionKey));
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{MultiCursor{3, 6}})) << "below the fold";
    press(Qt::Key_Down, shiftKey | optionKey);
    EXPECT_EQ(controller->multiCursors().last(), (MultiCursor{3, 7})) << "below the lowest cursor";

    caretAt(controller->document().getLineStartOffset(7).value());
    controller->clearMultiCursors();
    press(Qt::Key_Up, shiftKey | optionKey);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{MultiCursor{0, 6}})) << "the fold's header above";

    controller->clearMultiCursors();
    caretAt(controller->document().getLineStartOffset(11).value());
    // At the edge the key is still taken although no cursor is added.
    EXPECT_TRUE(press(Qt::Key_Down, shiftKey | optionKey));
    EXPECT_FALSE(controller->hasMultiCursors()) << "nothing below the last line";
    caretAt(0);
    press(Qt::Key_Up, shiftKey | optionKey);
    EXPECT_FALSE(controller->hasMultiCursors()) << "nothing above the first line";
}

TEST_F(EditorControlTest, PageKeysScroll650PxOver300Ms)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i);
    open(lines.join(QLatin1Char('\n')));
    ScrivelScrollPosition* position = control->viewport()->verticalPosition();
    EXPECT_TRUE(press(Qt::Key_PageDown));
    // The key press just starts the animation; the position does not change until the clock moves.
    EXPECT_EQ(position->pixels(), 0);
    advance(150);
    // Half way through the time, only the bounds are checked, so the test does not fix the shape
    // of the easing curve.
    EXPECT_GT(position->pixels(), 0);
    EXPECT_LT(position->pixels(), 650);
    // Brings the total to 310 ms, just past the end, where the position must be exactly the
    // target.
    advance(160);
    EXPECT_DOUBLE_EQ(position->pixels(), 650);
    press(Qt::Key_PageUp);
    advance(310);
    EXPECT_DOUBLE_EQ(position->pixels(), 0);
    // From the very end a further 650 pixels would overshoot, so the target has to be limited to
    // the scroll range.
    position->jumpTo(position->maxScrollExtent());
    press(Qt::Key_PageDown);
    advance(310);
    EXPECT_DOUBLE_EQ(position->pixels(), position->maxScrollExtent()) << "the end stays the end";
}

TEST_F(EditorControlTest, AQuoteTypesOverTheClosingQuoteThatAutoPairingInserted)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret;
        // Typed one by one; "<" and ">" are the Left and Right keys and "\b"
        // is Backspace.
        QString keys;
        QString expected;
        qint64 expectedCaret;
    };
    // Take "'ab<<<>>>'": the first quote inserts a pair with the caret at 1, the letters bring it
    // to 3, three Lefts and three Rights lead to 0 and back to 3, and the last quote steps over
    // the inserted closer to 4. The controller must remember which closers it inserted, even while
    // the caret is away from them.
    const Case cases[] = {
        {"a string typed whole", "", 0, "const s = 'ab';", "const s = 'ab';", 15},
        {"an empty string", "", 0, "''", "''", 2},
        {"double quotes in parentheses", "", 0, "f(\"x\")", "f(\"x\")", 6},
        {"a letter taken back", "", 0, "'abc\b'", "'ab'", 4},
        {"the caret out of the string and back", "", 0, "'ab<<<>>>'", "'ab'", 4},
        // A quote auto-pairing did not insert is no closer: a new pair opens.
        {"a quote that was there before", "\"", 0, "\"", "\"\"\"", 1},
    };
    for (const Case& c : cases) {
        open(c.text);
        caretAt(c.caret);
        // Plain characters are sent with key code 0 and their text, so the test covers the path
        // for typed text and not that for key codes.
        for (const QChar key : c.keys) {
            if (key == u'\b')
                type(Qt::Key_Backspace);
            else if (key == u'<')
                type(Qt::Key_Left);
            else if (key == u'>')
                type(Qt::Key_Right);
            else
                type(0, {}, QString(key));
        }
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedCaret))) << c.name;
    }
}

TEST_F(EditorControlTest, TypingAndShortcutsReachTheDocument)
{
    open(QStringLiteral("value"));
    caretAt(5);
    type(Qt::Key_Exclam, shiftKey, QStringLiteral("!"));
    type(Qt::Key_Return);
    EXPECT_EQ(controller->document().text(), QStringLiteral("value!\n"));
    // The typed character and the line break are separate undo steps, so it takes two undos to get
    // back to "value".
    type(Qt::Key_Z, primaryKey);
    type(Qt::Key_Z, primaryKey);
    EXPECT_EQ(controller->document().text(), QStringLiteral("value"));

    // The primary modifier and Ctrl with / toggle comments whatever the key
    // map binds; not with Shift.
    auto p = parameters();
    // Comment toggling is bound to another key to show that the slash chords work without the
    // binding. With no file path and no language named, the marker is "//".
    p.keyboardShortcuts.toggleComment = ShortcutActivator::primary(Qt::Key_K);
    p.filePath = QString();
    open(QStringLiteral("code"), p);
    EXPECT_TRUE(press(Qt::Key_Slash, controlKey));
    EXPECT_EQ(controller->document().text(), QStringLiteral("// code"));
    press(Qt::Key_Slash, primaryKey | shiftKey);
    EXPECT_EQ(controller->document().text(), QStringLiteral("// code"));
    // The bound key toggles the same state: it removes the marker that the slash chord added.
    EXPECT_TRUE(press(Qt::Key_K, primaryKey));
    EXPECT_EQ(controller->document().text(), QStringLiteral("code"));
}

TEST_F(EditorControlTest, AnUpdateResendsPathAndLanguageToTheRenderBox)
{
    auto p = parameters();
    p.filePath = QString();
    p.language = HighlightGrammar::dart();
    open(QStringLiteral("void main() {}"), p);
    SyntaxHighlighter* first = control->syntaxHighlighter();
    // The control and its render box must share one highlighter object, so pointers are compared
    // here and again after the update.
    EXPECT_EQ(control->renderer()->highlighter().grammarHighlighter(), first);

    // The text is replaced first, as when a host switches files, and the same control then
    // receives the new path and grammar through updateParameters() instead of being built again.
    controller->setText(QStringLiteral("{\"a\": 1}"));
    p.filePath = QStringLiteral("/tmp/other.json");
    p.language = HighlightGrammar::json();
    p.hasLanguageServer = true;
    control->updateParameters(p);
    EXPECT_EQ(control->filePath(), p.filePath);
    EXPECT_EQ(control->language(), HighlightGrammar::json());
    EXPECT_NE(control->syntaxHighlighter(), first) << "the new file's grammar is bound";
    EXPECT_EQ(control->renderer()->highlighter().grammarHighlighter(), control->syntaxHighlighter());
    EXPECT_EQ(control->renderer()->filePath(), p.filePath);
    EXPECT_TRUE(control->renderer()->hasLanguageServer());
}

TEST_F(EditorControlTest, TheNavigationKeyBringsAndTakesTheLinkUnderThePointer)
{
    auto p = parameters();
    p.languageId = QStringLiteral("dart");
    open(QStringLiteral("final v = compute(1);"), p);
    controller->language().setGoToDefinitionHandler([](ScalarOffset, QPointF) {});
    CodeFieldRenderer& box = *control->renderer();
    // The x position is found by laying out the text up to "co" and measuring it, which puts the
    // pointer inside "compute" whatever the font's widths are.
    const QPointF over(CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft
            + box.buildParagraph(QStringLiteral("final v = co"), ScrivelParagraph::unbounded)->maxIntrinsicWidth(),
        box.lineHeight() / 2);
    // Moves the pointer over the word without a modifier. No link appears, but the box now knows
    // the position that the key press below relies on.
    box.handleEvent(QMouseEvent(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, {}));
    EXPECT_FALSE(CodeFieldRenderer::Testing(box).definitionLinkRange());

    // The key without moving the mouse: the word under the pointer. Events
    // are built as the window system sends them: the press before the key
    // counts, the release while it is still held (Qt flips the key's own
    // flag).
    const int key = Qt::Key_Control;
    press(key);
    // "final v = " takes offsets 0 to 9, so the word covers 10 to 17, the end being exclusive.
    EXPECT_EQ(CodeFieldRenderer::Testing(box).definitionLinkRange(), (TextRange{ScalarOffset(10), ScalarOffset(17)}));
    QKeyEvent release(QEvent::KeyRelease, key, primaryKey);
    control->handleKeyEvent(&release);
    EXPECT_FALSE(CodeFieldRenderer::Testing(box).definitionLinkRange());

    // The other modifier key alone changes nothing until the pointer moves.
    box.handleEvent(QMouseEvent(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, primaryKey));
    ASSERT_TRUE(CodeFieldRenderer::Testing(box).definitionLinkRange());
    press(Qt::Key_Meta, primaryKey);
    EXPECT_TRUE(CodeFieldRenderer::Testing(box).definitionLinkRange());
}

TEST_F(EditorControlTest, EveryEditOverASelectionIsAnnounced)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("P"));
    struct Case {
        const char* kind;
        std::function<void()> edit;
        QString after;
        qint64 caret;
    };
    // The selection 4 to 7 is "two". Edits that insert one character leave the caret at 5, plain
    // deletions at 4 with both spaces kept. The lambdas go through the fixture, so they act on the
    // control that open() has just created for their case.
    const Case cases[] = {
        {"type", [this] { type(Qt::Key_X, {}, QStringLiteral("x")); }, QStringLiteral("one x three"), 5},
        {"Enter", [this] { type(Qt::Key_Return); }, QStringLiteral("one \n three"), 5},
        {"paste", [this] { type(Qt::Key_V, primaryKey); }, QStringLiteral("one P three"), 5},
        {"Backspace", [this] { type(Qt::Key_Backspace); }, QStringLiteral("one  three"), 4},
        {"Delete", [this] { type(Qt::Key_Delete); }, QStringLiteral("one  three"), 4},
        {"input method commit",
            [this] {
                // The text-input connection exists only while the control has focus, so it is
                // opened before the commit is sent.
                focusIn();
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("か"));
                QCoreApplication::sendEvent(control.get(), &commit);
            },
            QStringLiteral("one か three"), 5},
    };
    for (const Case& c : cases) {
        open(QStringLiteral("one two three"));
        controller->setSelection(TextSelection{ScalarOffset(4), ScalarOffset(7)});
        const qint64 versionBefore = controller->document().version();
        // Counts the notifications at which the new text is already in place. One sent too early,
        // with the old text still there, does not count.
        int announced = 0;
        // Serves as the connection's context: when it goes out of scope at the end of the pass,
        // the connection ends, and the lambda's references to announced and c are not used after
        // that.
        QObject listener;
        QObject::connect(controller.get(), &ScrivelController::changed, &listener, [&] {
            // What a listener reads at the announcement is the new text.
            if (controller->document().text() == c.after)
                ++announced;
        });
        c.edit();
        EXPECT_EQ(controller->document().text(), c.after) << c.kind;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.caret))) << c.kind;
        // An edit may raise the version more than once, for example as a deletion and an
        // insertion, so the check is that it grew, not by how much.
        EXPECT_GT(controller->document().version(), versionBefore) << c.kind;
        EXPECT_GE(announced, 1) << c.kind << ": the change was not announced";
    }
}

// Off macOS the editor's chords are the Ctrl key's, as the platform's users
// expect: each row is the chord's label, where the program takes it from (an
// entry of the editor's shortcut set or a row of the key map, bound by the
// window) and what it does in the editor from "alpha beta\ngamma" with the
// caret at 3.
TEST_F(EditorControlTest, CtrlLeadsTheEditorsShortcutsOffMacOs)
{
    if (hostShortcutPlatform() == ShortcutPlatform::mac)
        GTEST_SKIP() << "macOS binds Command";
    const QString text = QStringLiteral("alpha beta\ngamma");
    using Entry = ShortcutActivator ScrivelKeyboardShortcuts::*;
    // entry is a pointer to a member of the shortcut set, which lets a row name the field its
    // label comes from. Rows may have an entry, a binding or both, and the loop checks what is
    // there.
    struct Case {
        QString chord;
        Entry entry; // null: a row of the key map
        std::optional<IdeKeyBindingId> binding;
        int key;
        Qt::KeyboardModifiers modifiers;
        TextSelection after;
        QString textAfter;
        bool takenByEditor = true; // false: left to the window's shortcut
    };
    using S = ScrivelKeyboardShortcuts;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The text is 16 characters long with the caret at 3 inside "alpha". Word moves therefore lead
    // to 0 and 5, and word deletion takes "alp" backwards or "ha" forwards, not the whole word.
    // The last two rows are the window's, so the editor must leave their events unaccepted.
    const Case cases[] = {
        {"Ctrl+Home", &S::goToDocumentStart, {}, Qt::Key_Home, ctrl, TextSelection::collapsed(ScalarOffset(0)), text},
        {"Ctrl+End", &S::goToDocumentEnd, {}, Qt::Key_End, ctrl, TextSelection::collapsed(ScalarOffset(16)), text},
        {"Ctrl+Shift+Home", &S::selectToDocumentStart, {}, Qt::Key_Home, ctrl | shiftKey, TextSelection{ScalarOffset(3), ScalarOffset(0)}, text},
        {"Ctrl+Shift+End", &S::selectToDocumentEnd, {}, Qt::Key_End, ctrl | shiftKey, TextSelection{ScalarOffset(3), ScalarOffset(16)}, text},
        {"Ctrl+←", &S::moveWordLeft, {}, Qt::Key_Left, ctrl, TextSelection::collapsed(ScalarOffset(0)), text},
        {"Ctrl+→", &S::moveWordRight, {}, Qt::Key_Right, ctrl, TextSelection::collapsed(ScalarOffset(5)), text},
        {"Ctrl+Shift+←", &S::selectWordLeft, {}, Qt::Key_Left, ctrl | shiftKey, TextSelection{ScalarOffset(3), ScalarOffset(0)}, text},
        {"Ctrl+Shift+→", &S::selectWordRight, {}, Qt::Key_Right, ctrl | shiftKey, TextSelection{ScalarOffset(3), ScalarOffset(5)}, text},
        {"Ctrl+Backspace", &S::deleteWordBackward, {}, Qt::Key_Backspace, ctrl, TextSelection::collapsed(ScalarOffset(0)),
            QStringLiteral("ha beta\ngamma")},
        {"Ctrl+Del", &S::deleteWordForward, {}, Qt::Key_Delete, ctrl, TextSelection::collapsed(ScalarOffset(3)),
            QStringLiteral("alp beta\ngamma")},
        {"Ctrl+Space", &S::triggerSuggest, IdeKeyBindingId::triggerSuggest, Qt::Key_Space, ctrl,
            TextSelection::collapsed(ScalarOffset(3)), text},
        {"Ctrl+F", &S::find, IdeKeyBindingId::findInFile, Qt::Key_F, ctrl, TextSelection::collapsed(ScalarOffset(3)), text},
        {"Ctrl+S", nullptr, IdeKeyBindingId::save, Qt::Key_S, ctrl, TextSelection::collapsed(ScalarOffset(3)), text, false},
        {"Ctrl+Shift+F", nullptr, IdeKeyBindingId::findInFiles, Qt::Key_F, ctrl | shiftKey, TextSelection::collapsed(ScalarOffset(3)),
            text, false},
    };
    const ScrivelKeyboardShortcuts shortcuts = IdeKeymap::editorKeyboardShortcuts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chord.toStdString());
        if (c.entry) {
            EXPECT_EQ(formatShortcutActivator(shortcuts.*c.entry), c.chord);
        }
        if (c.binding) {
            // The label the program shows and the chord the window binds.
            EXPECT_EQ(IdeKeymap::shortcutLabelFor(*c.binding), c.chord);
            const ShortcutActivator bound = IdeKeymap::activatorFor(*c.binding);
            // The chord is compared as Qt will match it, key and modifiers together, so a right
            // label over a wrong binding still fails.
            EXPECT_EQ(QKeyCombination(bound.qtModifiers(), bound.key), QKeyCombination(c.modifiers, Qt::Key(c.key)));
        }
        open(text);
        caretAt(3);
        // The key's text as the platform sends it with Ctrl held: never typed.
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.key == Qt::Key_Space ? QStringLiteral(" ") : QString());
        QCoreApplication::sendEvent(control.get(), &event);
        EXPECT_EQ(event.isAccepted(), c.takenByEditor);
        EXPECT_EQ(controller->selection(), c.after);
        EXPECT_EQ(controller->document().text(), c.textAfter);
        // Ctrl+Shift+F uses the same key as Ctrl+F, so takenByEditor is part of the condition: the
        // find bar opens for the plain chord alone.
        EXPECT_EQ(control->findController()->isActive(), c.key == Qt::Key_F && c.takenByEditor);
    }
    // The Super key (Qt's Meta) is not Ctrl: no move to the document's end.
    caretAt(3);
    press(Qt::Key_End, Qt::MetaModifier);
    // The check allows a move within the line, or none, as long as the caret does not reach the
    // end of the document at 16.
    EXPECT_LT(controller->selection().extentOffset.value(), 16);
    // Undo is Ctrl+Z.
    caretAt(5);
    type(Qt::Key_Exclam, shiftKey, QStringLiteral("!"));
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller->document().text(), text);
}

TEST_F(EditorControlTest, TheListedShortcutsOfTheEditorDoTheirActions)
{
    // Each row of the shortcut list the control answers, pressed as the
    // list shows it; a chord the control left alone would type its letter.
    const auto pressRow = [this](IdeKeyBindingId id, const QString& text = {}) {
        const ShortcutActivator chord = IdeKeymap::activatorFor(id);
        type(chord.key, chord.qtModifiers(), text);
    };
    const QString text = QStringLiteral("alpha beta alpha\nline two");
    ScrivelParameters p = parameters();
    // This snippet is the one suggestion the test expects when the list is opened at the end.
    p.customCodeSnippets = {CustomCodeSnippet{QStringLiteral("block"), QStringLiteral("{\n}"), {}}};
    open(text, p);
    caretAt(1);

    // The first press selects the word around the caret, 0 to 5. The next finds "alpha" at 11 to
    // 16, and the third wraps to the first again. The selection moves from one match to the next.
    pressRow(IdeKeyBindingId::selectNextOccurrence, QStringLiteral("j"));
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(5)})) << "the word at the caret";
    pressRow(IdeKeyBindingId::selectNextOccurrence, QStringLiteral("j"));
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(11), ScalarOffset(16)})) << "its next occurrence";
    pressRow(IdeKeyBindingId::selectNextOccurrence, QStringLiteral("j"));
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(5)})) << "round from the start";
    EXPECT_EQ(controller->document().text(), text) << "nothing typed over the selection";

    caretAt(1);
    pressRow(IdeKeyBindingId::duplicateLine, QStringLiteral("d"));
    EXPECT_EQ(controller->document().getLineText(1), QStringLiteral("alpha beta alpha"));
    EXPECT_EQ(controller->document().lineCount(), 3);

    const QString beforeComment = controller->document().text();
    pressRow(IdeKeyBindingId::toggleComment, QStringLiteral("/"));
    EXPECT_NE(controller->document().text(), beforeComment) << "the line is commented";
    pressRow(IdeKeyBindingId::toggleComment, QStringLiteral("/"));
    EXPECT_EQ(controller->document().text(), beforeComment) << "and uncommented";

    // With the caret at the start there is no word to filter by, so the snippet is listed as it
    // is. The text is compared afterwards because an unhandled chord would have inserted its
    // space.
    caretAt(0);
    pressRow(IdeKeyBindingId::triggerSuggest, QStringLiteral(" "));
    EXPECT_EQ(controller->language().suggestions(), QStringList{QStringLiteral("block")}) << "the list opens";
    EXPECT_EQ(controller->document().text(), beforeComment);
}

TEST(IdeKeymapTest, ThirteenRowsPerPlatformAndTheirLabels)
{
    struct Case {
        IdeKeyBindingId id;
        QString mac;
        QString other;
    };
    // Both labels are written out in full, so a change to a chord on one platform has to be made
    // here as well.
    const Case cases[] = {{IdeKeyBindingId::send, "⌘↩", "Ctrl+Enter"}, {IdeKeyBindingId::findInFile, "⌘F", "Ctrl+F"},
        {IdeKeyBindingId::findInFiles, "⇧⌘F", "Ctrl+Shift+F"}, {IdeKeyBindingId::toggleComment, "⌘/", "Ctrl+/"},
        {IdeKeyBindingId::save, "⌘S", "Ctrl+S"}, {IdeKeyBindingId::selectNextOccurrence, "⌥J", "Alt+J"},
        {IdeKeyBindingId::duplicateLine, "⌘D", "Ctrl+D"}, {IdeKeyBindingId::goToDefinition, "F12", "F12"},
        {IdeKeyBindingId::findReferences, "⇧F12", "Shift+F12"}, {IdeKeyBindingId::renameSymbol, "F2", "F2"},
        {IdeKeyBindingId::quickFix, "⌘.", "Ctrl+."}, {IdeKeyBindingId::formatDocument, "⌥⇧F", "Alt+Shift+F"},
        {IdeKeyBindingId::triggerSuggest, "⌃Space", "Ctrl+Space"}};
    for (ShortcutPlatform platform : {ShortcutPlatform::mac, ShortcutPlatform::other}) {
        const auto& rows = IdeKeymap::bindings(platform);
        ASSERT_EQ(rows.size(), 13);
        for (const Case& c : cases) {
            EXPECT_EQ(IdeKeymap::shortcutLabelFor(c.id, platform), platform == ShortcutPlatform::mac ? c.mac : c.other)
                << int(c.id);
            // The id's numeric value is the index into the table, so a new id needs its row at the
            // same place in the tables of both platforms.
            EXPECT_EQ(rows[int(c.id)].id, c.id) << "rows in declaration order";
            // A row's label is the command's name and is the same on both platforms; the chords
            // are what differs.
            EXPECT_EQ(rows[int(c.id)].label, IdeKeymap::bindings(ShortcutPlatform::mac)[int(c.id)].label);
        }
    }
    // What the program shows is the table of the platform it runs on.
    EXPECT_EQ(IdeKeymap::shortcutLabelFor(IdeKeyBindingId::findInFiles),
        IdeKeymap::shortcutLabelFor(IdeKeyBindingId::findInFiles, hostShortcutPlatform()));
    if (hostShortcutPlatform() == ShortcutPlatform::other) {
        EXPECT_EQ(IdeKeymap::displayLabelFor(IdeKeyBindingId::save), QStringLiteral("Save — Ctrl+S"));
    }

    struct Label {
        ShortcutActivator activator;
        QString mac;
        QString other;
    };
    // On macOS the modifiers are written as symbols without separators, in the order control,
    // option, shift, command. Elsewhere they are words joined by "+", and the meta flag reads
    // Meta. The key names differ too, as in "esc" and "Esc".
    for (const Label& l : {Label{ShortcutActivator{Qt::Key_K, true, true, true, true}, "⌃⌥⇧⌘K", "Ctrl+Alt+Shift+Meta+K"},
             Label{ShortcutActivator{Qt::Key_Escape}, "esc", "Esc"},
             Label{ShortcutActivator{Qt::Key_Backspace, true}, "⌃⌫", "Ctrl+Backspace"},
             Label{ShortcutActivator{Qt::Key_Delete, false, false, true}, "⌥⌦", "Alt+Del"}}) {
        EXPECT_EQ(formatShortcutActivator(l.activator, ShortcutPlatform::mac), l.mac);
        EXPECT_EQ(formatShortcutActivator(l.activator, ShortcutPlatform::other), l.other);
    }
    EXPECT_EQ(IdeKeymap::displayLabelFor(IdeKeyBindingId::save, ShortcutPlatform::mac), QStringLiteral("Save — ⌘S"));
    // The primary modifier stands last before the key on macOS and first elsewhere, so the same
    // arguments give the parts in a different order.
    EXPECT_EQ(IdeKeymap::primaryModifierShortcut(Qt::Key_L, true, true, ShortcutPlatform::mac), QStringLiteral("⌥⇧⌘L"));
    EXPECT_EQ(IdeKeymap::primaryModifierShortcut(Qt::Key_L, true, true, ShortcutPlatform::other),
        QStringLiteral("Ctrl+Alt+Shift+L"));

    // Activators match their exact modifiers, on presses only.
    const ShortcutActivator save = IdeKeymap::activatorFor(IdeKeyBindingId::save);
    // The keypad flag tells where a key sits and is ignored in the match. An extra Shift is not,
    // nor is Meta in place of the primary modifier, and a release of the very same chord is
    // refused.
    EXPECT_TRUE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, primaryKey)));
    EXPECT_TRUE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, primaryKey | Qt::KeypadModifier)));
    EXPECT_FALSE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, primaryKey | shiftKey)));
    EXPECT_FALSE(save.accepts(QKeyEvent(QEvent::KeyPress, Qt::Key_S, Qt::MetaModifier)));
    EXPECT_FALSE(save.accepts(QKeyEvent(QEvent::KeyRelease, Qt::Key_S, primaryKey)));
}

TEST(EditorModifiersTest, QtsControlIsCommandOnMacAndCtrlElsewhere)
{
    struct Case {
        Qt::KeyboardModifiers qt;
        ShortcutPlatform platform;
        bool control;
        bool meta;
        bool primaryAlone;
    };
    // On macOS Qt's Control sets meta and Qt's Meta sets control; elsewhere they map straight
    // across. primaryAlone fails as soon as the other of the two is held as well, as the last row
    // shows with both.
    for (const Case& c : {Case{Qt::ControlModifier, ShortcutPlatform::mac, false, true, true},
             Case{Qt::MetaModifier, ShortcutPlatform::mac, true, false, false},
             Case{Qt::ControlModifier, ShortcutPlatform::other, true, false, true},
             Case{Qt::MetaModifier, ShortcutPlatform::other, false, true, false},
             Case{Qt::ControlModifier | Qt::MetaModifier, ShortcutPlatform::other, true, true, false}}) {
        const EditorModifiers m = EditorModifiers::of(c.qt, c.platform);
        EXPECT_EQ(m.control, c.control) << c.qt.toInt() << int(c.platform);
        EXPECT_EQ(m.meta, c.meta) << c.qt.toInt() << int(c.platform);
        EXPECT_EQ(m.primaryAlone(c.platform), c.primaryAlone) << c.qt.toInt() << int(c.platform);
    }
    // Every activator of the editor and the key map binds, on its platform,
    // the Qt modifiers it then accepts.
    for (ShortcutPlatform platform : {ShortcutPlatform::mac, ShortcutPlatform::other}) {
        QList<ShortcutActivator> activators;
        for (const IdeKeyBinding& binding : IdeKeymap::bindings(platform))
            activators << binding.activator;
        const ScrivelKeyboardShortcuts s = IdeKeymap::editorKeyboardShortcuts(platform);
        activators << s.goToDocumentStart << s.selectToDocumentEnd << s.moveWordLeft << s.deleteWordBackward
                   << s.signatureHelp << s.addCursorBelow << s.find;
        for (const ShortcutActivator& a : activators) {
            const EditorModifiers m = EditorModifiers::of(a.qtModifiers(platform), platform);
            EXPECT_TRUE(m.control == a.control && m.meta == a.meta && m.shift == a.shift && m.alt == a.alt)
                << formatShortcutActivator(a, platform).toStdString();
        }
    }
    // The activator differs between the platforms, with control set on one and meta on the other,
    // yet both give the same Qt modifiers because Qt makes the swap itself.
    EXPECT_EQ(IdeKeymap::activatorFor(IdeKeyBindingId::findInFiles, ShortcutPlatform::other).qtModifiers(ShortcutPlatform::other),
        Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(IdeKeymap::activatorFor(IdeKeyBindingId::findInFiles, ShortcutPlatform::mac).qtModifiers(ShortcutPlatform::mac),
        Qt::ControlModifier | Qt::ShiftModifier) << "Qt's Control is the Command key there";
}
