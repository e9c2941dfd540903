// The popups' rules apart from their widgets: placement, the code-action
// request range, the signature line, the context menu's entries and the
// live-template snippets in the completion list.

#include "services/ide/flutter_live_template_helper.h"
#include "services/lsp/lsp_feature_types.h"
#include "services/scrivel/popup_content.h"
#include "services/scrivel/popup_placement.h"
#include "services/scrivel/shortcut_label.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace Place = ScrivelPopupPlacement;
namespace Content = ScrivelPopupContent;

namespace {

// Both members are QVariant so that a case can hold a value of the wrong type, such as the line
// "x" or 2.5 further down.
QVariantMap position(QVariant line, QVariant character)
{
    return {{"line", line}, {"character", character}};
}

// An empty map for start or end gives a range whose member is present but has neither line nor
// character.
QVariantMap diagnostic(QVariantMap start, QVariantMap end)
{
    return {{"range", QVariantMap{{"start", start}, {"end", end}}}, {"message", "m"}, {"severity", 1}};
}

// The order of the list is kept, so a comparison with the result checks ranking as well as
// content.
QStringList triggers(const QList<CustomCodeSnippet>& snippets)
{
    QStringList out;
    for (const CustomCodeSnippet& snippet : snippets)
        out.append(snippet.trigger);
    return out;
}

} // namespace

TEST(PopupPlacement, CompletionListHeightWidthAndSide)
{
    struct Case {
        int count;
        double windowWidth;
        double controlHeight;
        QPointF caret;
        double height;
        double width;
        bool above;
    };
    // Row five: 10 rows need 240 px. Below, the list would run from 500 + 14 + 10 = 524 to 764,
    // past 600, while 490 px are free above. Row six needs 400 px, but below ends at 624 of 500
    // and above offers only 190, so the default side stays.
    const Case cases[] = {
        {20, 1200, 800, {10, 10}, 400, 360, false},   // 20 rows are capped at 400 and scroll
        {3, 1200, 800, {10, 10}, 72, 360, false},     // 24-px rows
        {3, 2000, 800, {10, 10}, 72, 400, false},     // at most 400 wide
        {3, 600, 800, {10, 10}, 72, 378, false},      // narrow windows: 0.63 of the width
        {10, 1200, 600, {10, 500}, 240, 360, true},   // overflows below, room above
        {20, 1200, 500, {10, 200}, 400, 360, false},  // room on neither side: below
    };
    for (const Case& c : cases) {
        // The 14 is the height of the caret's line: a list below starts at caret y + 14 + 10,
        // which is 34 for a caret at 10.
        const Place::Placement p = Place::suggestionList(c.count, c.windowWidth, c.controlHeight, c.caret, 14);
        EXPECT_EQ(p.maxHeight, c.height) << c.count;
        // 0.63 has no exact binary form, so the width is compared with a tolerance; the heights
        // are whole numbers and compare exactly.
        EXPECT_DOUBLE_EQ(p.width, c.width) << c.windowWidth;
        EXPECT_EQ(p.above(), c.above) << c.caret.y();
        // A placement is anchored by the edge that faces the caret: bottomY for a list above, top
        // for one below.
        if (c.above)
            EXPECT_EQ(*p.bottomY, c.caret.y() - 10) << "10 px above the caret's top";
        else
            EXPECT_EQ(*p.top, c.caret.y() + 14 + 10);
    }
    // From 1100 the 360-px list would end at 1460, so it is moved left to 840.
    EXPECT_EQ(Place::suggestionList(3, 1200, 800, {1100, 10}, 14).left, 1200 - 360) << "kept inside the window";
}

TEST(PopupPlacement, DetailPanelBesideTheList)
{
    const Place::Placement below = Place::suggestionList(3, 1200, 800, {10, 10}, 14);
    const Place::Placement detail = Place::suggestionDetail(3, 1200, 800, {10, 10}, 14, below);
    // On the right the panel starts exactly where the list ends, with no gap.
    EXPECT_EQ(detail.left, 10 + 360);
    EXPECT_EQ(*detail.top, 34);
    // The list itself has already moved from 900 to 840 and ends at the window's edge, 1200. The
    // 430 is the 10-px gap plus a 420-px panel.
    EXPECT_EQ(Place::suggestionDetail(3, 1200, 800, {900, 10}, 14, Place::suggestionList(3, 1200, 800, {900, 10}, 14)).left,
              840 - 430) << "no room on the right: on the left with a 10-px gap";
    const Place::Placement above = Place::suggestionList(10, 1200, 600, {10, 500}, 14);
    // The list above is anchored by its bottom, 500 - 10 = 490. The panel is anchored by its top
    // instead, so the list's height of 10 * 24 = 240 has to be taken off to align them.
    EXPECT_EQ(*Place::suggestionDetail(10, 1200, 600, {10, 500}, 14, above).top, 490 - 240)
        << "level with a list that opened above";
    EXPECT_EQ(Place::suggestionDetail(3, 600, 800, {50, 10}, 14, below).width, 378);
}

TEST(PopupPlacement, CodeActionListIsNotCappedAndNeverOpensAbove)
{
    EXPECT_DOUBLE_EQ(Place::codeActionList(3, 1200, {5, 700}, 14).width, 360);
    EXPECT_DOUBLE_EQ(Place::codeActionList(3, 600, {5, 700}, 14).width, 378);
    // The function takes no control height, so it can't weigh the room below: the top is 700 + 14
    // + 10 = 724 whatever the row count. 30 rows would need 720 px and are held to 400.
    const Place::Placement p = Place::codeActionList(30, 1200, {5, 700}, 14);
    EXPECT_EQ(p.maxHeight, 400);
    // Stops the test on an empty top, which the next line would otherwise dereference.
    ASSERT_TRUE(p.top);
    EXPECT_EQ(*p.top, 724);
}

TEST(PopupPlacement, HoverCardWidthMarginsAndSide)
{
    // At x = 250 a card of 160 px would end at 410 in a window of 300. To keep the 8-px margin its
    // left can be at most 300 - 8 - 160 = 132.
    const Place::Placement narrow = Place::hoverCard({300, 600}, {250, 50});
    EXPECT_EQ(narrow.width, 160);
    EXPECT_GE(narrow.left, 8);
    EXPECT_LE(narrow.left + narrow.width, 300 - 8);
    EXPECT_EQ(Place::hoverCard({2000, 600}, {10, 50}).width, 480);

    const Place::Placement nearBottom = Place::hoverCard({800, 600}, {100, 500});
    EXPECT_TRUE(nearBottom.above());
    EXPECT_EQ(nearBottom.maxHeight, 484) << "492 px of room above, minus 8";
    EXPECT_EQ(*nearBottom.bottomY, 492);

    const Place::Placement nearTop = Place::hoverCard({800, 2000}, {100, 20});
    EXPECT_FALSE(nearTop.above());
    // Room below is ample in a window 2000 high, so the upper limit of 550 decides.
    EXPECT_EQ(nearTop.maxHeight, 550);
    // The minimum height wins over the room there is: a window 100 high has less than 80 px free
    // on either side of y = 20.
    EXPECT_EQ(Place::hoverCard({800, 100}, {100, 20}).maxHeight, 80) << "at least 80";
}

TEST(PopupPlacement, ContextMenuStaysInsideTheControl)
{
    const QRectF area(0, 0, 800, 600);
    EXPECT_EQ(Place::contextMenu({100, 100}, {200, 150}, area), QPointF(100, 100));
    // Each axis is limited by itself: 800 - 200 = 600 and 600 - 150 = 450.
    EXPECT_EQ(Place::contextMenu({750, 580}, {200, 150}, area), QPointF(600, 450));
    // The right and bottom limits would give -100 on both axes; the lower bound of 0 has to win
    // over them.
    EXPECT_EQ(Place::contextMenu({50, 50}, {900, 700}, area), QPointF(0, 0)) << "too large: its top-left shows";
}

TEST(PopupPlacement, APopupIsMovedAndCutToStayInsideTheArea)
{
    const QRectF area(0, 0, 500, 600);
    EXPECT_EQ(Place::keptInside({100, 100, 200, 150}, area), QRectF(100, 100, 200, 150)) << "inside: unchanged";
    // The size is kept and only the position changes: 500 - 270 = 230 and 600 - 72 = 528.
    EXPECT_EQ(Place::keptInside({480, 584, 270, 72}, area), QRectF(230, 528, 270, 72)) << "past the right and bottom";
    EXPECT_EQ(Place::keptInside({-20, -5, 100, 50}, area), QRectF(0, 0, 100, 50)) << "past the left and top";
    // The size has to be cut as well as the position moved, since 700 by 900 fits at no position.
    // The context menu's rule returns just a point and can't do this.
    EXPECT_EQ(Place::keptInside({40, 10, 700, 900}, area), QRectF(0, 0, 500, 600)) << "larger: cut to the area";
}

TEST(PopupPlacement, SelectedRowIsScrolledFullyIntoView)
{
    // With 24-px rows, row 29 spans 696 to 720. A view of 400 must stand at 720 - 400 = 320 to
    // show it whole, which is also the furthest it can scroll.
    EXPECT_EQ(Place::scrollToRow(29, 0, 400, 320), std::optional<double>(320)) << "last row, from the top";
    EXPECT_EQ(Place::scrollToRow(0, 320, 400, 320), std::optional<double>(0)) << "wrapped to the first";
    // Row 5 spans 120 to 144, inside 0 to 400. The empty result means "leave the position alone"
    // and is distinct from a scroll to 0.
    EXPECT_EQ(Place::scrollToRow(5, 0, 400, 320), std::nullopt) << "in view: no scroll";
}

TEST(CodeActionRequest, RangeSpansTheLineAndEveryCoveringDiagnostic)
{
    struct Case {
        const char* name;
        QVariantList covering;
        // Written as start line, start character, end line, end character.
        Content::RequestRange expected;
    };
    const Case cases[] = {
        {"no diagnostic", {}, {4, 0, 4, 12}},
        {"lines 3 to 5", {diagnostic(position(3, 7), position(5, 2))}, {3, 7, 5, 2}},
        {"inside the line", {diagnostic(position(4, 2), position(4, 5))}, {4, 0, 4, 12}},
        {"missing members", {diagnostic(QVariantMap{}, position(QVariant("x"), 30))}, {4, 0, 4, 30}},
        {"fractional line", {diagnostic(position(2.5, 1), position(4, 1))}, {4, 0, 4, 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Content::codeActionRequestRange(4, 12, c.covering), c.expected) << c.name;
}

TEST(CodeActionRows, EntriesWithoutATitleShowAsFix)
{
    EXPECT_EQ(Content::codeActionTitle(QVariantMap{{"title", "Add const"}}), "Add const");
    EXPECT_EQ(Content::codeActionTitle(QVariantMap{{"command", "x"}}), "Fix");
    // A bare string isn't taken as the title; only a map's "title" member is.
    EXPECT_EQ(Content::codeActionTitle(QVariant(QStringLiteral("quickfix"))), "Fix");
    EXPECT_EQ(Content::codeActionTitle(QVariantList{}), "Fix");
}

TEST(HoverDiagnostic, RangeContainsThePositionEndExclusive)
{
    LspErrors error;
    error.severity = 2;
    error.message = "unused";
    // Characters matter just on the range's first and last line: 3:0 is inside although 0 is less
    // than the start character 4.
    error.range = {{"start", position(2, 4)}, {"end", position(4, 3)}};
    LspErrors oneLine = error;
    oneLine.range = {{"start", position(7, 4)}, {"end", position(7, 8)}};
    const QList<LspErrors> list{error, oneLine};
    for (auto [line, character, inside] : {std::tuple{2, 4, true}, std::tuple{2, 3, false}, std::tuple{3, 0, true},
                                           std::tuple{4, 2, true}, std::tuple{4, 3, false}, std::tuple{7, 7, true},
                                           std::tuple{7, 8, false}}) {
        const Content::HoverDiagnostic found = Content::diagnosticAt(list, line, character);
        // An empty message stands for "nothing found", which works here because both diagnostics
        // carry one.
        EXPECT_EQ(!found.message.isEmpty(), inside) << line << ":" << character;
    }
}

TEST(SignatureLine, ActiveParameterByOffsetsElseByText)
{
    LspSignatureHelps help;
    help.label = "foo(int a, String b)";
    // Offsets are end-exclusive: 4 to 9 cuts "int a" out of the label. The third parameter's text
    // doesn't occur in the label, and the fourth ends at 99 although the label has 20 characters.
    help.parameters = {QVariantMap{{"label", QVariantList{4, 9}}}, QVariantMap{{"label", "String b"}},
                       QVariantMap{{"label", "double c"}}, QVariantMap{{"label", QVariantList{15, 99}}}};
    struct Case {
        int active;
        QString highlighted; // empty: the whole label without highlight
        bool styled;
    };
    // Parameters 2 and 3 exist but can't be located, so the line stays styled without a highlight.
    // Indexes 7 and -1 name no parameter, and the styling goes too.
    const Case cases[] = {{0, "int a", true}, {1, "String b", true}, {2, "", true}, {3, "", true}, {7, "", false},
                          {-1, "", false}};
    for (const Case& c : cases) {
        help.activeParameter = c.active;
        const Content::SignatureLine line = Content::signatureLine(help);
        EXPECT_EQ(line.active, c.highlighted) << c.active;
        EXPECT_EQ(line.highlighted, !c.highlighted.isEmpty()) << c.active;
        EXPECT_EQ(line.styled, c.styled) << c.active;
        // The three parts must join to the full label even when nothing is highlighted, so no text
        // is lost.
        EXPECT_EQ(line.before + line.active + line.after, help.label) << c.active;
    }
}

TEST(ContextMenu, EntriesFollowSelectionReadOnlyAndServer)
{
    const auto labels = [](bool server, bool selection, bool readOnly) {
        QStringList out;
        for (const auto& entry : Content::contextMenuEntries(server, selection, readOnly, "Q"))
            out.append(entry.label);
        return out;
    };
    // The three flags act independently: the server adds the first entry, Cut needs a selection
    // and a writable document, Copy just a selection, Paste just a writable document.
    EXPECT_EQ(labels(true, true, false), (QStringList{"Show context actions", "Cut", "Copy", "Paste", "Select All"}));
    EXPECT_EQ(labels(false, false, false), (QStringList{"Paste", "Select All"}));
    EXPECT_EQ(labels(false, true, true), (QStringList{"Copy", "Select All"}));
    EXPECT_EQ(labels(true, false, true), (QStringList{"Show context actions", "Select All"}));
    const auto entries = Content::contextMenuEntries(true, true, false, "⌥↩");
    EXPECT_EQ(entries.first().shortcutLabel, "⌥↩");
    // Cut is at index 1 because the context-actions entry takes index 0.
    EXPECT_EQ(entries.at(1).shortcutLabel, formatPrimaryModifierShortcut(Qt::Key_X));
}

TEST(LiveTemplates, BodiesAndCursorsOfTheFiveTemplates)
{
    // The extension is compared without regard to case.
    EXPECT_TRUE(FlutterLiveTemplateHelper::supportsPath("lib/Main.DART"));
    EXPECT_TRUE(FlutterLiveTemplateHelper::snippetsForPath("lib/main.ts").isEmpty());
    const QList<CustomCodeSnippet>& all = FlutterLiveTemplateHelper::snippets();
    ASSERT_EQ(triggers(all), (QStringList{"stl", "stless", "stf", "stful", "stanim"}));
    for (auto [index, cursors] : {std::pair{0, 2}, std::pair{2, 6}, std::pair{4, 2}}) {
        const CustomCodeSnippet& snippet = all.at(index);
        EXPECT_EQ(snippet.placeholderOffsets.size(), cursors) << snippet.trigger.toStdString();
        EXPECT_FALSE(snippet.body.endsWith('\n'));
        EXPECT_FALSE(snippet.body.contains('$'));
        EXPECT_TRUE(snippet.body.contains("return ;")) << "nothing stands where the end mark stood";
        // Offsets count in the finished body, after the marks are gone; an offset taken from the
        // marked text would miss "Name".
        for (int offset : snippet.placeholderOffsets)
            EXPECT_EQ(snippet.body.mid(offset, 4), "Name");
    }
}

TEST(LiveTemplates, IndentFollowsEveryLineBreakAndMovesTheCursors)
{
    const CustomCodeSnippet& stl = FlutterLiveTemplateHelper::snippets().first();
    const Content::SnippetText text = Content::indentedSnippet(stl, "    ");
    // The first line gets no indent, as it continues the line the caret is on. Each break counts
    // once at most, so equal counts mean that none was left out.
    EXPECT_EQ(text.text.count("\n    "), stl.body.count('\n'));
    ASSERT_EQ(text.cursorOffsets.size(), 2);
    EXPECT_EQ(text.cursorOffsets.at(0), stl.placeholderOffsets.at(0)) << "on the first line";
    // This cursor lies below the first line and has to move by 4 for each break before it.
    EXPECT_EQ(text.text.mid(text.cursorOffsets.at(1), 4), "Name");
    EXPECT_EQ(Content::indentedSnippet(CustomCodeSnippet{"x", "one line", {2}}, "  ").text, "one line");
}

TEST(SnippetMerge, SnippetsStandAboveTheServerItemsUntilTheyNoLongerMatch)
{
    const QList<CustomCodeSnippet>& all = FlutterLiveTemplateHelper::snippets();
    const auto st = matchingCustomCodeSnippets(all, false, "st");
    // Not the declaration order: shorter triggers come first, and equal lengths are alphabetical,
    // as in "stanim" before "stless".
    EXPECT_EQ(triggers(st), (QStringList{"stf", "stl", "stful", "stanim", "stless"}));
    EXPECT_EQ(triggers(matchingCustomCodeSnippets(all, false, "stl")), (QStringList{"stl", "stless"}));
    // A single letter is too short to offer snippets, although all five triggers start with it.
    EXPECT_TRUE(matchingCustomCodeSnippets(all, false, "s").isEmpty());
    // With the flag set, as for an explicit request, an empty prefix matches all five.
    EXPECT_EQ(matchingCustomCodeSnippets(all, true, "").size(), 5);

    // A typed character with nothing shown yet: the snippets open the list.
    const auto typed = Content::mergeSnippets(std::nullopt, 0, st, true);
    // Two levels of optional: an empty result means there is nothing to write, while a result with
    // empty labels means the list closes.
    ASSERT_TRUE(typed && typed->labels);
    EXPECT_EQ(*typed->labels, triggers(st));
    EXPECT_FALSE(Content::mergeSnippets(std::nullopt, 0, st, false)) << "no list and not forced: nothing";

    // The server's answer replaces the list; the merge puts the snippets back in front.
    const QStringList server{"StatelessWidget", "String"};
    // The number is how many entries at the front of the list are snippets: 0 for a fresh server
    // answer, 5 once merged. Those entries are replaced, so a wrong count would duplicate snippets
    // or drop server items.
    const auto merged = Content::mergeSnippets(server, 0, st, false);
    ASSERT_TRUE(merged && merged->labels);
    EXPECT_EQ(*merged->labels, triggers(st) + server);
    EXPECT_FALSE(Content::mergeSnippets(merged->labels, 5, st, false)) << "already merged: not rewritten";

    // Snippets offered to an explicit request go when the answer matches none.
    const auto explicitAnswer = Content::mergeSnippets(triggers(all) + server, 5, {}, false);
    ASSERT_TRUE(explicitAnswer);
    EXPECT_EQ(explicitAnswer->labels, server);
    const auto onlySnippets = Content::withoutSnippets(triggers(st), 5);
    ASSERT_TRUE(onlySnippets);
    EXPECT_FALSE(onlySnippets->labels) << "no other entries: the list closes";
    EXPECT_FALSE(Content::withoutSnippets(server, 0)) << "no snippets: nothing to write";
}
