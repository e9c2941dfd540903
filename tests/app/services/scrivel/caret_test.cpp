// Caret movement across folds and the secondary carets.

#include "controller_fixture.h"

namespace {

class CaretTest : public ControllerFixture {
protected:
    CaretTest()
    {
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines.append(QString("line%1").arg(i, 2, 10, QChar('0')));
        controller->setText(lines.join('\n')); // every line 6 characters
        controller->setAltKeyState([this] { return alt; });
    }

    void fold(qint64 start, qint64 end)
    {
        auto range = std::make_shared<FoldRange>(start, end);
        range->isFolded = true;
        FoldingMap map = controller->document().foldings();
        map[start] = range;
        controller->document().setFoldings(map);
    }

    qint64 at(qint64 line, qint64 column) const { return controller->document().getLineStartOffset(line).value() + column; }
    qint64 caretLine() const { return controller->document().getLineAtOffset(controller->selection().extentOffset); }

    bool alt = false;
};

TEST_F(CaretTest, VerticalMovesSkipFoldedLines)
{
    fold(4, 9);
    placeCaret(at(10, 3));
    controller->pressUpArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(at(4, 3))));
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(at(10, 3))));

    // Only hidden lines follow: down goes to the end of the document.
    fold(10, 11);
    placeCaret(at(10, 1));
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(controller->document().length())));

    // The foldings also hold open ranges (the render box keeps every range
    // there): an open one is walked into, not jumped over.
    FoldingMap withOpen = controller->document().foldings();
    withOpen[1] = std::make_shared<FoldRange>(1, 3);
    controller->document().setFoldings(withOpen);
    placeCaret(at(1, 2));
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(at(2, 2))));

    // Shift keeps the base; up from line 0 goes to 0.
    placeCaret(at(0, 4));
    controller->pressUpArrowKey(true);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(at(0, 4)), ScalarOffset(0)}));

    // With Alt held the vertical arrows leave the caret alone.
    alt = true;
    placeCaret(at(2, 2));
    controller->pressDownArrowKey(false);
    controller->pressUpArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(at(2, 2))));
}

TEST_F(CaretTest, ColumnsAreTakenAfreshAndClampedToTheLine)
{
    controller->setText("a long line here\nabc\nanother long line");
    placeCaret(12);
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(17 + 3)));
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(21 + 3)));
    controller->pressDownArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(controller->document().length())));

    controller->setSelectionSilently({ScalarOffset(2), ScalarOffset(6)});
    controller->pressLetfArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(2)));
    placeCaret(0);
    controller->pressLetfArrowKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(0)));

    controller->setText("    indented");
    controller->language().setSuggestions(QStringList{"item"});
    controller->pressHomeKey(false);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(0)));
    EXPECT_FALSE(controller->language().suggestions().has_value());
    controller->pressEndKey(true);
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(12)}));
    placeCaret(3);
    controller->selectAll();
    EXPECT_EQ(controller->selection(), (TextSelection{ScalarOffset(0), ScalarOffset(12)}));
    EXPECT_TRUE(lastChange.revealCaretImmediately);
}

TEST_F(CaretTest, SecondaryCaretsMergeAndVanishIntoThePrimary)
{
    placeCaret(at(5, 0));
    notifications = 0;
    controller->addMultiCursor(MultiCursor{.character = 0, .line = 5}); // the primary caret's own position
    controller->addMultiCursor(MultiCursor{.character = 0, .line = 1});
    controller->addMultiCursor(MultiCursor{.character = 0, .line = 1}); // already there
    controller->addMultiCursor(MultiCursor{.character = 0, .line = 2});
    EXPECT_EQ(notifications, 2);
    controller->addMultiCursor(MultiCursor{.character = 99, .line = 99}); // clamped to the end of the last line
    EXPECT_EQ(controller->multiCursors().back(), (MultiCursor{6, 11}));
    controller->view().setMultiCursors(controller->multiCursors().mid(0, controller->multiCursors().size() - 1));

    controller->moveMultiCursorsUp(false);
    controller->moveMultiCursorsUp(false);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{0, 0}}));

    // A caret that lands on the primary disappears.
    controller->view().setMultiCursors({{0, 4}});
    controller->moveMultiCursorsDown(false);
    EXPECT_TRUE(controller->multiCursors().isEmpty());

    // Left at column 0 wraps to the end of the line above.
    controller->view().setMultiCursors({{0, 3}});
    controller->moveMultiCursorsLeft(false);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{6, 2}}));
    controller->moveMultiCursorsRight(false);
    EXPECT_EQ(controller->multiCursors(), (QList<MultiCursor>{{0, 3}}));

    // Shift without Alt clears them.
    controller->moveMultiCursorsUp(true);
    EXPECT_TRUE(controller->multiCursors().isEmpty());
    EXPECT_TRUE(lastChange.has(ScrivelChange::carets));
}

} // namespace
