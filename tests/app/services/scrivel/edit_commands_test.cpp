// Edit commands: typing through the buffer with its auto-closing and
// indentation rules, the delete keys, the commands for several carets, the
// platform replacement and the clipboard.

#include "controller_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using EditCommandsTest = ControllerFixture;

// Text typed through the controller is first held in a buffer, and document().text() already
// includes it while the rope does not. Comparing the two shows when the buffer is written out.
TEST_F(EditCommandsTest, TypingStaysInTheBufferUntilItRestsFor100Ms)
{
    controller->setText("x\n");
    placeCaret(2);
    // The 60 ms steps add up to 300 ms, yet nothing is written during the loop: each key restarts
    // the 100 ms wait. A wait counted from the first key would end at the second step.
    for (const char* key : {"h", "e", "l", "l", "o"}) {
        type(key);
        advance(60);
    }
    EXPECT_EQ(controller->document().text(), "x\nhello");
    EXPECT_EQ(documentInternals().rope().getText(), "x\n");
    // The loop ended with 60 ms after the last letter, so this brings the rest to 99 ms, one short
    // of the limit.
    advance(39);
    EXPECT_EQ(documentInternals().rope().getText(), "x\n");
    advance(1);
    EXPECT_EQ(documentInternals().rope().getText(), "x\nhello");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(7)));
    // Typed within 500 ms of each other, the letters are one undo entry.
    EXPECT_EQ(history.undoStack().size(), 1u);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), "x\n");
}

// An opener inserts its partner behind the caret, and typing that partner next moves the caret
// over it instead of inserting a second one.
TEST_F(EditCommandsTest, OpenersCloseThemselvesAndClosersAreTypedOver)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret;
        // Typed with no clock advance in between, so the second key meets a pair that is still in
        // the buffer.
        QStringList keys;
        QString expected;
        qint64 expectedCaret;
    };
    // The quote row shows that a quote is not stepped over just because the next character is one.
    // Typing at 0 in a text of one quote inserts a whole pair before it, which gives three quotes
    // and a caret at 1. The last row has no closer after the caret, so the typed one is inserted
    // as a plain character.
    const Case cases[] = {
        {"parenthesis pair", "", 0, {"("}, "()", 1},
        {"closer typed over at once", "", 0, {"(", ")"}, "()", 2},
        {"bracket pair after a letter", "f", 1, {"["}, "f[]", 2},
        {"brace pair then a letter", "", 0, {"{", "a"}, "{a}", 2},
        {"quote before a quote opens a pair", "\"", 0, {"\""}, "\"\"\"", 1},
        {"apostrophe pair", "", 0, {"'"}, "''", 1},
        {"a closer with nothing to type over", "a", 1, {")"}, "a)", 2},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        placeCaret(c.caret);
        for (const QString& key : c.keys)
            type(key);
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedCaret))) << c.name;
    }
    // A closer typed over after the buffer was written out still moves over.
    controller->setText("");
    type("(");
    // 150 ms is past the 100 ms rest, so the pair is in the rope when the closer arrives, and the
    // step over it cannot depend on the buffer.
    advance(150);
    type(")");
    EXPECT_EQ(controller->document().text(), "()");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(2)));
}

// Enter repeats the indentation of the line it leaves, adds one unit after an opener or a colon,
// and puts a second break before a matching closer so that the closer gets a line of its own.
TEST_F(EditCommandsTest, EnterIndentsAndSplitsBlockPairs)
{
    struct Case {
        const char* name;
        QString text;
        qint64 caret;
        QString expected;
        qint64 expectedCaret;
    };
    // In the first row the caret goes from 9 over one break and two tabs to 12, and the closer
    // follows on a line with the header's single tab. "Partner further down" gets the second break
    // too, although its brace is two lines below. In the last row the two blanks already before
    // the bracket stay and add to the inserted two, so it ends up at four.
    const Case cases[] = {
        {"between braces", "\tif (x) {}", 9, "\tif (x) {\n\t\t\n\t}", 12},
        {"after a colon", "\tcase 1:", 8, "\tcase 1:\n\t\t", 11},
        {"after a letter", "\tfoo", 4, "\tfoo\n\t", 6},
        {"a two-space file", "if (x) {\n  y();\n}", 8, "if (x) {\n  \n  y();\n}", 11},
        {"a four-space file", "def f():\n    pass", 8, "def f():\n    \n    pass", 13},
        {"partner further down", "{\n\n  }", 1, "{\n  \n\n\n  }", 4},
        {"bracket with blanks after it", "  call([  ])", 8, "  call([\n    \n    ])", 13},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        placeCaret(c.caret);
        // Emptied after the text is set, so that anyChangedLines below answers for the Enter
        // alone.
        changes.clear();
        type("\n");
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedCaret))) << c.name;
        EXPECT_TRUE(anyChangedLines()) << c.name;
    }
    // Still the text of the last row: one undo takes back both breaks and their indentation
    // together.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), "  call([  ])");
}

// The unit is derived from the text itself. Where nothing in the lines tells, it is a tab.
TEST_F(EditCommandsTest, OneLevelOfIndentationIsTheFilesOwn)
{
    struct Case {
        const char* name;
        QString text;
        QString unit;
    };
    // Lines indented by four and eight give four, the smaller step. The single blank before the
    // stars of a block comment does not count, nor does a line of blanks only. In the last row two
    // tabbed lines outweigh one line with two spaces.
    const Case cases[] = {
        {"two spaces", "function f() {\n  return 1;\n}", "  "},
        {"the smallest of four and eight", "def f():\n    if x:\n        y()", "    "},
        {"tabs", "a {\n\tb;\n}", "\t"},
        {"no indentation", "a\nb", "\t"},
        {"comment margins and blank lines say nothing", "/**\n * doc\n */\n  \nx", "\t"},
        {"more lines tabbed than spaced", "{\n\ta\n\tb\n  c\n}", "\t"},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        EXPECT_EQ(controller->indentUnit(), c.unit) << c.name;
    }

    // Tab at a caret and on a block of lines in a two-space file.
    controller->setText("a\n  b");
    placeCaret(0);
    controller->indent();
    EXPECT_EQ(controller->document().text(), "  a\n  b");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(2)));
    // Offsets 0 to 7 cover both lines. Each line gains two characters, so the start moves by its
    // own line's two to 2 and the end by both lines' four to 11.
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(7)});
    controller->indent();
    EXPECT_EQ(controller->document().text(), "    a\n    b");
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(2), ScalarOffset(11)}));
}

TEST_F(EditCommandsTest, BackspaceAndDeleteByCase)
{
    struct Case {
        const char* name;
        // A pointer to the member function lets one table drive both keys.
        void (ScrivelController::*command)();
        QString text;
        TextSelection selection;
        QString expected;
        qint64 expectedCaret;
        QString recorded; // the undo entry, empty for none
    };
    // The reversed selection from 4 to 1 is deleted like one from 1 to 4 and is recorded from its
    // lower end. Offsets count scalars, not UTF-16 units, so the emoji, two units long, is one
    // step and is removed whole, never leaving half a pair. At either end of the text nothing is
    // deleted and nothing is recorded.
    const Case cases[] = {
        {"backspace at 0", &ScrivelController::backspace, "ab", TextSelection::collapsed(ScalarOffset(0)), "ab", 0, ""},
        {"backspace a letter", &ScrivelController::backspace, "ab", TextSelection::collapsed(ScalarOffset(2)), "a", 1,
            "Delete(1, \"b\")"},
        {"backspace joins lines", &ScrivelController::backspace, "ab\ncd", TextSelection::collapsed(ScalarOffset(3)), "abcd", 2,
            "Delete(2, \"\n\")"},
        {"backspace a selection", &ScrivelController::backspace, "abcdef", TextSelection{ScalarOffset(4), ScalarOffset(1)}, "aef", 1,
            "Delete(1, \"bcd\")"},
        {"delete at the end", &ScrivelController::deleteForward, "ab", TextSelection::collapsed(ScalarOffset(2)), "ab", 2, ""},
        {"delete a letter", &ScrivelController::deleteForward, "ab", TextSelection::collapsed(ScalarOffset(0)), "b", 0,
            "Delete(0, \"a\")"},
        {"delete a line break", &ScrivelController::deleteForward, "ab\ncd", TextSelection::collapsed(ScalarOffset(2)), "abcd", 2,
            "Delete(2, \"\n\")"},
        {"delete a surrogate pair", &ScrivelController::deleteForward, QString::fromUcs4(U"a\U0001F600b"),
            TextSelection::collapsed(ScalarOffset(1)), "ab", 1, QString::fromUcs4(U"Delete(1, \"\U0001F600\")")},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        // With the history emptied after setText, the last entry can only come from the command
        // under test.
        history.clear();
        controller->setSelectionSilently(c.selection);
        (controller.get()->*c.command)();
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedCaret))) << c.name;
        EXPECT_EQ(history.undoStack().empty() ? QString() : history.undoStack().back()->toString(), c.recorded)
            << c.name;
    }

    controller->setText("abc");
    controller->document().setReadOnly(true);
    controller->backspace();
    controller->deleteForward();
    EXPECT_EQ(controller->document().text(), "abc");
}

TEST_F(EditCommandsTest, CommandsForSeveralCaretsMoveEveryCaret)
{
    struct Case {
        const char* name;
        void (ScrivelController::*command)();
        qint64 primary;
        // A secondary caret is written as column, then line; the primary one is a plain offset.
        QList<MultiCursor> secondaries;
        QString expected;
        qint64 expectedPrimary;
        QList<MultiCursor> expectedSecondaries;
    };
    const QString text = "0123456789abcdef";
    // Each caret also moves back by what was removed before it. For backspace, 10 loses the
    // characters 4 and 9 and ends at 8, while 5 loses only the 4 and ends at 4. The caret at 0 has
    // nothing to remove and is not among the carets expected afterwards.
    const Case cases[] = {
        {"backspace", &ScrivelController::backspaceAtAllCursors, 10, {{0, 0}, {5, 0}}, "01235678abcdef", 8, {{4, 0}}},
        {"delete", &ScrivelController::deleteAtAllCursors, 5, {{0, 0}}, "12346789abcdef", 4, {{0, 0}}},
    };
    for (const Case& c : cases) {
        controller->setText(text);
        placeCaret(c.primary);
        controller->view().setMultiCursors(c.secondaries);
        (controller.get()->*c.command)();
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedPrimary))) << c.name;
        EXPECT_EQ(controller->multiCursors(), c.expectedSecondaries) << c.name;
    }

    // Insert at 2 and 6, one undo step for both.
    controller->setText(text);
    history.clear();
    placeCaret(6);
    controller->view().setMultiCursors({{2, 0}});
    type("abc"); // a platform insertion with secondary carets goes to every caret
    EXPECT_EQ(controller->document().text(), "01abc2345abc6789abcdef");
    // The primary caret moves by its own three letters and by the three inserted before it, from 6
    // to 12. The secondary one has only its own and goes from 2 to 5.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(12)));
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{5, 0}}));
    ASSERT_EQ(history.undoStack().size(), 1u);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), text);
    // The undo entry carries the carets as well as the text: undo brings back both old positions,
    // and redo the new ones.
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(6)));
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{2, 0}}));
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{5, 0}}));
}

// A replacement changes the line structure if a break is in the inserted text or in the text it
// removes. The second row has the break only in the removed part.
TEST_F(EditCommandsTest, APlatformReplacementReportsLineBreaks)
{
    struct Case {
        const char* name;
        QString text;
        TextRange range;
        QString replacement;
        bool structureChanged;
    };
    const Case cases[] = {
        {"a line break inserted", "ab", {ScalarOffset(1), ScalarOffset(1)}, "\n", true},
        {"a line break removed", "a\nb", {ScalarOffset(1), ScalarOffset(2)}, "x", true},
        {"letters only", "ab", {ScalarOffset(0), ScalarOffset(1)}, "x", false},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        changes.clear();
        // Each replacement is one character long, so start + 1 is the caret right behind it.
        controller->handleReplacement(c.range, c.replacement, TextSelection::collapsed(ScalarOffset(c.range.start + 1)));
        EXPECT_EQ(anyChangedLines(), c.structureChanged) << c.name;
    }
}

TEST_F(EditCommandsTest, ReplaceRangeClampsAndRecordsByWhatChanged)
{
    controller->setText("hello world");
    history.clear();
    // The end of 99 is cut to the text length of 11, so only "world" is replaced, and the entry
    // records the text really removed.
    controller->replaceRange(ScalarOffset(6), ScalarOffset(99), "there");
    EXPECT_EQ(controller->document().text(), "hello there");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(11)));
    EXPECT_EQ(history.undoStack().back()->toString(), "Replace(6, \"world\" -> \"there\")");

    // preserveOldCursor carries the caret across an edit before it.
    placeCaret(8);
    // Five letters become two before the caret, so it moves by -3, from 8 to 5, and stays before
    // the same letter.
    controller->replaceRange(ScalarOffset(0), ScalarOffset(5), "hi", true);
    EXPECT_EQ(controller->document().text(), "hi there");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(5)));

    // A caret on a hidden line inserts nothing and goes to the end.
    controller->setText("a\nb\nc\nd");
    auto fold = std::make_shared<FoldRange>(0, 2);
    fold->isFolded = true;
    controller->document().setFoldings({{0, fold}});
    placeCaret(4);
    controller->insertAtCurrentCursor("X");
    EXPECT_EQ(controller->document().text(), "a\nb\nc\nd");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(7)));
}

// A folded header stands for its whole block: cut, copy and the delete keys take the hidden lines
// along, with the break after the last one, so no hidden text is left behind without its header.
TEST_F(EditCommandsTest, AFoldedHeaderIsDeletedOrCutWhole)
{
    // Builds a new fold on each call, so no part of the test works with a FoldRange that an
    // earlier part has used.
    auto folded = [] {
        auto fold = std::make_shared<FoldRange>(1, 3);
        fold->isFolded = true;
        return FoldingMap{{1, fold}};
    };
    const QString text = "l0\nl1\nl2\nl3\nl4";

    controller->setText(text);
    controller->document().setFoldings(folded());
    controller->setSelectionSilently({ScalarOffset(3), ScalarOffset(5)}); // line 1's text
    controller->cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "l1\nl2\nl3\n");
    EXPECT_EQ(controller->document().text(), "l0\nl4");
    // The fold goes with its lines; left in the map it would point at lines that no longer exist.
    EXPECT_TRUE(controller->document().foldings().empty());

    controller->setText(text);
    controller->document().setFoldings(folded());
    controller->setSelectionSilently({ScalarOffset(3), ScalarOffset(5)});
    controller->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "l1\nl2\nl3\n");
    EXPECT_EQ(controller->document().text(), text);
    // Copy left the selection and the fold in place, and the deletion relies on both.
    controller->backspace();
    EXPECT_EQ(controller->document().text(), "l0\nl4");

    controller->setText(text);
    controller->document().setFoldings(folded());
    // A bare caret inside the header is enough, no selection is needed. The caret then goes to 3,
    // where the block began.
    placeCaret(4);
    controller->deleteForward();
    EXPECT_EQ(controller->document().text(), "l0\nl4");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(3)));

    QGuiApplication::clipboard()->setText("pasted");
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(2)});
    controller->paste();
    EXPECT_EQ(controller->document().text(), "pasted\nl4");
    // The clipboard still holds "pasted", so a paste that ignored the read-only state would show
    // in the text.
    controller->document().setReadOnly(true);
    controller->paste();
    controller->cut();
    EXPECT_EQ(controller->document().text(), "pasted\nl4");
}

// The test takes a string rather than a character. 0x05D0 is a Hebrew letter and 0x08A0 lies in
// the Arabic Extended-A block, beyond the basic Arabic range. Underscore, digits and an empty
// string are not letters.
TEST(EditLetterTest, IsAlphaCoversLatinHebrewAndArabicLetters)
{
    EXPECT_TRUE(ScrivelController::Testing::isAlpha("a"));
    EXPECT_TRUE(ScrivelController::Testing::isAlpha("Z"));
    EXPECT_TRUE(ScrivelController::Testing::isAlpha(QString(QChar(0x05D0))));
    EXPECT_TRUE(ScrivelController::Testing::isAlpha(QString(QChar(0x08A0))));
    EXPECT_FALSE(ScrivelController::Testing::isAlpha("_"));
    EXPECT_FALSE(ScrivelController::Testing::isAlpha("7"));
    EXPECT_FALSE(ScrivelController::Testing::isAlpha(""));
}

} // namespace
