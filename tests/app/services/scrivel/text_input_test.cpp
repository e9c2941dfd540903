// The text-input bridge and input-method composition, driven by synthetic
// input-method events read through the same translation the editor control
// uses: what reaches the document, what is sent back, and undo.

#include "controller_fixture.h"

#include "services/scrivel/scalar_offsets.h"
#include "services/scrivel/input_method_event.h"

#include <QInputMethodEvent>
#include <QStringList>

namespace {

// Plays the platform's side: each editing state the controller sends is kept in order, so tests
// can count the sends and compare the newest with the controller's own value.
class RecordingConnection final : public ScrivelTextInputConnection {
public:
    bool isCurrent() const override { return current; }
    void setEditingState(const TextInputValue& value) override { sent.append(value); }
    void connectionClosedReceived() override { ++closes; }

    bool current = true;
    int closes = 0;
    QList<TextInputValue> sent;
};

class RecordingFocus final : public ScrivelInputFocus {
public:
    bool hasFocus() const override { return focused; }
    void requestFocus() override { focused = true; }
    void unfocus() override { focused = false; }

    bool focused = true;
};

QString tenLines()
{
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(u'\n');
}

} // namespace

class TextInputTest : public ControllerFixture {
protected:
    TextInputTest()
    {
        controller->setTextInputConnection(&connection);
        controller->setInputFocus(&focus);
        controller->setImeResetHandler([this] { ++resets; });
    }
    // The recorders are members of this class and die before the base fixture does, so the
    // controller has to let go of both pointers here rather than keep them into its own teardown.
    ~TextInputTest() override
    {
        controller->setTextInputConnection(nullptr);
        controller->setInputFocus(nullptr);
    }

    // Leaves nothing over from the setup: the history is emptied so that a later canUndo() speaks
    // only of the test's own edits, and `sent` is emptied last so that syncs caused by opening are
    // not counted. The caret is in scalars, not UTF-16 units.
    void open(const QString& text, qint64 caret)
    {
        controller->setText(text);
        history.clear();
        controller->setSelection(TextSelection::collapsed(ScalarOffset(caret)));
        connection.sent.clear();
    }
    void openAtLine(const QString& text, qint64 line, qint64 column = 0)
    {
        controller->setText(text);
        open(text, controller->document().getLineStartOffset(line).value() + column);
    }
    void send(const QInputMethodEvent& event)
    {
        // The delta is worked out against the value the platform is held to have at this moment,
        // so events must go one by one; two deltas built up front would both start from the same
        // old value.
        controller->updateEditingValueWithDeltas(
            {inputMethodEventDelta(controller->platformEditingValue(), event)});
    }
    void compose(const QString& preedit)
    {
        // The Cursor attribute puts the caret behind the preedit; a length of 1 makes it visible,
        // where 0 would hide it.
        send(QInputMethodEvent(preedit, {{QInputMethodEvent::Cursor, int(preedit.size()), 1}}));
    }
    void commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        send(event);
    }

    RecordingConnection connection;
    RecordingFocus focus;
    int resets = 0;
};

TEST_F(TextInputTest, CommittedTypingIsSentBackOnlyWhenThePlatformsTextDiverges)
{
    openAtLine(tenLines(), 5, 2);
    const qint64 caret = controller->selection().extentOffset.value();

    commit(QStringLiteral("a"));
    EXPECT_EQ(controller->document().getLineText(5), QStringLiteral("liane 5"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(caret + 1)));
    EXPECT_TRUE(connection.sent.isEmpty()) << "the platform already holds the new projection";

    // The editor closes the bracket the platform typed: the platform learns.
    commit(QStringLiteral("("));
    EXPECT_EQ(controller->document().getLineText(5), QStringLiteral("lia()ne 5"));
    ASSERT_EQ(connection.sent.size(), 1);
    EXPECT_EQ(connection.sent.last(), controller->currentTextEditingValue());
    EXPECT_EQ(controller->lastSentSelection(), connection.sent.last().selection);

    // A selection report equal to the one just sent is its echo.
    send(QInputMethodEvent(QString(), {{QInputMethodEvent::Selection, int(connection.sent.last().selection.extentOffset.value()), 0}}));
    EXPECT_TRUE(controller->lastSentSelection().has_value());
    const qint64 projectionStart = controller->projectionStart().value();
    send(QInputMethodEvent(QString(), {{QInputMethodEvent::Selection, 1, 2}}));
    EXPECT_FALSE(controller->lastSentSelection().has_value());
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(projectionStart + 1), ScalarOffset(projectionStart + 3)}));
    EXPECT_EQ(connection.sent.size(), 1) << "a selection report sends nothing back";
}

TEST_F(TextInputTest, ACompositionStaysOutOfTheDocumentAndUndoesAsOneStep)
{
    open(QStringLiteral("let  = 1;"), 4);
    for (const QString& typed : {QStringLiteral("k"), QStringLiteral("ka"), QStringLiteral("kan")}) {
        compose(typed);
        EXPECT_EQ(controller->document().text(), QStringLiteral("let  = 1;")) << typed.toStdString();
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(4))) << typed.toStdString();
        ASSERT_TRUE(controller->view().composition()) << typed.toStdString();
        // The preedit lives in the view only. Its anchor stays at 4, between the two spaces, while
        // the text grows, and its own caret follows the end of the typed text.
        EXPECT_EQ(*controller->view().composition(), (ImeComposition{ScalarOffset(4), typed, int(typed.size()), typed}));
    }
    EXPECT_TRUE(connection.sent.isEmpty()) << "nothing is synced while composing";

    commit(QStringLiteral("漢"));
    EXPECT_FALSE(controller->hasActiveComposition());
    EXPECT_EQ(controller->document().text(), QStringLiteral("let 漢 = 1;"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(5)));

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), QStringLiteral("let  = 1;"));
    EXPECT_FALSE(history.canUndo()) << "the composition was one step";
}

// Composing over a selection takes the selected text out of the document at once, and the later
// commit joins that removal in one undo step. The platform's own text may or may not still hold
// the word; either way it must go exactly once.
TEST_F(TextInputTest, ComposingOverASelectionDeletesItOnceWhetherOrNotThePlatformKeepsIt)
{
    struct Case {
        QString text;
        bool platformKeepsWord;
        QString whileComposing;
        QString committed;
    };
    // The third: the text after the selection repeats it, and must stay.
    for (const Case& c : {Case{QStringLiteral("say word now"), false, QStringLiteral("say  now"), QStringLiteral("say 字 now")},
             Case{QStringLiteral("say word now"), true, QStringLiteral("say  now"), QStringLiteral("say 字 now")},
             Case{QStringLiteral("say wordword"), false, QStringLiteral("say word"), QStringLiteral("say 字word")}}) {
        SCOPED_TRACE(c.text.toStdString() + (c.platformKeepsWord ? " kept" : " replaced"));
        open(c.text, 0);
        // In the third case, removing 4 to 8 from "say wordword" leaves another "word" at 4.
        // Finding the word there therefore doesn't prove that the platform kept it, and a second
        // deletion would leave only "say ".
        controller->setSelection(TextSelection{ScalarOffset(4), ScalarOffset(8)});
        if (c.platformKeepsWord) {
            // The platform leaves the selected word and composes after it.
            TextInputDelta composing;
            composing.kind = TextInputDelta::Kind::insertion;
            // The old text still holds the word, so "z" goes in at 8, yet the composition must end
            // up anchored at 4. In this single ASCII line UTF-16 offsets equal document scalars.
            composing.oldText = controller->currentTextEditingValue().text;
            composing.range = Utf16Range::collapsed(Utf16Offset(8));
            composing.text = QStringLiteral("z");
            composing.selection = Utf16Selection::collapsed(Utf16Offset(9));
            composing.composing = {Utf16Offset(8), Utf16Offset(9)};
            controller->updateEditingValueWithDeltas({composing});
        } else {
            compose(QStringLiteral("z"));
        }
        EXPECT_EQ(controller->document().text(), c.whileComposing);
        ASSERT_TRUE(controller->view().composition());
        EXPECT_EQ(controller->view().composition()->offset, ScalarOffset(4));

        commit(QStringLiteral("字"));
        EXPECT_EQ(controller->document().text(), c.committed);
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(controller->document().text(), c.text) << "one undo restores the word";
        EXPECT_FALSE(history.canUndo());
    }
}

// A click during a composition writes the preedit into the document at its anchor. The click's
// offset refers to the text without the preedit, so a place behind the anchor shifts by the
// preedit's length: with "ka" at 3, 8 becomes 10, while 1 stays 1.
TEST_F(TextInputTest, MovingTheSelectionCommitsTheCompositionInPlace)
{
    struct Case {
        qint64 click;
        qint64 caretAfter;
    };
    for (const Case& c : {Case{8, 10}, Case{1, 1}}) {
        SCOPED_TRACE(c.click);
        open(QStringLiteral("one two three"), 3);
        resets = 0;
        compose(QStringLiteral("ka"));
        controller->setSelection(TextSelection::collapsed(ScalarOffset(c.click)));
        EXPECT_FALSE(controller->hasActiveComposition());
        EXPECT_EQ(controller->document().text(), QStringLiteral("oneka two three"));
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.caretAfter)));
        EXPECT_EQ(resets, 1) << "the platform's state is discarded";
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(controller->document().text(), QStringLiteral("one two three"));
    }
}

// Committed text survives the close and uncommitted text does not: "d" stays, "ni" goes. The undo
// group of the composition must be released as well, or it would take in edits made later.
TEST_F(TextInputTest, ClosingTheConnectionDropsTheComposingText)
{
    open(QStringLiteral("abc"), 3);
    commit(QStringLiteral("d"));
    compose(QStringLiteral("ni"));
    controller->connectionClosed();
    EXPECT_FALSE(controller->hasActiveComposition());
    EXPECT_EQ(controller->document().text(), QStringLiteral("abcd"));
    EXPECT_EQ(connection.closes, 1);
    EXPECT_FALSE(focus.focused);
    EXPECT_EQ(controller->textInputConnection(), nullptr);
    EXPECT_FALSE(internals().compositionUndoGroup().has_value());
}

TEST_F(TextInputTest, TheProjectionIsTheCaretsLinesOrARunAroundTheSelection)
{
    const QString text = tenLines();
    struct Case {
        qint64 caretLine;
        qint64 firstLine;
        qint64 lastLine;
    };
    for (const Case& c : {Case{5, 3, 7}, Case{0, 0, 2}, Case{9, 7, 9}}) {
        openAtLine(text, c.caretLine);
        const TextInputValue value = controller->currentTextEditingValue();
        EXPECT_EQ(controller->projectionStart(), controller->document().getLineStartOffset(c.firstLine)) << c.caretLine;
        EXPECT_EQ(value.text, text.split(u'\n').mid(c.firstLine, c.lastLine - c.firstLine + 1).join(u'\n'));
    }

    // A line longer than 4096 units: 4096 scalars around the caret, in
    // scalars even where the text holds pairs.
    const QString longLine = QStringLiteral("head\n") + QString(4000, u'x') + QStringLiteral("😀") + QString(16000, u'y');
    // The window starts at 10000 - 2048 = 7952. The emoji at 4005 lies before it and is one scalar
    // but two units, so counting the caret in units would be off by one.
    open(longLine, 10000);
    TextInputValue value = controller->currentTextEditingValue();
    EXPECT_EQ(controller->projectionStart().value(), 7952);
    EXPECT_EQ(ScalarOffsets::utf16ToScalarOffset(value.text, value.text.size()), 4096);
    EXPECT_EQ(value.selection, Utf16Selection::collapsed(Utf16Offset(2048)));

    // Typing there lands at the caret.
    commit(QStringLiteral("Q"));
    EXPECT_EQ(controller->document().text().mid(10000 + 1, 1), QStringLiteral("Q")) << "one pair before the caret";
}

// Each edit restarts the wait. The second comes at 30 ms, so nothing has gone out at 79 ms, and at
// 80 ms a single value with both letters is sent; a timer kept from the first edit would have
// fired at 50 ms.
TEST_F(TextInputTest, EditsAtAllCaretsAreSyncedOnceAfter50Ms)
{
    open(tenLines(), 2);
    controller->addMultiCursor(MultiCursor{.character = 2, .line = 3});
    connection.sent.clear();
    controller->insertAtAllCursors(QStringLiteral("a"));
    advance(30);
    controller->insertAtAllCursors(QStringLiteral("b"));
    advance(49);
    EXPECT_TRUE(connection.sent.isEmpty());
    advance(1);
    ASSERT_EQ(connection.sent.size(), 1);
    EXPECT_TRUE(connection.sent.last().text.startsWith(QStringLiteral("liab")));

    // A connection that is no longer the platform's receives nothing.
    connection.current = false;
    controller->insertAtAllCursors(QStringLiteral("c"));
    advance(50);
    EXPECT_EQ(connection.sent.size(), 1);
}

TEST_F(TextInputTest, TheDisplayTextFollowsApostropheSeparators)
{
    open(QString(), 0);
    // The rounds share one composition, each preedit replacing the one before, and the last two
    // shorten it again. An apostrophe between letters is left out of the display, while one at the
    // end still shows: "xi'an'" gives "xian'".
    for (const auto& [composing, display] : {std::pair{QStringLiteral("xi"), QStringLiteral("xi")},
             std::pair{QStringLiteral("xi'an"), QStringLiteral("xian")},
             std::pair{QStringLiteral("xi'an'"), QStringLiteral("xian'")},
             std::pair{QStringLiteral("xi'an"), QStringLiteral("xian")},
             std::pair{QStringLiteral("xi'a"), QStringLiteral("xia")}}) {
        compose(composing);
        ASSERT_TRUE(controller->view().composition()) << composing.toStdString();
        EXPECT_EQ(controller->view().composition()->displayText, display) << composing.toStdString();
    }
}

// A commit, a preedit and a whole value are each tried. The composition is checked separately
// because a preedit stays out of the document, so comparing the text alone would not notice one.
TEST_F(TextInputTest, ReportsWhileReadOnlyChangeNothing)
{
    open(QStringLiteral("abc"), 3);
    controller->document().setReadOnly(true);
    commit(QStringLiteral("d"));
    compose(QStringLiteral("e"));
    controller->updateEditingValue({QStringLiteral("zzz"), Utf16Selection::collapsed(Utf16Offset(0))});
    EXPECT_EQ(controller->document().text(), QStringLiteral("abc"));
    EXPECT_FALSE(controller->hasActiveComposition());
}

TEST_F(TextInputTest, AWholeValueReplacesOnlyWhatChanged)
{
    openAtLine(tenLines(), 5);
    TextInputValue value = controller->currentTextEditingValue();
    value.text.replace(QStringLiteral("line 5"), QStringLiteral("line 55"));
    value.selection = Utf16Selection::collapsed(Utf16Offset(value.text.indexOf(QStringLiteral("55")) + 2));
    controller->updateEditingValue(value);
    EXPECT_EQ(controller->document().getLineText(5), QStringLiteral("line 55"));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(controller->document().getLineStartOffset(5).value() + 7)));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), tenLines());
}
