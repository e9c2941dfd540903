/*
 * Checks how a strip of diagnostic marks picks, places and opens its marks, and how the texts and
 * popup that go with a mark are built. Nearly all of it calls static functions with plain values,
 * so a table of inputs and results is enough. Only the tap test makes a live ruler: diagnostics go
 * into the controller's language state, come back as marks, and opening one changes the
 * controller's selection. That part needs the editor core set up first and the event queue drained
 * before its last check.
 */
#include "widgets/project_editor_view/scriv_diagnostic_overview_ruler.h"

#include "services/scrivel/controller.h"
#include "support/fake_clock.h"
#include "widgets/project_editor_view/orvane_scriv_editor_widget.h"
#include "view/project_editor_view/editor_controllers_app.h"

#include <gtest/gtest.h>

namespace {

// Lines and characters count from 0 as in LSP, where severity 1 is an error and 2 a warning. The
// range is one character wide.
LspErrors diagnosticAt(int line, int character, int severity, const QString& message = {})
{
    LspErrors diagnostic;
    diagnostic.severity = severity;
    diagnostic.message = message;
    diagnostic.range = QVariantMap{{"start", QVariantMap{{"line", line}, {"character", character}}},
                                   {"end", QVariantMap{{"line", line}, {"character", character + 1}}}};
    return diagnostic;
}

} // namespace

TEST(ScrivDiagnosticOverviewRuler, OneMarkPerLineTheMostSevereFirstSeenWinning)
{
    const QList<ScrivOverviewMark> marks = ScrivDiagnosticOverviewRuler::marksFor(
        {diagnosticAt(7, 0, 2, "warn"), diagnosticAt(7, 0, 1, "err"), diagnosticAt(3, 0, 2, "first"),
         diagnosticAt(3, 0, 2, "second"), diagnosticAt(4, 0, 3), diagnosticAt(500, 0, 1, "far")},
        50);
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].line, 3);
    EXPECT_EQ(marks[0].diagnostic.message, "first");
    EXPECT_EQ(marks[1].line, 7);
    EXPECT_EQ(marks[1].severity, 1);
    EXPECT_EQ(marks[2].line, 49); // clamped to the last line
    // With no lines there is no last line to clamp to, so the result is empty.
    EXPECT_TRUE(ScrivDiagnosticOverviewRuler::marksFor({diagnosticAt(1, 0, 1)}, 0).isEmpty());
}

TEST(ScrivDiagnosticOverviewRuler, ATapOpensTheNearestMarkWithinTolerance)
{
    const QList<ScrivOverviewMark> marks = {{10, 1, {}}, {20, 2, {}}};
    struct Case {
        double y;
        // Empty when the tap is too far from both marks: y 15 is 5 lines from 10 and from 20.
        std::optional<qint64> line;
    };
    // 101 lines on a 100 px strip: one line a pixel, tolerance 4 lines.
    const Case cases[] = {{10, 10}, {14, 10}, {15, std::nullopt}, {16, 20}, {24, 20}, {25, std::nullopt}};
    for (const Case& c : cases) {
        const std::optional<ScrivOverviewMark> mark = ScrivDiagnosticOverviewRuler::markNear(marks, 101, c.y, 100);
        EXPECT_EQ(mark ? std::optional<qint64>(mark->line) : std::nullopt, c.line) << c.y;
    }

    // Opening a mark puts the caret on the diagnostic's column.
    OrvaneScrivEditorWidget::ensureEditorCore();
    // Made after ensureEditorCore(), which the document controller relies on.
    ScrivelController controller;
    controller.setText("a\nbbbbb\nc");
    controller.language().setDiagnostics({diagnosticAt(1, 3, 1), diagnosticAt(2, 0, 4)});
    ScrivDiagnosticOverviewRuler ruler(&controller, nullptr, editorAppControllers());
    ASSERT_EQ(ruler.marks().size(), 1);
    ruler.openMark(ruler.marks()[0]);
    EXPECT_EQ(controller.selection(), TextSelection::collapsed(ScalarOffset(2 + 3)));
    EXPECT_TRUE(controller.view().viewportHeld());
    // The hold on the viewport lasts until the queued events have run, so it must be checked on
    // both sides of this call.
    drainEvents();
    EXPECT_FALSE(controller.view().viewportHeld());
}

TEST(ScrivDiagnosticOverviewRuler, TheBandIsAtLeastEightPixelsHighAndNoHigherThanTheStrip)
{
    struct Case {
        ScrivOverviewBand band;
        double height;
        QRectF rect;
    };
    // Top and height are fractions of the strip: 0.5 * 400 = 200 and 0.25 * 400 = 100. The width
    // of 12 leaves 1 px free on each side. The strip's height caps the 8 px minimum, so a 5 px
    // strip gets a 5 px band.
    const Case cases[] = {
        {{30.0 / 10000, 0.5}, 400, {1, 200, 10, 8}},  // 30 of 10000 lines: 1.2 px, drawn 8 px
        {{0.25, 0.5}, 400, {1, 200, 10, 100}},
        {{1, 0}, 400, {1, 0, 10, 400}},
        {{0.01, 0}, 5, {1, 0, 10, 5}}, // a strip lower than 8 px
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrivDiagnosticOverviewRuler::bandRect(c.band, 12, c.height), c.rect) << c.height << " " << c.band.extent;
}

TEST(ScrivDiagnosticOverviewRuler, TheFixRequestNamesTheFileTheLineAndTheCodeAroundIt)
{
    const QString file = "l1\nl2\nl3\nl4\nl5\nl6";
    // The flag selects "error" over "warning". The backslash becomes a slash in the prompt, the
    // title keeps just the file name, and the message is trimmed.
    const ScrivAskAiFixRequest request =
        ScrivDiagnosticOverviewRuler::askAiFixRequest("lib\\main.dart", false, 3, "  Unused import.\n", file);
    EXPECT_EQ(request.title, "Fix warning in main.dart");
    EXPECT_EQ(request.prompt, "Please fix this analyzer warning in `lib/main.dart` at line 3:\n"
                              "\n"
                              "Unused import.\n"
                              "\n"
                              "Code around the issue:\n"
                              "```\n"
                              "  1: l1\n  2: l2\n\u2192 3: l3\n  4: l4\n  5: l5\n"
                              "```\n");
    // Without text there is no code block.
    EXPECT_EQ(ScrivDiagnosticOverviewRuler::askAiFixRequest("a.dart", true, 1, "Boom", "").prompt,
              "Please fix this analyzer error in `a.dart` at line 1:\n\nBoom\n\n");

    struct Case {
        qint64 line;
        QString snippet;
    };
    const Case cases[] = {
        {5, "  4: l4\n  5: l5\n\u2192 6: l6"}, // the last line: two lines before it
        {8, "  6: l6"}, // beyond the end: only the last line, no arrow
        {0, "\u2192 1: l1\n  2: l2\n  3: l3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrivDiagnosticOverviewRuler::snippetAroundLine(file, c.line), c.snippet) << c.line;
    EXPECT_EQ(ScrivDiagnosticOverviewRuler::snippetAroundLine("", 0), "");
    EXPECT_EQ(ScrivDiagnosticOverviewRuler::copyText("lib/a.dart", 4, "Bad thing.  \n"), "lib/a.dart:4\nBad thing.");
}

TEST(ScrivDiagnosticOverviewRuler, ThePopupStaysInsideTheWindow)
{
    struct Case {
        QPoint anchor;
        QSize window;
        QPoint origin;
    };
    // The popup's left edge is 280 left of the anchor (600 - 280 = 320), at most 288 short of the
    // right edge (800 - 288 = 512). In the smallest window both upper limits turn negative (200 -
    // 288, 120 - 160), and the lower limit of 8 must win.
    const Case cases[] = {
        {{600, 100}, {1024, 680}, {320, 100}},
        {{100, 2}, {1024, 680}, {8, 8}}, // never left of 8 or above 8
        {{1000, 670}, {1024, 680}, {720, 520}}, // never lower than 160 above the bottom
        {{900, 300}, {800, 600}, {512, 300}}, // an anchor past the right edge
        {{100, 100}, {200, 120}, {8, 8}}, // a window smaller than the popup
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScrivDiagnosticOverviewRuler::popupOrigin(c.anchor, c.window), c.origin) << c.anchor.x() << ","
                                                                                            << c.anchor.y();
}
