// The render box's reaction to settings and edits, its line geometry, the
// paint pass, the semantic-token version rules and the grammar's colours of
// comments that run over lines.

#include "render_fixture.h"

#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/scriv_editor_theme_mapper.h"
#include "services/scrivel/syntax_highlighter.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Without wrapping, and where a wrapped line fits its width, a line is one such row, so the
// expected heights and offsets below are line counts times this value.
constexpr double boxRowHeight = ScrivelParagraph::defaultLineHeight;

} // namespace

TEST_F(RenderFixture, UnchangedSettingsRequestNeitherLayoutNorPaint)
{
    open(numberedLines(20));
    // Read after open(), so the requests made while loading the text do not count.
    const int layouts = internals().layoutRequests();
    const int paints = internals().paintRequests();
    // These calls repeat the values already in force, so a setter has to compare before it
    // requests anything. If the fixture's defaults or window size change, these arguments must
    // change with them.
    renderer->setLineWrap(false);
    renderer->setEnableFolding(true);
    renderer->setEnableGuideLines(true);
    renderer->setColumnRulerColumns({});
    renderer->setHasFocus(false);
    renderer->setTextStyle({});
    renderer->setEditorTheme({});
    renderer->setWindowSize(QSizeF(1024, 680));
    EXPECT_EQ(internals().layoutRequests(), layouts);
    EXPECT_EQ(internals().paintRequests(), paints);
    // Nothing may be left waiting for the next frame either, since such work would not yet show in
    // the counters.
    EXPECT_EQ(frames.pendingCallbacks(), 0);

    // A ruler changes no line's size, so it costs one paint and no layout; switching the wrap
    // changes heights and needs a layout.
    renderer->setColumnRulerColumns({80});
    EXPECT_EQ(internals().paintRequests(), paints + 1);
    EXPECT_EQ(internals().layoutRequests(), layouts);
    renderer->setLineWrap(true);
    EXPECT_EQ(internals().layoutRequests(), layouts + 1);
}

TEST_F(RenderFixture, AnEditInsideOneLinePatchesOneLineOfTheMapAndRepaints)
{
    open(numberedLines(10));
    const auto before = internals().layoutMapStats();
    const int layouts = internals().layoutRequests();
    const int paints = internals().paintRequests();
    const qint64 at = (controller->document().getLineStartOffset(3) + 2).value();
    // Same width in a fixed-pitch font, so the box keeps its size.
    controller->replaceRange(ScalarOffset(at), ScalarOffset(at + 1), QStringLiteral("x"));

    const auto after = internals().layoutMapStats();
    EXPECT_EQ(after.lineUpdates, before.lineUpdates + 1);
    EXPECT_EQ(after.rebuilds, before.rebuilds);
    EXPECT_EQ(after.lineInserts, before.lineInserts);
    EXPECT_EQ(after.lineRemovals, before.lineRemovals);
    EXPECT_EQ(internals().layoutRequests(), layouts);
    EXPECT_GT(internals().paintRequests(), paints);

    // The patched map still answers for the whole document.
    const VisibleLineRange range = internals().visibleLineRange(0, viewportHeight);
    EXPECT_EQ(range.firstLine, 0);
    EXPECT_EQ(range.lastLine, 9);
}

TEST_F(RenderFixture, PastingMoreThanFourLinesDefersLayoutBy24Ms)
{
    struct Case {
        int pastedLines;
        bool deferred;
    };
    // Four and five lie on either side of the limit: up to four new lines request a layout at
    // once, five wait for the timer.
    for (const Case& c : {Case{4, false}, Case{5, true}}) {
        SCOPED_TRACE(c.pastedLines);
        open(numberedLines(50));
        const int layouts = internals().layoutRequests();
        QString paste;
        // Every pasted line carries its own break and the paste goes in at a line start, so the
        // document grows by exactly this many lines.
        for (int i = 0; i < c.pastedLines; ++i)
            paste += QStringLiteral("pasted\n");
        const qint64 at = controller->document().getLineStartOffset(10).value();
        controller->replaceRange(ScalarOffset(at), ScalarOffset(at), paste);

        EXPECT_EQ(internals().layoutDeferred(), c.deferred);
        // While deferred, the counter stays where it was; the single request arrives when the
        // timer fires.
        EXPECT_EQ(internals().layoutRequests(), c.deferred ? layouts : layouts + 1);
        if (c.deferred) {
            // Meanwhile the size is the cached height moved by the new lines.
            layout();
            // 50 lines plus 5 pasted ones give 55 rows, although nothing has been measured again.
            // The cache is therefore marked as not exact until the real layout runs.
            EXPECT_DOUBLE_EQ(renderer->size().height(), std::max(viewportHeight, (50 + 5) * boxRowHeight));
            EXPECT_FALSE(internals().cachedContentHeightExact());
            // 23 ms is one short of the delay, so the next millisecond must end the deferral and
            // make exactly one request.
            advance(23);
            EXPECT_TRUE(internals().layoutDeferred());
            advance(1);
            EXPECT_FALSE(internals().layoutDeferred());
            EXPECT_EQ(internals().layoutRequests(), layouts + 1);
        }
        EXPECT_EQ(controller->document().lineCount(), 50 + c.pastedLines);
    }
}

TEST_F(RenderFixture, LargeLineCountChangesRebuildTheMapSmallerOnesPatchIt)
{
    struct Case {
        int deletedLines;
        bool rebuilt;
    };
    // The switch from patching to rebuilding lies above 500 removed lines and at or below 600; the
    // test pins no exact limit.
    for (const Case& c : {Case{500, false}, Case{600, true}}) {
        SCOPED_TRACE(c.deletedLines);
        open(numberedLines(1000));
        const auto before = internals().layoutMapStats();
        const qint64 start = controller->document().getLineStartOffset(100).value();
        const qint64 end = controller->document().getLineStartOffset(100 + c.deletedLines).value();
        controller->replaceRange(ScalarOffset(start), ScalarOffset(end), QString());

        const auto after = internals().layoutMapStats();
        // The two ways exclude each other: a rebuild adds one to its counter and counts no single
        // removals, while a patch counts one removal per deleted line.
        EXPECT_EQ(after.rebuilds, before.rebuilds + (c.rebuilt ? 1 : 0));
        EXPECT_EQ(after.lineRemovals, before.lineRemovals + (c.rebuilt ? 0 : c.deletedLines));
        // Either way the map has one entry per remaining line.
        const VisibleLineRange range = internals().visibleLineRange(1e9, viewportHeight);
        EXPECT_EQ(range.lastLine, 1000 - c.deletedLines - 1);
    }
}

TEST_F(RenderFixture, InsertingLinesMovesOrStretchesFoldedBlocks)
{
    open(numberedLines(40));
    auto fold = std::make_shared<FoldRange>(10, 20);
    fold->isFolded = true;
    // Fold ranges are keyed by their header line. Writing to the map directly bypasses the
    // renderer, so the folded lines have to be marked dirty by hand or they would still reflect
    // the old folds.
    internals().foldRanges()[10] = fold;
    internals().markFoldedLinesDirty();

    // Two lines inside the block stretch it.
    const qint64 inside = controller->document().getLineStartOffset(15).value();
    controller->replaceRange(ScalarOffset(inside), ScalarOffset(inside), QStringLiteral("a\nb\n"));
    ASSERT_TRUE(internals().foldRanges().count(10));
    EXPECT_EQ(internals().foldRanges()[10]->endLine, 22);
    EXPECT_TRUE(internals().foldRanges()[10]->isFolded);

    // Lines above the header move the block.
    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), QStringLiteral("c\nd\ne\n"));
    ASSERT_TRUE(internals().foldRanges().count(13));
    EXPECT_EQ(internals().foldRanges()[13]->endLine, 25);
    EXPECT_TRUE(controller->document().isLineInFoldedRegion(20));
}

TEST_F(RenderFixture, WrappedDocumentsAreMeasuredExactlyUpTo512Lines)
{
    struct Case {
        int lines;
        bool exact;
    };
    // At 512 lines each height is measured and cached; one more line switches to an estimate.
    for (const Case& c : {Case{512, true}, Case{513, false}}) {
        SCOPED_TRACE(c.lines);
        open(numberedLines(c.lines), true);
        EXPECT_EQ(internals().cachedContentHeightExact(), c.exact);
        if (c.exact)
            EXPECT_EQ(internals().lineHeightCache().size(), c.lines);
        else
            EXPECT_LE(internals().lineHeightCache().size(), 64);
        // Every line is one row here, so even the estimate is exact.
        EXPECT_NEAR(renderer->size().height(), c.lines * boxRowHeight, 1e-6);
    }
}

TEST_F(RenderFixture, WrappedLongLinesTakeWholeRows)
{
    // The 400 letters have no break opportunity between words, so the wrap has to split inside the
    // word.
    open(QStringLiteral("short\n") + QString(400, QLatin1Char('w')) + QStringLiteral("\nafter"), true);
    const double second = internals().getWrappedLineHeight(1);
    EXPECT_GT(second, boxRowHeight);
    // std::remainder gives the signed distance to the nearest multiple, so a height a rounding
    // error below a whole row also passes; fmod would return almost a full row there.
    EXPECT_NEAR(std::remainder(second, boxRowHeight), 0, 1e-9);
    // The line after the wrapped one starts below one plain row plus all the rows of the long
    // line.
    EXPECT_DOUBLE_EQ(renderer->getLineYOffset(LineIndex(2), false), boxRowHeight + second);
}

TEST_F(RenderFixture, FoldedLinesTakeNoHeight)
{
    open(numberedLines(40));
    auto fold = std::make_shared<FoldRange>(10, 20);
    fold->isFolded = true;
    internals().foldRanges()[10] = fold;
    internals().markFoldedLinesDirty();

    EXPECT_TRUE(renderer->hasActiveFolds());
    // The header of a folded block stays visible. Hiding starts on the next line and includes the
    // end line, so 11 to 20 are ten hidden lines.
    EXPECT_FALSE(internals().isLineFolded(10));
    for (int line = 11; line <= 20; ++line)
        EXPECT_TRUE(internals().isLineFolded(line)) << line;
    EXPECT_FALSE(internals().isLineFolded(21));
    EXPECT_DOUBLE_EQ(renderer->getLineYOffset(LineIndex(21), true), 11 * boxRowHeight);
    // A y just inside row 11 must skip the hidden lines and give 21. Positions above the text or
    // below it clamp to the first and last line.
    EXPECT_EQ(internals().findVisibleLineByYPosition(11 * boxRowHeight + 1), 21);
    EXPECT_EQ(internals().findVisibleLineByYPosition(-5), 0);
    EXPECT_EQ(internals().findVisibleLineByYPosition(1e9), 39);
    layout();
    // 40 lines less 10 hidden ones make 30 rows. The box never gets shorter than the viewport,
    // hence the maximum.
    EXPECT_DOUBLE_EQ(renderer->size().height(), std::max(viewportHeight, 30 * boxRowHeight));
}

TEST_F(RenderFixture, TheVisibleRangeCoversTheViewport)
{
    open(numberedLines(1000));
    // The offsets cover the top, two places inside a row and the very bottom, where the range must
    // end with the last line.
    for (double s : {0.0, 10.3 * boxRowHeight, 500 * boxRowHeight + 7, 1000 * boxRowHeight - viewportHeight}) {
        SCOPED_TRACE(s);
        const VisibleLineRange range = internals().visibleLineRange(s, viewportHeight);
        // Together these two say that the first line contains the scroll offset: it starts at or
        // above it and ends below it. The small tolerance allows for rounding in summed heights.
        EXPECT_LE(range.firstY, s + 1e-3);
        EXPECT_GT(range.firstY + boxRowHeight, s);
        EXPECT_NEAR(range.firstY, range.firstLine * boxRowHeight, 1e-3);
        EXPECT_TRUE((range.lastLine + 1) * boxRowHeight >= s + viewportHeight || range.lastLine == 999);
    }
}

TEST_F(RenderFixture, WrappedScrollPastTheContentPaintsFromTheLastRowNotLineZero)
{
    open(numberedLines(30), true);
    const VisibleLineRange range = internals().visibleLineRange(5000, viewportHeight);
    EXPECT_EQ(range.firstLine, 29);
    EXPECT_DOUBLE_EQ(range.firstY, 29 * boxRowHeight);
    EXPECT_EQ(range.lastLine, 29);
}

TEST_F(RenderFixture, LayersArePaintedInTheirOrder)
{
    open(numberedLines(300));
    QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // A plain box with no selection, focus, search hits, folds or rulers draws just these layers.
    // The list holds the layers in the order they were painted.
    EXPECT_EQ(internals().lastPaintedLayers(), (QList<int>{6, 9, 10, 11, 14}));

    // Each setting from here on switches on something the first paint lacked. All of it lies in
    // the first lines, so it is in view without scrolling.
    controller->view().setSearchHighlights({SearchHighlight{ScalarOffset(0), ScalarOffset(2), true}});
    controller->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(5)});
    auto fold = std::make_shared<FoldRange>(1, 3);
    fold->isFolded = true;
    internals().foldRanges()[1] = fold;
    internals().markFoldedLinesDirty();
    renderer->setColumnRulerColumns({80});
    renderer->setHasFocus(true);
    {
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // Layers 1, 3, 5, 7, 15 and 17 join the first five, and the sequence still ascends: a new
    // layer has to be painted at its numbered place or later content would cover it.
    EXPECT_EQ(internals().lastPaintedLayers(), (QList<int>{1, 3, 5, 6, 7, 9, 10, 11, 14, 15, 17}));
}

TEST_F(RenderFixture, RangesLeftFromALongerTextArePaintedClampedToTheShorterOne)
{
    // Offsets kept from a longer text (search hits, a composition) meet a
    // shorter one before their owners catch up; the paint draws what is
    // still inside the text and reads nothing past its end.
    open(numberedLines(40));
    // Taken before the text shrinks, so the ranges built from it below point past the new end.
    const qint64 longLength = controller->document().length();
    controller->setText(numberedLines(3));
    // Guards the setup: the new text must be short enough for the old offsets to lie outside it.
    ASSERT_LT(controller->document().length(), 40);
    // The first hit starts inside the new text and ends outside, so part of it remains to draw.
    // The second hit and the composition lie wholly outside.
    controller->view().setSearchHighlights(
        {SearchHighlight{ScalarOffset(2), ScalarOffset(longLength - 5), true}, SearchHighlight{ScalarOffset(longLength - 4), ScalarOffset(longLength), false}});
    controller->view().setComposition(ImeComposition{ScalarOffset(longLength - 3), QStringLiteral("ab"), 1, QStringLiteral("ab")});
    layout();
    QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    EXPECT_NO_THROW(renderer->paint(painter, QPointF()));
}

TEST_F(RenderFixture, TextReachesTheBottomEdgeOfTheViewport)
{
    // Every line is a bar of dark glyphs on the white default background.
    open(numberedLines(1000, QStringLiteral("MMMMMMMMMMMMMMMMMMMM")));
    verticalPosition.jumpTo(200 * boxRowHeight + 2);
    QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // Looks for a dark pixel in a band of image rows. The band is clipped to the image because
    // pixel() needs valid coordinates, and x begins at 84, the width that wrapping also leaves
    // out, to keep to the text.
    auto inkInRows = [&image](int from, int to) {
        for (int y = std::max(0, from); y < std::min(to, image.height()); ++y) {
            for (int x = 84; x < 300; ++x) {
                if (qGray(image.pixel(x, y)) < 128)
                    return true;
            }
        }
        return false;
    };
    // The line that the bottom edge cuts is drawn, as is the one cut at the top.
    EXPECT_TRUE(inkInRows(int(viewportHeight) - 10, int(viewportHeight)));
    EXPECT_EQ(internals().visibleLineRange(200 * boxRowHeight + 2, viewportHeight).lastLine, 246);
    EXPECT_TRUE(inkInRows(0, 8));
}

TEST_F(RenderFixture, SemanticTokensForAnOlderVersionAreDropped)
{
    open(numberedLines(20));
    const SemanticToken token{1, 0, 4, QStringLiteral("keyword")};
    // The second argument is the document version the tokens were made for. Version 4 after 5
    // changes nothing, while a second answer for 5 is accepted and replaces the tokens, even with
    // an empty list.
    internals().updateSemanticTokens({token}, 5);
    const int applied = renderer->highlighter().version();
    internals().updateSemanticTokens({}, 4);
    EXPECT_EQ(renderer->highlighter().version(), applied);
    EXPECT_EQ(renderer->highlighter().semanticTokens(), QList<SemanticToken>{token});
    internals().updateSemanticTokens({}, 5);
    EXPECT_EQ(renderer->highlighter().version(), applied + 1);
}

TEST_F(RenderFixture, AVisibleRangeAnswerForAnOlderDocumentVersionIsDropped)
{
    open(numberedLines(20));
    const SemanticToken token{1, 0, 4, QStringLiteral("keyword")};
    // An answer that arrives after the user typed belongs to the old text.
    controller->document().setOpenedFilePath(QStringLiteral("lib/main.dart"));
    CodeFieldRenderer::SemanticTokensAnswer pending;
    int requests = 0;
    // The requester only stores the answer callback, so the test decides when the reply arrives
    // and can place an edit before it.
    renderer->setSemanticTokensRequester([&](qint64, qint64, qint64, CodeFieldRenderer::SemanticTokensAnswer answer) {
        ++requests;
        pending = std::move(answer);
    });
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    auto paintOnce = [&] {
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    };
    // It is the paint that starts the wait for a request, which goes out after 450 ms and not at
    // 449.
    paintOnce();
    advance(449);
    EXPECT_EQ(requests, 0);
    advance(1);
    ASSERT_EQ(requests, 1);
    controller->replaceRange(ScalarOffset(0), ScalarOffset(0), QStringLiteral("x"));
    // Read after the edit, because the edit itself may change the highlighter's version; only the
    // effect of the late answer is measured.
    const int beforeAnswer = renderer->highlighter().version();
    pending({token}, QString());
    EXPECT_EQ(renderer->highlighter().version(), beforeAnswer);

    // The next paint asks again for the new version, and that answer counts.
    paintOnce();
    advance(450);
    ASSERT_EQ(requests, 2);
    // The same tokens are now accepted because the document has not changed since this request.
    pending({token}, QString());
    EXPECT_EQ(renderer->highlighter().version(), beforeAnswer + 1);
}

TEST_F(RenderFixture, ScrollbarLineNumberFollowsTheOffset)
{
    open(numberedLines(100));
    // The result counts from 1 while lines count from 0: an offset just inside row 10 gives 11. An
    // offset past the end gives the last line, 100.
    EXPECT_EQ(renderer->getScrollbarLineNumberAtScrollOffset(0), 1);
    EXPECT_EQ(renderer->getScrollbarLineNumberAtScrollOffset(10 * boxRowHeight + 1), 11);
    EXPECT_EQ(renderer->getScrollbarLineNumberAtScrollOffset(1e9), 100);
    vertical.detach(&verticalPosition);
    EXPECT_EQ(renderer->getScrollbarLineNumberAtScrollOffset(10 * boxRowHeight + 1), 1);
}

TEST_F(RenderFixture, ANewWrapWidthIsAdoptedAfter150MsOfQuiet)
{
    open(numberedLines(20), true);
    // The wrap width is the width of the box less 84 pixels. The first layout adopts its width at
    // once; only later changes wait.
    EXPECT_DOUBLE_EQ(renderer->wrapWidth(), viewportWidth - 84);
    LayoutConstraints narrower;
    narrower.maxWidth = 1000;
    narrower.maxHeight = viewportHeight;
    renderer->performLayout(narrower);
    advance(100);
    // Another layout restarts the wait even though the width is the same. At 100 + 149 ms the old
    // width is therefore still in use, and one more millisecond completes the 150.
    renderer->performLayout(narrower);
    advance(149);
    EXPECT_DOUBLE_EQ(renderer->wrapWidth(), viewportWidth - 84);
    const int layouts = internals().layoutRequests();
    advance(1);
    EXPECT_DOUBLE_EQ(renderer->wrapWidth(), 1000 - 84);
    EXPECT_EQ(internals().layoutRequests(), layouts + 1);
    // The cached heights were measured for the old width and would be wrong at the new one, so
    // they have to go together with it.
    EXPECT_TRUE(internals().lineHeightCache().isEmpty());
}

TEST_F(RenderFixture, TypingACommentOpenerColoursTheLinesBelowAndTheyFollowLaterEdits)
{
    open(QStringLiteral("int a = 1;\nclass B {}\nint c;"));
    const CodeEditorThemePalette& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
    renderer->highlighter().setGrammarHighlighter(std::make_shared<SyntaxHighlighter>(
        ScrivEditorThemeMapper::buildTextStyle(palette), ScrivEditorThemeMapper::buildEditorTheme(palette),
        QList<HighlightGrammar>{}, HighlightGrammar::dart(), QStringLiteral("dart")));
    int wholePaints = 0;
    // Requests to repaint a rectangle are received and ignored; the counter below sees only
    // requests to repaint everything.
    QObject::connect(renderer.get(), &CodeFieldRenderer::paintRectRequested, [](QRectF) {});
    QObject::connect(renderer.get(), &CodeFieldRenderer::paintRequested, [&wholePaints] { ++wholePaints; });
    auto paint = [&] {
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    };
    // The colour the painted paragraph of the line gives the column.
    auto colourAt = [&](qint64 line, int column) -> quint32 {
        const ScrivelParagraphPtr paragraph = internals().paragraphCache().value(line);
        if (!paragraph)
            return 0;
        for (const auto& range : paragraph->layout().formats())
            if (column >= range.start && column < range.start + range.length)
                return range.format.foreground().color().rgba();
        return 0;
    };
    paint();
    const quint32 code = colourAt(1, 0); // "class"
    ASSERT_NE(code, 0u);

    // A keystroke in the typing buffer at the end of the first line.
    renderer->setHasFocus(true);
    const qint64 at = QStringLiteral("int a = 1;").size();
    controller->setSelection(TextSelection::collapsed(ScalarOffset(at)));
    // Gaining focus and moving the caret may have asked for paints, so the count restarts just
    // before the keystroke.
    wholePaints = 0;
    controller->handleInsertion(ScalarOffset(at), QStringLiteral(" /*"), TextSelection::collapsed(ScalarOffset(at + 3)));
    controller->notifyListeners();
    // The opener is still in the typing buffer, so the colours below must come from the buffered
    // text and not only from what has been written out.
    ASSERT_TRUE(controller->document().hasDirtyBuffer());
    EXPECT_GE(wholePaints, 1) << "the lines below the typed one change too";
    paint();
    // Going through QColor puts the palette value in the same form that colourAt() returns.
    const quint32 comment = QColor::fromRgba(palette.commentColor).rgba();
    EXPECT_EQ(colourAt(1, 0), comment);
    EXPECT_EQ(colourAt(2, 0), comment);

    // A line break added above moves the comment down with its lines.
    controller->handleInsertion(ScalarOffset(0), QStringLiteral("\n"), TextSelection::collapsed(ScalarOffset(1)));
    controller->notifyListeners();
    paint();
    EXPECT_NE(colourAt(1, 0), comment);
    EXPECT_EQ(colourAt(2, 0), comment);
    EXPECT_EQ(colourAt(3, 0), comment);

    // One change that reports only its last range (two edits, one notice):
    // the comment closed by the first one ends all the same.
    controller->document().insert(controller->document().getLineStartOffset(2), QStringLiteral("*/ "));
    controller->document().insert(ScalarOffset(controller->document().getLineStartOffset(3).value() + 6),
                                  QStringLiteral(" x"));
    controller->notifyListeners();
    paint();
    EXPECT_NE(colourAt(2, 3), comment) << "after the comment's end";
    EXPECT_NE(colourAt(3, 0), comment);
}

namespace {

// What the box shows of every line: its painted text and colours, and its
// entry in the layout map; and the size the box asks for.
struct BoxPicture {
    // The entries are plain strings, one per line, so a failed comparison prints readable text and
    // the index of a list entry is its line number.
    QStringList lines;
    QStringList colours;
    QStringList layoutMap;
    QSizeF size;
};

// A box with the grammar's colours and an undo history, and a fresh one to
// hold its picture against.
class EditedBoxTest : public RenderFixture {
protected:
    // Every call builds a new highlighter, so the edited box and the fresh one share no grammar
    // state and cannot agree merely through a common cache.
    static std::shared_ptr<SyntaxHighlighter> dartGrammar()
    {
        const CodeEditorThemePalette& palette = CodeEditorThemes::byId(CodeEditorThemeId::orvane);
        return std::make_shared<SyntaxHighlighter>(ScrivEditorThemeMapper::buildTextStyle(palette),
            ScrivEditorThemeMapper::buildEditorTheme(palette), QList<HighlightGrammar>{}, HighlightGrammar::dart(),
            QStringLiteral("dart"));
    }

    // The order matters: layout gives the size, the size gives the scroll extents, and painting
    // fills the paragraph cache that is read at the end. The lines must fit into the viewport to
    // be painted.
    static BoxPicture pictureOf(CodeFieldRenderer& box, qint64 lineCount, ScrivelScrollPosition& verticalAt,
        ScrivelScrollPosition& horizontalAt)
    {
        LayoutConstraints constraints;
        // Unlimited width lets the box ask for the full width of its longest line, which makes
        // that width part of the picture.
        constraints.maxWidth = std::numeric_limits<double>::infinity();
        constraints.maxHeight = viewportHeight;
        BoxPicture picture;
        picture.size = box.performLayout(constraints);
        verticalAt.applyDimensions(viewportHeight, picture.size.height() - viewportHeight);
        horizontalAt.applyDimensions(viewportWidth, picture.size.width() - viewportWidth);
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        box.paint(painter, QPointF());
        CodeFieldRenderer::Testing seam(box);
        for (qint64 line = 0; line < lineCount; ++line) {
            const ScrivelParagraphPtr paragraph = seam.paragraphCache().value(line);
            // A line without a cached paragraph gets a marker here and an empty colour entry
            // below, so both lists keep one entry per line and a missing paint shows up as a
            // difference.
            picture.lines << (paragraph ? paragraph->layout().text() : QStringLiteral("(not painted)"));
            QStringList runs;
            if (paragraph) {
                for (const auto& range : paragraph->layout().formats())
                    runs << QStringLiteral("%1+%2 %3")
                                .arg(range.start)
                                .arg(range.length)
                                .arg(range.format.foreground().color().name(QColor::HexArgb));
            }
            picture.colours << runs.join(QLatin1Char(','));
        }
        // The huge extent takes in every line of the map, not just those in view.
        for (const LineSummary& line : seam.layoutFrame(0, 1e9).lines)
            picture.layoutMap << QStringLiteral("%1:%2:%3").arg(line.lineIndex).arg(line.length).arg(line.height);
        return picture;
    }

    void openWithHistory(const QString& text)
    {
        open(text);
        // The history outlives a single case of the loop, so steps left by the previous case are
        // dropped before this one begins.
        history.clear();
        controller->document().setUndoController(&history);
        renderer->highlighter().setGrammarHighlighter(dartGrammar());
        // The picture is thrown away. Taking it fills the caches, so the edits that follow have to
        // update existing state instead of building it for the first time.
        pictureOf(*renderer, controller->document().lineCount(), verticalPosition, horizontalPosition);
    }

    BoxPicture freshPicture()
    {
        // The fresh box gets its own controller and scroll objects, since pictureOf() changes the
        // scroll positions. The box is declared after all of them and is thus destroyed first,
        // while its pointers are still valid.
        ScrivelController fresh;
        fresh.setText(controller->document().text());
        ScrivelScrollController freshVertical;
        ScrivelScrollController freshHorizontal;
        ScrivelScrollPosition freshVerticalPosition;
        ScrivelScrollPosition freshHorizontalPosition;
        freshVertical.attach(&freshVerticalPosition);
        freshHorizontal.attach(&freshHorizontalPosition);
        CodeFieldRenderer box(&fresh, &freshVertical, &freshHorizontal);
        box.highlighter().setGrammarHighlighter(dartGrammar());
        return pictureOf(box, fresh.document().lineCount(), freshVerticalPosition, freshHorizontalPosition);
    }

    UndoRedoController history;
};

ScalarOffset at(ScrivelController& c, qint64 line, qint64 column)
{
    // The line start is looked up in the text as it stands at the call, so a step that runs after
    // an edit gets offsets for the changed text.
    return c.document().getLineStartOffset(line) + column;
}

ScalarOffset lastLineAt(ScrivelController& c, qint64 column)
{
    return at(c, c.document().lineCount() - 1, column);
}

// A keystroke in the typing buffer, as the platform reports one.
void typeAt(ScrivelController& c, ScalarOffset offset, const QString& text)
{
    // The caret is placed first, then the text goes in with the caret expected behind it. The
    // listeners are told last, when text and caret agree.
    c.setSelection(TextSelection::collapsed(offset));
    c.handleInsertion(offset, text, TextSelection::collapsed(offset + text.size()));
    c.notifyListeners();
}

} // namespace

// Edits patch the box's caches piece by piece, while a fresh box computes everything from the
// text. Equal pictures after each step mean that no patch left an outdated paragraph, colour or
// height behind.
TEST_F(EditedBoxTest, AfterEditsUndoAndRedoTheBoxShowsWhatAFreshBoxShows)
{
    using Step = std::function<void(ScrivelController&, UndoRedoController&)>;
    const Step undo = [](ScrivelController&, UndoRedoController& h) { h.undo(); };
    const Step redo = [](ScrivelController&, UndoRedoController& h) { h.redo(); };
    const struct {
        const char* name;
        QList<Step> steps;
    } cases[] = {
        {"insert lines at the first line, undo, redo",
            {[](ScrivelController& c, UndoRedoController&) { c.replaceRange(at(c, 0, 0), at(c, 0, 0), "x = 1;\n/* a\n"); },
                undo, redo}},
        {"delete across lines to the end of the last line, undo",
            {[](ScrivelController& c, UndoRedoController&) {
                 c.replaceRange(at(c, c.document().lineCount() - 4, 3), c.document().end(), QString());
             },
                undo}},
        {"replace opening a comment at the first line, undo, redo, undo",
            {[](ScrivelController& c, UndoRedoController&) { c.replaceRange(at(c, 0, 0), at(c, 0, 3), "/*"); }, undo,
                redo, undo}},
        {"replace across lines with more lines, undo, redo",
            {[](ScrivelController& c, UndoRedoController&) { c.replaceRange(at(c, 1, 2), at(c, 3, 4), "x\ny\nz\n*/ w"); },
                undo, redo}},
        {"replace as many lines as it brings, undo",
            {[](ScrivelController& c, UndoRedoController&) {
                 // Two lines are replaced by two, so the line count cannot give the change away.
                 // The long line alters the box's width, and undo has to bring the old width back.
                 c.replaceRange(at(c, 4, 0), at(c, 6, 0), "a much longer line than any of the others here;\n*/\n");
             },
                undo}},
        {"typing at the last line (its buffer written out), a paste there, undo both",
            {[](ScrivelController& c, UndoRedoController&) { typeAt(c, lastLineAt(c, 0), "q"); },
                [](ScrivelController& c, UndoRedoController&) { typeAt(c, lastLineAt(c, 1), "r"); },
                [](ScrivelController& c, UndoRedoController&) {
                    // Column 2 lies right after the typed "qr". The paste opens a comment and adds
                    // a line, so the last line is a different one afterwards.
                    c.replaceRange(lastLineAt(c, 2), lastLineAt(c, 2), " /* open\nint tail;");
                },
                undo, undo}},
        {"two places in one step at the first and last lines, undo, redo",
            {[](ScrivelController& c, UndoRedoController&) {
                 const ScalarOffset last = lastLineAt(c, 0);
                 // The later place is listed first, so the edit there cannot shift the offsets of
                 // the one at the start. Replacing "int " with "var\n" also moves every following
                 // line down by one.
                 c.replaceRanges({{last, last, "/* "}, {at(c, 0, 0), at(c, 0, 4), "var\n"}});
             },
                undo, redo}},
        {"more edits in one step than are kept, undo",
            {[](ScrivelController& c, UndoRedoController&) {
                 QList<ScrivelController::RangeEdit> edits;
                 // Lines and columns run backwards, so the offsets fall from one edit to the next.
                 // Ten lines with seven edits each make 70 edits in one step, and the break at
                 // each column 0 doubles the line count to 20.
                 for (qint64 line = c.document().lineCount() - 1; line >= 0; --line) {
                     for (qint64 column = 6; column >= 0; --column)
                         edits.append({at(c, line, column), at(c, line, column), column == 0 ? "\n" : "v"});
                 }
                 c.replaceRanges(std::move(edits));
             },
                undo}},
    };
    const QString text = QStringLiteral(
        "int first = 1;\n/* open\nstill inside */\nclass B {}\nint a = 2;\nint b = 3;\n/** doc */\nint c = 4; // end\n"
        "String s = 'x';\nint last = 9;");
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        openWithHistory(text);
        // The comparison follows each step and not just the last, so an undo cannot hide an error
        // that the edit before it made.
        for (qsizetype i = 0; i < testCase.steps.size(); ++i) {
            SCOPED_TRACE(QStringLiteral("after step %1").arg(i + 1).toStdString());
            testCase.steps[i](*controller, history);
            // The box paints right after the step, as the screen does, and
            // once its deferred layout has run.
            pictureOf(*renderer, controller->document().lineCount(), verticalPosition, horizontalPosition);
            // 200 ms is well beyond the 24 ms for which a larger paste defers its layout, so
            // nothing is pending when the second picture is taken.
            advance(200);
            const BoxPicture edited
                = pictureOf(*renderer, controller->document().lineCount(), verticalPosition, horizontalPosition);
            const BoxPicture fresh = freshPicture();
            EXPECT_EQ(edited.lines, fresh.lines);
            EXPECT_EQ(edited.colours, fresh.colours);
            EXPECT_EQ(edited.layoutMap, fresh.layoutMap);
            // The size is compared exactly: it has to come out the same whether it was patched
            // together or measured anew.
            EXPECT_EQ(edited.size, fresh.size);
        }
    }
}
