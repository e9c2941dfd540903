// In-file search: literal matches, the current match, wrap-around, the case
// flag and re-searching after edits.

#include "controller_fixture.h"

#include "services/scrivel/find_controller.h"

namespace {

using FindControllerTest = ControllerFixture;

QList<qint64> starts(const FindController& find)
{
    QList<qint64> result;
    for (const FindMatch& match : find.matches())
        result.append(match.start);
    return result;
}

TEST_F(FindControllerTest, FindsLiterallyFromTheCaretAndWrapsAround)
{
    controller->setText("a.b Axb\na.b");
    placeCaret(4);
    FindController find(controller.get());
    find.setActive(true);
    find.setQuery("a.b");
    // The dot is a dot; case is ignored unless asked; a match after the caret is current.
    EXPECT_EQ(starts(find), (QList<qint64>{0, 8}));
    EXPECT_EQ(find.currentMatchIndex(), 1);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(8));
    ASSERT_EQ(controller->searchHighlights.size(), 2);
    EXPECT_TRUE(controller->searchHighlights[1].isCurrent);

    find.next();
    EXPECT_EQ(find.currentMatchIndex(), 0);
    find.previous();
    EXPECT_EQ(find.currentMatchIndex(), 1);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(8));

    find.setQuery("ax");
    EXPECT_EQ(starts(find), (QList<qint64>{4}));
    find.setCaseSensitive(true);
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_EQ(find.currentMatchIndex(), -1);
    find.next(); // nothing to move to
    EXPECT_EQ(find.currentMatchIndex(), -1);

    find.setQuery("");
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_TRUE(controller->searchHighlights.isEmpty());
}

TEST_F(FindControllerTest, EditsAndReopeningSearchAgainWithoutMovingTheCaret)
{
    controller->setText("x y x");
    FindController find(controller.get());
    find.setActive(true);
    find.setQuery("x");
    ASSERT_EQ(find.matches().size(), 2);
    insertAt(5, " x");
    EXPECT_EQ(starts(find), (QList<qint64>{0, 4, 6}));
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(7)); // where the edit left it
    placeCaret(2);

    find.setActive(false);
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_TRUE(controller->searchHighlights.isEmpty());
    find.setActive(true); // the query stayed
    EXPECT_EQ(find.query(), "x");
    EXPECT_EQ(find.matches().size(), 3);
    EXPECT_EQ(find.currentMatchIndex(), 1); // the first at or after the caret
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(2));
}

TEST_F(FindControllerTest, AClosedBarsQueryLightsNothingInTextsBoundLater)
{
    controller->setText("x y x");
    FindController find(controller.get());
    find.setActive(true);
    find.setQuery("x");
    find.setActive(false);
    // The host binds the next file's text to the same document, then edits it.
    controller->setText("x x x");
    insertAt(5, " x");
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_TRUE(controller->searchHighlights.isEmpty());
    find.setActive(true);
    EXPECT_EQ(starts(find), (QList<qint64>{0, 2, 4, 6}));
}

} // namespace
