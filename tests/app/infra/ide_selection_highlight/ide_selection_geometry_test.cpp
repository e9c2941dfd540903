/*
 * Checks how the text boxes of a selection become highlight outlines. The first tests take single
 * steps: merging boxes into lines, grouping near lines, closing the gaps between them, padding,
 * and walking round the edge. The later ones check highlightPaths, which leads from the boxes to
 * the finished painter paths. Coordinates grow to the right and downwards.
 */
#include "infra/ide_selection_highlight/ide_selection_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace IdeSelectionGeometry;

// Takes the four edges, as EdgeRect does, not a width and height as the QRectF values below do.
TextBox box(double left, double top, double right, double bottom, Qt::LayoutDirection direction = Qt::LeftToRight)
{
    return TextBox{{left, top, right, bottom}, direction};
}

TEST(SelectionGeometry, BoxesMergeIntoLinesByVerticalCentre)
{
    const QList<TextBox> boxes = {
        box(50, 0, 80, 20),  // out of order
        box(0, 22, 120, 42), // second line
        box(0, 0, 50, 20),
        box(80, -2, 100, 22), // a taller emoji on the first line
        box(0, 30, 10, 36),   // a small box centred on the second line
    };
    // The first line's boxes all have their centre at 10, and the small box at 33 is close to the
    // second line's 32. A line spans all its boxes, so the emoji stretches the first one to -2 ..
    // 22.
    EXPECT_EQ(mergeBoxesByLine(boxes), (QList<EdgeRect>{{0, -2, 100, 22}, {0, 22, 120, 42}}));

    // Centres 7 apart with a 20-px line: 7 is not below 0.35 x 20, so two lines.
    EXPECT_EQ(mergeBoxesByLine({box(0, 0, 10, 20), box(20, 7, 30, 27)}).size(), 2);
    EXPECT_EQ(mergeBoxesByLine({box(0, 0, 10, 20), box(20, 6.9, 30, 26.9)}).size(), 1);
}

TEST(SelectionGeometry, LinePitchIsTheUpperMedianOfTopDistances)
{
    // With no lines the pitch falls back to 20, and a single line gives its own height.
    EXPECT_EQ(estimateLinePitch({}), 20.0);
    EXPECT_EQ(estimateLinePitch({{0, 0, 10, 18}}), 18.0);
    // The distances are 20, 20 and 40: one wide gap does not raise the pitch.
    EXPECT_EQ(estimateLinePitch({{0, 0, 1, 18}, {0, 20, 1, 38}, {0, 40, 1, 58}, {0, 80, 1, 98}}), 20.0);
    EXPECT_EQ(estimateLinePitch({{0, 0, 1, 8}, {0, 10, 1, 18}, {0, 30, 1, 38}}), 20.0); // {10, 20}: index 1
}

TEST(SelectionGeometry, LinesGroupWhileTheGapIsAtMostFortyPercentOfThePitch)
{
    // The gap runs from one line's bottom to the next one's top (58 to 66 is 8), while the pitch
    // is measured from top to top.
    const QList<EdgeRect> lines = {{0, 0, 50, 18}, {0, 20, 60, 38}, {0, 40, 50, 58}, {0, 66, 40, 84}, {0, 120, 40, 138}};
    // Distances between tops 20, 20, 26, 54: the pitch is 26, so gaps up to 10.4 join.
    const QList<QList<EdgeRect>> groups = groupConnectedLines(lines);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].size(), 4); // the 8-px gap joins, the 36-px one does not
    EXPECT_EQ(groups[1], (QList<EdgeRect>{{0, 120, 40, 138}}));
}

TEST(SelectionGeometry, NormalizingClosesGapsAndOverlapsAtTheMiddle)
{
    const QList<EdgeRect> rects = normalizeLineRects({{0, 0, 10, 18}, {0, 20, 10, 38}, {0, 37, 10, 55}, {0, 55.005, 10, 70}});
    // The gap 18 .. 20 closes at 19 and the overlap 37 .. 38 at 37.5; a difference of 0.005 is
    // left as it is.
    EXPECT_EQ(rects, (QList<EdgeRect>{{0, 0, 10, 19}, {0, 19, 10, 37.5}, {0, 37.5, 10, 55}, {0, 55.005, 10, 70}}));
    EXPECT_EQ(padLineRects({{10, 10, 60, 26}}), (QList<EdgeRect>{{9, 9, 61, 27}}));
}

TEST(SelectionGeometry, OutlineStepsOnTheLowerLinesTopEdgeClockwise)
{
    const QList<EdgeRect> rects = {{40, 0, 120, 20}, {10, 20, 160, 40}, {10, 40, 90, 60}};
    // The walk goes from the first line's top left down the right side and back up the left. A
    // side that changes adds two vertices at the lower line's top, as at y = 20; the left edge 10
    // shared by the last two lines adds none at y = 40.
    const QList<QPointF> expected = {{40, 0},  {120, 0}, {120, 20}, {160, 20}, {160, 40},
                                     {90, 40}, {90, 60}, {10, 60},  {10, 20},  {40, 20}};
    EXPECT_EQ(perimeterVertices(rects), expected);
    EXPECT_EQ(simplifyCollinearVertices(expected), expected) << "every vertex turns";

    // A step of 0.5 px or less leaves the edge straight.
    EXPECT_EQ(perimeterVertices({{0, 0, 100, 20}, {0.5, 20, 100.4, 40}}),
              (QList<QPointF>{{0, 0}, {100, 0}, {100.4, 40}, {0.5, 40}}));
}

TEST(SelectionGeometry, StraightThroughVerticesAreDropped)
{
    EXPECT_EQ(simplifyCollinearVertices({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {0, 10}}),
              (QList<QPointF>{{0, 0}, {20, 0}, {20, 10}, {0, 10}}));
    const QList<QPointF> two = {{0, 0}, {10, 0}};
    // Two vertices enclose no area: they come back unchanged and give an empty path.
    EXPECT_EQ(simplifyCollinearVertices(two), two);
    EXPECT_TRUE(pathFromVertices(two).isEmpty());
    // The arguments are the directions of the edges before and after a corner, not points.
    EXPECT_TRUE(isRightAngleTurn({10, 0}, {0, 5}));
    EXPECT_FALSE(isRightAngleTurn({10, 0}, {5, 5})) << "diagonal";
    EXPECT_FALSE(isRightAngleTurn({10, 0}, {4, 0})) << "straight on";
}

TEST(SelectionGeometry, OneLineIsARoundedRectangleOnePixelLarger)
{
    const QList<QPainterPath> paths = highlightPaths({box(10, 10, 60, 26)});
    ASSERT_EQ(paths.size(), 1);
    EXPECT_EQ(paths[0].boundingRect(), QRectF(9, 9, 52, 18));
    // The padded corner is at (9, 9), so the centre of its arc is at (14, 14); this point is about
    // 6.5 away from it and thus outside.
    EXPECT_FALSE(paths[0].contains(QPointF(9.4, 9.4))) << "corner radius 5";
    EXPECT_TRUE(paths[0].contains(QPointF(9.4, 18)));
    EXPECT_TRUE(paths[0].contains(QPointF(13, 9.4)));

    // A box 4 x 2 (6 x 4 padded) gets radius 2, half its height.
    const QPainterPath small = highlightPaths({box(0, 0, 4, 2)}).value(0);
    EXPECT_EQ(small.boundingRect(), QRectF(-1, -1, 6, 4));
    EXPECT_TRUE(small.contains(QPointF(2, 1)));
    // The arc's centre is at (1, 1), about 2.5 away, which is more than the radius of 2.
    EXPECT_FALSE(small.contains(QPointF(-0.8, -0.8)));

    EXPECT_TRUE(highlightPaths({}).isEmpty());
}

TEST(SelectionGeometry, StairStepSelectionIsOneShapeWithRoundedOuterAndInnerCorners)
{
    const QList<TextBox> boxes = {box(40, 0, 120, 20), box(10, 20, 160, 40), box(10, 40, 90, 60)};
    const QList<QPainterPath> paths = highlightPaths(boxes);
    ASSERT_EQ(paths.size(), 1);
    const QPainterPath& path = paths[0];
    // The widest line, 10 .. 160, sets the width and the first and last lines set the height, each
    // with 1 px of padding on both sides.
    EXPECT_EQ(path.boundingRect(), QRectF(9, -1, 152, 62));
    for (QPointF inside : {QPointF(80, 10), QPointF(150, 30), QPointF(50, 50)})
        EXPECT_TRUE(path.contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_FALSE(path.contains(QPointF(39.4, -0.6))) << "rounded outer corner";
    // The middle line's lower right corner lies at (161, 39), the padded top of the third line,
    // and not at its own padded bottom of 41.
    EXPECT_FALSE(path.contains(QPointF(160.6, 38.6))) << "rounded outer corner";
    // At the inner corner where the longer middle line starts (121, 19), the
    // fillet adds the nook just outside both lines...
    EXPECT_TRUE(path.contains(QPointF(121.5, 18.5)));
    // ...but not beyond its radius of 5.
    EXPECT_FALSE(path.contains(QPointF(125, 15)));
}

TEST(SelectionGeometry, SeparatedLinesMakeTwoShapesUnlessForcedIntoOne)
{
    // The distances between tops are 20, 20 and 60, so the pitch is 20 and gaps up to 8 join: the
    // two of 4 px do, the one of 44 px does not.
    const QList<TextBox> boxes = {box(0, 0, 80, 16), box(0, 20, 90, 36), box(0, 40, 70, 56), box(0, 100, 60, 116)};
    const QList<QPainterPath> grouped = highlightPaths(boxes);
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_FALSE(grouped[0].contains(QPointF(30, 78)));
    EXPECT_FALSE(grouped[1].contains(QPointF(30, 78)));

    const QList<QPainterPath> forced = highlightPaths(boxes, true);
    ASSERT_EQ(forced.size(), 1);
    // The edges meet halfway across the gap (56 .. 100 -> 78).
    EXPECT_TRUE(forced[0].contains(QPointF(30, 77)));
    // The two points lie on either side of the meeting edge, so both halves of the gap are shown
    // to be filled.
    EXPECT_TRUE(forced[0].contains(QPointF(30, 79)));
}

TEST(SelectionGeometry, RightToLeftBoxesDrawLikeLeftToRightOnes)
{
    // The edges are the same in both lists and only the direction differs, so the direction must
    // not change the shape.
    const QList<TextBox> ltr = {box(40, 0, 120, 20), box(10, 20, 160, 40)};
    const QList<TextBox> rtl = {box(40, 0, 120, 20, Qt::RightToLeft), box(10, 20, 160, 40, Qt::RightToLeft)};
    EXPECT_EQ(highlightPaths(ltr), highlightPaths(rtl));
}

} // namespace
