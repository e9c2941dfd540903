// Whole-line commands: indentation, line comments by file type, duplicating
// and moving lines.

#include "controller_fixture.h"

namespace {

using LineCommandsTest = ControllerFixture;

TEST_F(LineCommandsTest, IndentAndUnindent)
{
    // Both ends of the selection follow the inserted tabs. The start has one tab before it and
    // goes from 0 to 1, the end has two and goes from 3 to 5. Both lines together are one undo
    // step.
    controller->setText("a\nb");
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(3)});
    controller->indent();
    EXPECT_EQ(controller->document().text(), "\ta\n\tb");
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(1), ScalarOffset(5)}));
    ASSERT_EQ(history.undoStack().size(), 1u);

    struct Case {
        QString text;
        qint64 caret;
        QString expected;
        qint64 expectedCaret;
    };
    // One call takes off one level: four spaces at once, or a single tab with any spaces behind it
    // left alone. The caret moves back by what was removed, 5 - 4 = 1 and 4 - 1 = 3. Without
    // indentation nothing moves.
    const Case cases[] = {
        {"    x", 5, "x", 1},
        {"\t  x", 4, "  x", 3},
        {"x", 1, "x", 1},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        placeCaret(c.caret);
        controller->unindent();
        EXPECT_EQ(controller->document().text(), c.expected) << c.text.toStdString();
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(c.expectedCaret))) << c.text.toStdString();
    }

    // A selection ending at a line's start still takes that line.
    controller->setText("\ta\n  b\nc");
    // A line with fewer than four leading spaces loses those it has, so "  b" becomes "b".
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(6)});
    controller->unindent();
    EXPECT_EQ(controller->document().text(), "a\nb\nc");
}

TEST_F(LineCommandsTest, ToggleLineCommentByFileType)
{
    struct Case {
        std::optional<QString> path;
        QString text;
        QString expected;
    };
    // The marker goes after the indentation and blank lines get none. Without a path it is "//",
    // the extension's case does not matter, the dot in the folder dir.d is not taken for an
    // extension, and .gitignore is known by its whole name. Markers come off only if every
    // non-blank line has one, with or without a space behind it; a mixed selection is commented
    // throughout, so "// a" becomes "// // a".
    const Case cases[] = {
        {std::nullopt, "a\n  b", "// a\n  // b"},
        {"/work/x.PY", "a\n\n  b", "# a\n\n  # b"},
        {"C:\\dir.d\\query.sql", "select 1", "-- select 1"},
        {"/p/.gitignore", "build", "# build"},
        {"/p/main.dart", "  // a\n\n  //b", "  a\n\n  b"},
        {"/p/main.dart", "// a\nb", "// // a\n// b"},
    };
    for (const Case& c : cases) {
        controller->setText(c.text);
        controller->document().setOpenedFilePath(c.path);
        controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(controller->document().length())});
        controller->toggleLineComment();
        EXPECT_EQ(controller->document().text(), c.expected) << c.text.toStdString();
        EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(controller->document().length())})) << c.text.toStdString();
    }

    // A selection that ends right after a line break leaves the next line out.
    controller->document().setOpenedFilePath(std::nullopt);
    controller->setText("a\nb");
    // Offset 2 is the start of line "b", which has no selected character.
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(2)});
    controller->toggleLineComment();
    EXPECT_EQ(controller->document().text(), "// a\nb");
}

TEST_F(LineCommandsTest, MoveAndDuplicateAtTheEdges)
{
    // The first line cannot go up and the last cannot go down; both calls leave the text alone.
    controller->setText("a\nb\nc");
    placeCaret(0);
    controller->moveLineUp();
    EXPECT_EQ(controller->document().text(), "a\nb\nc");
    placeCaret(4);
    controller->moveLineDown();
    EXPECT_EQ(controller->document().text(), "a\nb\nc");
    controller->document().setReadOnly(true);
    // The middle line could move up, so here only the read-only flag holds it back.
    placeCaret(2);
    controller->moveLineUp();
    EXPECT_EQ(controller->document().text(), "a\nb\nc");
    controller->document().setReadOnly(false);

    // The line changes places with an empty one while the line break stays between them. The caret
    // keeps column 1, which is now offset 1.
    controller->setText("\nb");
    placeCaret(2);
    controller->moveLineUp();
    EXPECT_EQ(controller->document().text(), "b\n");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(1)));

    controller->setText("ab\ncd\nef");
    // Offset 4 is column 1 of "cd". After the move that line starts at 6, so the caret is at 7.
    placeCaret(4);
    controller->moveLineDown();
    EXPECT_EQ(controller->document().text(), "ab\nef\ncd");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(7)));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->document().text(), "ab\ncd\nef");

    controller->setText("a\nb");
    // The last line has no break to copy, so one is put before the copy. The caret goes to the
    // start of the copy, offset 4, and does not keep its column.
    placeCaret(3);
    controller->duplicateLine();
    EXPECT_EQ(controller->document().text(), "a\nb\nb");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(4)));

    controller->setText("abc");
    // With a selection inside one line only the selected "ab" is repeated, and the caret ends
    // behind the copy.
    controller->setSelectionSilently({ScalarOffset(0), ScalarOffset(2)});
    controller->duplicateLine();
    EXPECT_EQ(controller->document().text(), "ababc");
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(4)));

    controller->setText("ab\ncd");
    // The selection is "b\nc". As it spans lines, its copy is set off by a line break: "ab\nc", a
    // break, "b\nc", then the remaining "d".
    controller->setSelectionSilently({ScalarOffset(1), ScalarOffset(4)});
    controller->duplicateLine();
    EXPECT_EQ(controller->document().text(), "ab\nc\nb\ncd");
}

} // namespace
