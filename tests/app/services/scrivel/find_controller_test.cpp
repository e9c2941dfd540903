// In-file search: literal, non-overlapping matches in document offsets, the
// current match from the caret, wrap-around, the case flag, re-searching
// after edits without scrolling, and the bar's open and closed states.

#include "controller_fixture.h"

#include "services/scrivel/find_controller.h"

#include <QCoreApplication>

namespace {

// Drives a FindController against the fixture's controller and checks the outcome in three places:
// the match list, the view's highlights and the controller's caret. A search comes in through
// find() or, once the state is active, through setFindInputText(). The caret decides which match
// becomes current, and next() and previous() step on from there. A handler put on the view records
// scrolls in scrolledLines, so tests can tell a search or step that scrolls from a re-search that
// must not.
struct FindControllerTest : ControllerFixture {
    FindControllerTest()
    {
        // Stands for the render box: records each scroll the find state asks for.
        controller->view().setScrollToLineHandler([this](qint64 line, bool) { scrolledLines.append(line); });
    }

    // Turns the view's highlights back into offset pairs so they compare directly with matches();
    // the two lists must agree in order as well as in offsets.
    QList<FindMatch> highlighted() const
    {
        QList<FindMatch> result;
        for (const SearchHighlight& highlight : controller->view().searchHighlights())
            result.append(FindMatch{highlight.start.value(), highlight.end.value()});
        return result;
    }
    // Index of the first highlight flagged as current, or -1 if none is. Highlights stand in match
    // order, so it can be held against currentMatchIndex().
    int currentHighlight() const
    {
        for (int i = 0; i < controller->view().searchHighlights().size(); ++i) {
            if (controller->view().searchHighlights()[i].isCurrent)
                return i;
        }
        return -1;
    }

    // Lines the view was asked to show, oldest first. Tests clear it or note its size before steps
    // that must not scroll.
    QList<qint64> scrolledLines;
};

QList<qint64> starts(const FindController& find)
{
    QList<qint64> result;
    for (const FindMatch& match : find.matches())
        result.append(match.start);
    return result;
}

TEST_F(FindControllerTest, FindsLiteralNonOverlappingMatchesInDocumentOffsets)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one scalar, two UTF-16 units
    struct Case {
        QString text;
        QString query;
        bool caseSensitive;
        QList<FindMatch> expected;
    };
    // The search goes on from the end of each match: in "aaaa" the match at 0 ends at 2, so the
    // one at 1 is skipped and the next is 2 to 4. Offsets count whole characters, so in the case
    // with two faces and "ab" twice, UTF-16 positions 3 and 8 come out as 2 and 6.
    const Case cases[] = {
        {"aaaa", "aa", false, {{0, 2}, {2, 4}}},
        {"a.b axb", "a.b", false, {{0, 3}}},
        {"[x] x x*", "[x]", false, {{0, 3}}},
        {"x* xx", "x*", false, {{0, 2}}},
        {"Ab ab AB", "ab", false, {{0, 2}, {3, 5}, {6, 8}}},
        {"Ab ab AB", "ab", true, {{3, 5}}},
        {"one\ntwo", "e\nt", false, {{2, 5}}},
        {face + " ab " + face + "ab", "ab", false, {{2, 4}, {6, 8}}},
        {"a" + face + face + "b", face + "b", false, {{2, 4}}},
        {"abc", "abcd", false, {}},
        {face + "x", face.mid(1) + "x", false, {}}, // half a character is no match
        // Letters outside ASCII that fold to the query's ASCII letters match
        // it; those that fold elsewhere do not.
        {QString::fromUtf8("\xC5\xBFt st ST"), "st", false, {{0, 2}, {3, 5}, {6, 8}}},
        {QString::fromUtf8("\xE2\x84\xAA" "ey key"), "KEY", false, {{0, 3}, {4, 7}}},
        {QString::fromUtf8("\xC3\x9Cnit unit"), "unit", false, {{5, 9}}},
        {QString::fromUtf8("\xC3\x9C" "nit \xC3\xBC" "nit"), QString::fromUtf8("\xC3\xBC" "NIT"), false, {{0, 4}, {5, 9}}},
        {"tota total TOTAL", "total", false, {{5, 10}, {11, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.query.toStdString());
        controller->setText(c.text);
        FindController find(controller.get());
        find.setCaseSensitive(c.caseSensitive);
        find.find(c.query);
        EXPECT_EQ(find.matches(), c.expected);
        EXPECT_EQ(highlighted(), c.expected);
        EXPECT_EQ(find.currentMatchIndex(), c.expected.isEmpty() ? -1 : 0);
    }
}

TEST_F(FindControllerTest, TheCurrentMatchFollowsTheCaretAndSteppingWrapsAround)
{
    // A character outside the Basic Multilingual Plane before every match:
    // caret and highlights stay on the matched characters.
    controller->setText(QString::fromUtf8("\xF0\x9F\x98\x80 ab\n\xF0\x9F\x98\x80 ab\n\xF0\x9F\x98\x80 ab"));
    // Each of the first two lines takes five offsets with its break, so the matches start at 2, 7
    // and 12 and the text ends at 14.
    placeCaret(14); // after the last match
    FindController find(controller.get());
    find.setActive(true);
    find.setFindInputText("AB");
    EXPECT_EQ(starts(find), (QList<qint64>{2, 7, 12}));
    EXPECT_EQ(find.currentMatchIndex(), 0) << "none at or after the caret: the first";
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(2))) << "the caret at the match's start, unselected";
    EXPECT_EQ(scrolledLines, (QList<qint64>{0}));
    EXPECT_EQ(currentHighlight(), 0);

    // The steps build on each other, starting from match 0: previous wraps to 2, next wraps back
    // to 0, and another next reaches 1. Reordering them changes the expected values.
    struct Step {
        void (FindController::*move)();
        int index;
        qint64 caret;
        qint64 line;
    };
    for (const Step& step : {Step{&FindController::previous, 2, 12, 2}, Step{&FindController::next, 0, 2, 0},
                             Step{&FindController::next, 1, 7, 1}}) {
        (find.*step.move)();
        EXPECT_EQ(find.currentMatchIndex(), step.index);
        EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(step.caret)));
        EXPECT_EQ(scrolledLines.last(), step.line);
        EXPECT_EQ(currentHighlight(), step.index);
    }

    // Offset 8 lies inside the second match, which starts at 7, so that one is passed over and the
    // match at 12 is taken.
    placeCaret(8);
    find.find("ab"); // a new search picks the first match at or after the caret
    EXPECT_EQ(find.currentMatchIndex(), 2);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(12)));

    // One match: both directions stay on it; none: nothing moves.
    find.find(QString::fromUtf8("\xF0\x9F\x98\x80 ab\n\xF0\x9F\x98\x80"));
    // The six-character query also fits at 5, but there it would overlap the match from 0 to 6, so
    // one match is left. The caret at 12 has none after it, hence index 0.
    ASSERT_EQ(find.matches(), (QList<FindMatch>{{0, 6}}));
    find.next();
    find.previous();
    EXPECT_EQ(find.currentMatchIndex(), 0);
    find.find("zz");
    // Counted after the failed search, so the check below measures next() alone.
    const int scrolls = int(scrolledLines.size());
    find.next();
    EXPECT_EQ(find.currentMatchIndex(), -1);
    EXPECT_EQ(scrolledLines.size(), scrolls) << "no match: the view does not move";
    find.find("");
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_TRUE(controller->view().searchHighlights().isEmpty());
    EXPECT_EQ(find.currentMatchIndex(), -1);
}

TEST_F(FindControllerTest, EditsAndTheCaseFlagSearchAgainWithoutScrolling)
{
    controller->setText("x y X");
    FindController find(controller.get());
    find.setActive(true);
    find.setFindInputText("x");
    ASSERT_EQ(starts(find), (QList<qint64>{0, 4}));
    // Forgets any scroll caused by entering the query, so the final check covers just the edits
    // and the case flag.
    scrolledLines.clear();

    placeCaret(1);
    // The insertion puts a space at 5, the face at 6 and the new x at 7. The caret at 1 is past
    // the match at 0, so the one at 4 becomes current while the caret itself stays put.
    controller->replaceRange(ScalarOffset(5), ScalarOffset(5), QString::fromUtf8(" \xF0\x9F\x98\x80x"), true);
    EXPECT_EQ(starts(find), (QList<qint64>{0, 4, 7}));
    EXPECT_EQ(highlighted().last(), (FindMatch{7, 8}));
    EXPECT_EQ(find.currentMatchIndex(), 1) << "chosen again from the caret";
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(1)));
    insertAt(0, "x");
    EXPECT_EQ(starts(find), (QList<qint64>{0, 1, 5, 8}));
    placeCaret(2);
    EXPECT_EQ(find.matches().size(), 4) << "a caret move is no edit";

    // The capital X, pushed to 5 by the insertion at the front, drops out. From the caret at 2 the
    // next match is the one at 8, index 2.
    find.setCaseSensitive(true);
    EXPECT_EQ(starts(find), (QList<qint64>{0, 1, 8}));
    EXPECT_EQ(find.currentMatchIndex(), 2);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(2)));
    EXPECT_TRUE(scrolledLines.isEmpty()) << "re-searching never scrolls";
}

TEST_F(FindControllerTest, ClosingClearsTheHighlightsUntilReopenedAndKeepsTheQuery)
{
    controller->setText("x y x");
    FindController find(controller.get());
    int notified = 0;
    QObject::connect(&find, &FindController::changed, [&] { ++notified; });
    find.setActive(true);
    find.setFindInputText("x");
    find.setActive(false);
    EXPECT_TRUE(find.matches().isEmpty());
    EXPECT_TRUE(controller->view().searchHighlights().isEmpty());
    EXPECT_EQ(find.query(), "x");
    EXPECT_EQ(find.findInputText(), "x");

    // The host binds the next file's text to the same document, then edits it.
    controller->setText("x x x");
    insertAt(5, " x");
    EXPECT_TRUE(controller->view().searchHighlights().isEmpty()) << "a closed bar searches nothing";
    placeCaret(3);
    scrolledLines.clear();
    const int before = notified;
    // Reopening searches the present text, "x x x x", with the kept query. The caret at 3 picks
    // the match at 4, index 2, but unlike entering a query this neither moves the caret nor
    // scrolls.
    find.setActive(true);
    EXPECT_EQ(starts(find), (QList<qint64>{0, 2, 4, 6}));
    EXPECT_EQ(find.currentMatchIndex(), 2);
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(3)));
    EXPECT_TRUE(scrolledLines.isEmpty());
    EXPECT_GT(notified, before);
    find.setActive(true);
    find.setReplaceMode(false);
    const int settled = notified;
    find.setReplaceMode(true);
    EXPECT_TRUE(find.isReplaceMode());
    EXPECT_EQ(notified, settled + 1) << "only changes notify";
}

TEST_F(FindControllerTest, OpeningAsksForTheInputsFocusAfterTheCurrentWork)
{
    FindController find(controller.get());
    int requests = 0;
    QObject::connect(&find, &FindController::focusRequested, [&] { ++requests; });
    find.setActive(true);
    // The signal is queued rather than sent from within setActive(), so the pending flag is
    // already set while the count is still 0.
    EXPECT_EQ(requests, 0);
    EXPECT_TRUE(find.hasPendingFocusRequest());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);

    // Closed before the queued request runs: nobody is asked.
    find.setActive(false);
    find.setActive(true);
    find.setActive(false);
    EXPECT_FALSE(find.hasPendingFocusRequest());
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
}

TEST_F(FindControllerTest, WithoutARenderBoxTheCaretStillMovesAndADisposedStateListensNoMore)
{
    // An empty handler leaves scroll requests nowhere to go. Stepping must not depend on one: the
    // matches are at 0 and 4, and next() still takes the caret to 4.
    controller->view().setScrollToLineHandler({});
    controller->setText("a\nb a");
    FindController find(controller.get());
    find.setActive(true);
    find.setFindInputText("a");
    find.next();
    EXPECT_EQ(controller->selection(), TextSelection::collapsed(ScalarOffset(4)));

    find.dispose();
    // The text now holds three a's, yet the list keeps its two, because edits no longer start a
    // search after dispose().
    insertAt(0, "a");
    EXPECT_EQ(find.matches().size(), 2);
}

} // namespace
