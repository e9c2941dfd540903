#include "widgets/project_editor_view/scriv_ide_selection_overlay.h"

#include "widgets/scrivel/code_area.h"
#include "services/scrivel/controller.h"
#include "services/scrivel/fold_range.h"
#include "support/fake_clock.h"
#include "support/temp_tree.h"
#include "infra/file_system/safe_join.h"
#include "services/ide/ide_editor_undo_stack_helper.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "widgets/scrivel/scrivel_control.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr double rowHeight = ScrivelParagraph::defaultLineHeight;
constexpr double textLeft = 72 + 12; // gutter + padding

double spaceWidth()
{
    ScrivelParagraph::Style style;
    style.font = ScrivelParagraph::editorFont();
    style.font.setPixelSize(13);
    return ScrivelParagraph(QStringLiteral(" "), style).maxIntrinsicWidth();
}

// The document controller needs the editor core before it is made.
struct EditorCoreReady {
    EditorCoreReady() { OrvaneScrivEditorWidget::ensureEditorCore(); }
};

struct OverlayFixture : EditorCoreReady {
    ScrivelController controller;
    ScrivIdeSelectionOverlaySettings settings;

    explicit OverlayFixture(const QString& text)
    {
        controller.setText(text);
        settings.controller = &controller;
        settings.textStyle.fontSize = 13;
        settings.selectionColor = QColor(0, 0, 255, 90);
    }
    QList<EdgeRect> boxes(qint64 base, qint64 extent, bool* blockMode = nullptr)
    {
        controller.setSelectionSilently(TextSelection{ScalarOffset(base), ScalarOffset(extent)});
        ScrivIdeSelectionPainter painter(settings);
        QList<EdgeRect> rects;
        for (const TextBox& box : painter.selectionBoxes(blockMode))
            rects.append(box.rect);
        return rects;
    }
};

void expectBox(const EdgeRect& box, double left, double right, double top)
{
    EXPECT_NEAR(box.left, left, 0.5);
    EXPECT_NEAR(box.right, right, 0.5);
    EXPECT_NEAR(box.top, top, 0.01);
    EXPECT_NEAR(box.height(), rowHeight, 0.01);
}

} // namespace

TEST(ScrivIdeSelectionOverlay, BoxesOfSingleLineAndBlockSelections)
{
    // Lines: "abcd" (0..4), "" (5), "efghij" (6..12), "kl" (13..15).
    OverlayFixture f("abcd\n\nefghij\nkl");
    const double w = spaceWidth();
    bool block = true;

    EXPECT_TRUE(f.boxes(2, 2).isEmpty()); // collapsed

    // Inside one line: one box from the start column to the end column.
    QList<EdgeRect> boxes = f.boxes(7, 9, &block);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_FALSE(block);
    expectBox(boxes[0], textLeft + 1 * w, textLeft + 3 * w, 2 * rowHeight);

    // A whole line with its line break: block mode, the text plus a band of
    // 1.12 spaces, nothing on the next line.
    boxes = f.boxes(6, 13, &block);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(block);
    expectBox(boxes[0], textLeft, textLeft + 6 * w + 1.12 * w, 2 * rowHeight);

    // Over four lines, backwards: from the start column past the first line's
    // end, the empty line one space wide, the whole third line, the last line
    // up to the end column.
    boxes = f.boxes(14, 2, &block);
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_TRUE(block);
    expectBox(boxes[0], textLeft + 2 * w, textLeft + 4 * w + 1.12 * w, 0);
    expectBox(boxes[1], textLeft, textLeft + w, rowHeight);
    expectBox(boxes[2], textLeft, textLeft + 6 * w, 2 * rowHeight);
    expectBox(boxes[3], textLeft, textLeft + 1 * w, 3 * rowHeight);

    // An empty line selected with its line break is one space wide.
    boxes = f.boxes(5, 6, &block);
    ASSERT_EQ(boxes.size(), 1);
    expectBox(boxes[0], textLeft, textLeft + w, rowHeight);

    // Offsets past the text (meant for a longer one) cover up to its end.
    f.controller.setSelection(TextSelection{ScalarOffset(13), ScalarOffset(170)});
    const QList<TextBox> past = ScrivIdeSelectionPainter(f.settings).selectionBoxes();
    ASSERT_EQ(past.size(), 1);
    expectBox(past[0].rect, textLeft, textLeft + 2 * w, 3 * rowHeight);
}

TEST(ScrivIdeSelectionOverlay, BandRules)
{
    struct Case {
        qint64 count, startColumn;
        double startX, lineEndX;
        ScrivIdeSelectionBand band;
    };
    const Case cases[] = {
        {5, 2, 30, 60, {30, 70}},  // from the start x to past the end
        {5, 5, 60, 60, {60, 70}},  // starting at the end: just the band
        {5, 2, 80, 60, {80, 90}},  // start beyond the band's right edge
        {0, 0, 20, 20, {20, 30}},  // empty line: the minimum width at the line start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScrivIdeSelectionLayoutHelper::firstLineBand(c.count, c.startColumn, c.startX, c.lineEndX, 10, 20),
                  c.band)
            << c.count << "/" << c.startColumn << "/" << c.startX;
    }
}

TEST(ScrivIdeSelectionOverlay, FoldedRowsAreSkippedAndChipsShiftEdges)
{
    OverlayFixture f("l0\nl1\nl2\nl3\nl4\nl5");
    auto fold = std::make_shared<FoldRange>(1, 3);
    fold->isFolded = true;
    f.controller.document().setFoldings(FoldingMap{{1, fold}});
    // From line 1 to the middle of line 4: lines 2 and 3 are hidden, so line 4
    // sits on row 2.
    const QList<EdgeRect> boxes = f.boxes(f.controller.document().getLineStartOffset(1).value(), f.controller.document().getLineStartOffset(4).value() + 1);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_NEAR(boxes[0].top, 1 * rowHeight, 0.01);
    EXPECT_NEAR(boxes[1].top, 2 * rowHeight, 0.01);

    // A colour chip at column 1 of line 5 moves the edges at and after it.
    const double w = spaceWidth();
    const double chip = 13 * 0.85 + 4;
    f.controller.language().setDocumentColors({DocumentColor{5, 1, 2, 0xFFFF0000u}});
    const qint64 l5 = f.controller.document().getLineStartOffset(5).value();
    const QList<EdgeRect> chipped = f.boxes(l5, l5 + 1);
    ASSERT_EQ(chipped.size(), 1);
    expectBox(chipped[0], textLeft, textLeft + w + chip, 3 * rowHeight);
}

TEST(ScrivIdeSelectionOverlay, LayoutCacheKeepsTheNewest256Lines)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    OverlayFixture f(lines.join('\n'));
    f.controller.setSelectionSilently(TextSelection{ScalarOffset(0), ScalarOffset(f.controller.document().length())});
    ScrivIdeSelectionPainter painter(f.settings);
    EXPECT_EQ(painter.selectionBoxes().size(), 300);
    EXPECT_EQ(painter.cachedLayoutCount(), ScrivIdeSelectionPainter::maxCachedLayouts);
    EXPECT_FALSE(painter.hasCachedLayout(0));
    EXPECT_TRUE(painter.hasCachedLayout(299));
}

TEST(ScrivIdeSelectionOverlay, HostDrawsTheSelectionOverWrappedRowsAndRepaintsOnly)
{
    IdeEditorUndoStackHelper::discardAll();
    QTemporaryDir root;
    const QString longLine = QString("word ").repeated(60).trimmed();
    writeTreeFile(root.filePath("notes.md"), (longLine + "\nend\n").toUtf8());
    OrvaneScrivEditorWidget host{editorAppControllers()};
    host.setAbsolutePathResolver([&](const QString& path) { return safeJoin(root.path(), path); });
    host.resize(400, 300);
    host.show();
    host.update("notes.md", longLine + "\nend\n", CodeEditorThemeId::orvane, {}, false);
    drainEvents();

    ScrivIdeSelectionOverlay* overlay = host.selectionOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_NEAR(overlay->settings().selectionColor.alphaF(), 0.35, 0.01);
    ASSERT_TRUE(host.control()->renderer()->lineWrap());

    ScrivIdeSelectionPainter* painter = &overlay->painter();
    const int repaints = overlay->repaintRequests();
    host.controller()->setSelection(TextSelection{ScalarOffset(0), ScalarOffset(qint64(longLine.size()))});
    EXPECT_GT(overlay->repaintRequests(), repaints);
    EXPECT_EQ(&overlay->painter(), painter); // repainted, not rebuilt

    // The wrapped line is covered row by row, each row below the previous.
    const QList<TextBox> boxes = overlay->painter().selectionBoxes();
    ASSERT_GT(boxes.size(), 1);
    for (qsizetype i = 1; i < boxes.size(); ++i)
        EXPECT_NEAR(boxes[i].rect.top, boxes[i - 1].rect.top + rowHeight, 0.01);
    for (const TextBox& box : boxes)
        EXPECT_LE(box.rect.right, 400 + 1);
}

// The layer covers the whole editor, so each update of it repaints the whole
// editor under it: typing at a caret (nothing selected, nothing drawn) asks
// for none, and a selection that goes away is cleared once.
TEST(ScrivIdeSelectionOverlay, TypingAtACaretRepaintsNothingAndAClearedSelectionRepaintsOnce)
{
    OverlayFixture f(QStringLiteral("first line\nsecond line\n"));
    QWidget editor;
    editor.resize(400, 200);
    ScrivIdeSelectionOverlay overlay(f.settings, &editor);
    overlay.resize(editor.size());
    editor.show();
    drainEvents();
    const auto requestsAfter = [&](auto&& change) {
        const int before = overlay.repaintRequests();
        change();
        drainEvents(); // the paint that follows an update
        return overlay.repaintRequests() - before;
    };
    f.controller.setSelection(TextSelection::collapsed(ScalarOffset(3)));
    EXPECT_EQ(requestsAfter([&] { f.controller.insertAtCurrentCursor(QStringLiteral("abc")); }), 0);
    EXPECT_GT(requestsAfter([&] { f.controller.setSelection(TextSelection{ScalarOffset(0), ScalarOffset(8)}); }), 0);
    EXPECT_EQ(requestsAfter([&] { f.controller.setSelection(TextSelection::collapsed(ScalarOffset(4))); }), 1);
    EXPECT_EQ(requestsAfter([&] { f.controller.insertAtCurrentCursor(QStringLiteral("x")); }), 0);
}
