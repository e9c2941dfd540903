// The language-service decorations of the render box: diagnostic waves,
// occurrence boxes, colour chips with their picker, and inlay hints.

#include "render_fixture.h"

#include "infra/crash/guarded_scope.h"
#include "services/lsp/lsp_stdio_config.h"
#include "services/scrivel/fixed_decoration_source.h"
#include "support/coro_test.h"
#include "support/scripted_lsp_server.h"
#include "support/scrivel_color_fakes.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr double fontSize = 13;
// The slot a chip takes in the text: a square of 0.85 times the font size plus a 4 px gap. At size
// 13 that is 11.05 + 4 = 15.05 px.
constexpr double chipWidth = fontSize * 0.85 + 4;
// Caret offsets count from the start of the text, while painted rectangles and mouse positions
// also include the gutter and the left padding. Add this to a caret x before comparing the two.
constexpr double decorationTextLeft = CodeFieldRenderer::gutterColumnWidth + CodeFieldRenderer::paddingLeft;

// Builds the nested start/end maps of a language server range. Lines and characters count from
// zero and the end is exclusive, so 0 to 5 covers five characters.
LspErrors diagnostic(int severity, int startLine, int startCharacter, int endLine, int endCharacter)
{
    LspErrors error;
    error.severity = severity;
    auto at = [](int line, int character) { return QVariantMap{{"line", line}, {"character", character}}; };
    error.range = QVariantMap{{"start", at(startLine, startCharacter)}, {"end", at(endLine, endCharacter)}};
    return error;
}

QMouseEvent mouseAt(QEvent::Type type, QPointF at)
{
    // Qt reports the buttons still held after the event, so a release of the left button carries
    // none while a press carries the left one.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    return QMouseEvent(type, at, at, Qt::LeftButton, buttons, {});
}

} // namespace

class DecorationFixture : public RenderFixture {
protected:
    // The font size has to equal the constant that chipWidth is computed from, or the expected
    // chip positions would not match. Layout runs last so that offsets can be measured straight
    // after this call.
    void openStyled(const QString& text)
    {
        open(text);
        ScrivelTextStyle style;
        style.fontSize = fontSize;
        renderer->setTextStyle(style);
        layout();
    }
    // The pixels are thrown away. Painting is done for its side effect: the renderer records the
    // waves, chips, highlights, selection and hints it drew, and the tests read those records
    // through internals().
    void paint()
    {
        QImage image(int(viewportWidth), int(viewportHeight), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        renderer->paint(painter, QPointF());
    }
    // The x of a column on line 0, without chips.
    double columnX(qint64 column)
    {
        // Clears the document colours as a side effect, since a chip before the column would shift
        // the result. A test that needs chips therefore measures first, or sets its colours again
        // after measuring.
        controller->language().setDocumentColors({});
        return internals().getCaretInfoAtOffset(column).offset.x();
    }
    void setColors(QList<DocumentColor> colors)
    {
        controller->language().setDocumentColors(std::move(colors));
    }
    ScrivelFixedDecorationSource& decorations()
    {
        // The source is created and handed to the renderer on first use, so tests that don't call
        // this run without one. Later calls return the same object, which keeps earlier highlights
        // and hints in place.
        if (!m_decorations) {
            m_decorations = std::make_shared<ScrivelFixedDecorationSource>(controller.get());
            renderer->setDecorationSource(m_decorations);
        }
        return *m_decorations;
    }
    std::shared_ptr<ScrivelFixedDecorationSource> m_decorations;
    // A press and a release at the same point, with no move between them, so it reads as a click
    // and not as a drag.
    void tap(QPointF at)
    {
        renderer->handleEvent(mouseAt(QEvent::MouseButtonPress, at));
        renderer->handleEvent(mouseAt(QEvent::MouseButtonRelease, at));
    }
};

TEST_F(DecorationFixture, DiagnosticWavesAreOrderedWidenedAndSkippedByTheirRules)
{
    openStyled("alpha beta gamma\n\nsecond line");
    // With column 0 at x = 0, the x of column 1 is the width of one character. The expectations
    // below multiply it, which relies on a fixed-width font.
    const double charWidth = columnX(1);
    // The first line has 16 characters, so column 16 is its end. Three of the seven entries
    // survive: the error over 0 to 5, the warning over 2 to 8, and the empty hint at 7, widened to
    // 7 to 8. Severities 1, 2 and 4 are then painted as 4, 2, 1, so the most serious wave ends up
    // on top where they overlap.
    renderer->updateDiagnostics({
        diagnostic(1, 0, 0, 0, 5),  // error
        diagnostic(2, 0, 2, 0, 8),  // warning overlapping it
        diagnostic(0, 0, 0, 0, 5),  // severity 0: not painted
        diagnostic(5, 0, 0, 0, 5),  // severity 5: not painted
        diagnostic(4, 0, 7, 0, 7),  // empty: one character wide
        diagnostic(3, 0, 16, 0, 16), // at the end of the line: nothing
        diagnostic(1, 1, 0, 1, 0),  // on an empty line: nothing
    });
    paint();
    const auto& waves = internals().lastDiagnosticWaves();
    ASSERT_EQ(waves.size(), 3);
    // Hint, then warning, then error on top.
    EXPECT_EQ(waves[0].color, QColor::fromRgba(0xFF9E9E9Eu));
    EXPECT_NEAR(waves[0].segment.width(), charWidth, 0.5);
    EXPECT_NEAR(waves[0].segment.left(), decorationTextLeft + 7 * charWidth, 0.5);
    EXPECT_EQ(waves[1].color, QColor::fromRgba(0xFFFBC02Du));
    EXPECT_EQ(waves[2].color, QColor::fromRgba(0xFFF44336u));
    EXPECT_NEAR(waves[2].segment.width(), 5 * charWidth, 0.5);
    EXPECT_NEAR(waves[2].segment.top(), renderer->lineHeight(), 0.01) << "under the line, at its bottom";
}

TEST_F(DecorationFixture, AWaveSpanningAFoldIsDrawnOnItsVisibleLinesOnly)
{
    openStyled("line zero\nline one\nline two\nline three\nline four");
    auto fold = std::make_shared<FoldRange>(1, 3);
    fold->isFolded = true;
    // Folds are keyed by their header line. The map is changed directly here, so the set of hidden
    // lines must be marked stale before the next paint takes it into account.
    internals().foldRanges()[1] = fold;
    internals().markFoldedLinesDirty();
    renderer->updateDiagnostics({diagnostic(2, 0, 0, 4, 4)});
    paint();
    // Lines 0, 1 (the fold's header) and 4; lines 2 and 3 are hidden.
    EXPECT_EQ(internals().lastDiagnosticWaves().size(), 3);
}

TEST_F(DecorationFixture, ColourChipsTakeASlotThatMovesTheCaretTheSelectionAndTheDecorationsAfterThem)
{
    openStyled("color: #ff0000 and #00ff00;");
    // These positions are taken before the colours are set, as the chipless baseline that the
    // later checks add chipWidth to.
    const double at6 = columnX(6);
    const double at7 = columnX(7);
    const double at10 = columnX(10);
    EXPECT_DOUBLE_EQ(internals().colorChipWidth(), chipWidth);

    setColors({DocumentColor{0, 7, 14, 0xFFFF0000u}, DocumentColor{0, 19, 26, 0x8000FF00u}});
    // A caret at a colour's start stands between the chip and the text.
    EXPECT_NEAR(internals().getCaretInfoAtOffset(7).offset.x(), at7 + chipWidth, 0.01);
    // Column 6 lies before the first colour, so its caret must stay where it was.
    EXPECT_NEAR(internals().getCaretInfoAtOffset(6).offset.x(), at6, 0.01);

    // The selection, the highlight and the diagnostic all cover columns 7 to 10, the start of the
    // first colour's text. All three left edges should therefore move by exactly one chip slot and
    // agree with each other.
    controller->setSelection(TextSelection{ScalarOffset(7), ScalarOffset(10)});
    decorations().setDocumentHighlights({DocumentHighlight{0, 7, 0, 10}});
    renderer->updateDiagnostics({diagnostic(1, 0, 7, 0, 10)});
    paint();
    const QList<QRectF> chips = internals().lastColorChipRects();
    ASSERT_EQ(chips.size(), 2);
    // The chip starts where the text stood before. It is the text that moves right, not the chip
    // that is squeezed in to its left.
    EXPECT_NEAR(chips[0].left(), decorationTextLeft + at7, 0.01);
    // The painted square is 11.05 px wide, without the 4 px gap that belongs to the slot of 15.05
    // px.
    EXPECT_NEAR(chips[0].width(), fontSize * 0.85, 0.01);
    EXPECT_GT(chips[1].left(), chips[0].right() + chipWidth) << "the second chip sits after the first one's text";

    ASSERT_FALSE(internals().lastDocumentHighlightRects().isEmpty());
    EXPECT_NEAR(internals().lastDocumentHighlightRects().first().left(), decorationTextLeft + at7 + chipWidth, 0.01);
    ASSERT_FALSE(internals().lastDiagnosticWaves().isEmpty());
    EXPECT_NEAR(internals().lastDiagnosticWaves().first().segment.left(), decorationTextLeft + at7 + chipWidth, 0.01);
    ASSERT_FALSE(internals().lastSelectionRects().isEmpty());
    const QRectF selected = internals().lastSelectionRects().last();
    EXPECT_NEAR(selected.left(), decorationTextLeft + at7 + chipWidth, 0.01);
    // Both edges shift by the same single slot, because the second chip sits at column 19, beyond
    // the selection. The width of the selection stays as it was.
    EXPECT_NEAR(selected.right(), decorationTextLeft + at10 + chipWidth, 0.01);
    EXPECT_EQ(internals().lastPaintedLayers().count(12), 1);

    // A click on the text after a chip lands on the character drawn there.
    const double middleOf10 = decorationTextLeft + (at10 + columnX(11)) / 2 + chipWidth;
    // Measuring column 11 just above cleared the colours, so they are set again before the tap;
    // otherwise the point would be one slot too far to the right.
    setColors({DocumentColor{0, 7, 14, 0xFFFF0000u}, DocumentColor{0, 19, 26, 0x8000FF00u}});
    // One pixel left of the middle of character 10 resolves to the caret before it, offset 10. A
    // point past the middle would be nearer to 11, and ignoring the chip slot would give a column
    // further right.
    tap(QPointF(middleOf10 - 1, renderer->lineHeight() / 2));
    EXPECT_EQ(controller->selection().extentOffset.value(), 10);
}

TEST_F(DecorationFixture, ATapOnAChipOpensThePickerAndApplyWritesThePresentationBack)
{
    openStyled("a: #ff0000;\nb: #0000ff;");
    auto picker = std::make_shared<FakeColorPicker>();
    auto server = std::make_shared<FakeColorPresentationSource>();
    renderer->setColorPicker(picker);
    renderer->setColorPresentationSource(server);
    renderer->setFilePath("/p/lib/a.css");
    const DocumentColor red{0, 3, 10, 0xFFFF0000u};
    setColors({red});
    paint();
    // Gives an empty rectangle when no chip was painted. The later assertion that the picker
    // opened once would then fail.
    const QRectF chip = internals().lastColorChipRects().value(0);

    // Without a language server the chip opens nothing.
    tap(chip.center());
    EXPECT_EQ(picker->opened, 0);
    renderer->setHasLanguageServer(true);

    // The 4 px gap after the square is not the chip.
    tap(QPointF(chip.right() + 2, chip.center().y()));
    EXPECT_EQ(picker->opened, 0);
    tap(chip.center());
    // The first tap on this same point was ignored. Only the language server flag has changed
    // since, so the flag is what lets the chip open the picker.
    ASSERT_EQ(picker->opened, 1);
    EXPECT_EQ(picker->lastStart, QColor::fromRgba(0xFFFF0000u));

    // The reply is a variant because the rows differ in shape as well as in content: lists with
    // entries, an empty list, and a bare map where a list is expected.
    struct Case {
        const char* name;
        QVariant reply;
        QString expected;
    };
    auto position = [](int line, int character) { return QVariantMap{{"line", line}, {"character", character}}; };
    // In the second row both a label and a text edit are present and the edit wins. Its range, 3
    // to 11, reaches one past the colour's end at 10 and takes in the semicolon, so the new text
    // brings its own.
    const QList<Case> cases{
        {"the label replaces the colour's own text", QVariantList{QVariantMap{{"label", "#00ff00"}}},
            "a: #00ff00;\nb: #0000ff;"},
        {"a text edit replaces its own, wider range",
            QVariantList{QVariantMap{{"label", "ignored"},
                {"textEdit", QVariantMap{{"newText", "rgb(0, 255, 0);"},
                                 {"range", QVariantMap{{"start", position(0, 3)}, {"end", position(0, 11)}}}}}}},
            "a: rgb(0, 255, 0);\nb: #0000ff;"},
        {"an empty list changes nothing", QVariantList{}, "a: #ff0000;\nb: #0000ff;"},
        {"another shape changes nothing", QVariantMap{{"label", "x"}}, "a: #ff0000;\nb: #0000ff;"},
    };
    for (const Case& c : cases) {
        // Each row starts from the same text, since the colour's columns 3 to 10 are fixed and
        // would be wrong after an earlier row's replacement.
        controller->setText("a: #ff0000;\nb: #0000ff;");
        server->reply = c.reply;
        // Calls the change directly, without the picker, and runs the task before the text is
        // compared.
        runTask(internals().applyColorChange(red, QColor::fromRgbF(0, 1, 0, 0.5f)));
        EXPECT_EQ(controller->document().text(), c.expected) << c.name;
    }
    EXPECT_EQ(server->askedPath, "/p/lib/a.css");
    EXPECT_EQ(server->askedRange.value("end").toMap().value("character").toInt(), 10);
    // The tolerance is needed because QColor stores channels as integers, so an alpha of 0.5 does
    // not come back exactly.
    EXPECT_NEAR(server->askedColor.alphaF(), 0.5, 0.01);

    // A failing server leaves the document as it was.
    controller->setText("a: #ff0000;");
    server->failure = "server gone";
    runTask(internals().applyColorChange(red, Qt::green));
    EXPECT_EQ(controller->document().text(), "a: #ff0000;");
}

TEST_F(DecorationFixture, ApplyAsksTheAttachedLanguageServerAndWritesItsTextEdit)
{
    // The four escaped bytes are one code point but two UTF-16 units. Everything after them on the
    // line therefore has two different column numbers, depending on which unit is counted.
    openStyled(QString::fromUtf8("a: \xf0\x9f\x98\x80 #ff0000;"));
    auto picker = std::make_shared<FakeColorPicker>();
    renderer->setColorPicker(picker);
    renderer->setFilePath("/p/a.css");
    // Code points 5..12 on the line: "#ff0000" after the wide character.
    const DocumentColor red{0, 5, 12, 0xFFFF0000u};
    setColors({red});
    paint();
    const QPointF chip = internals().lastColorChipRects().value(0).center();

    // Attached to no server: Apply asks nothing and writes nothing.
    renderer->setHasLanguageServer(true);
    tap(chip);
    ASSERT_EQ(picker->opened, 1);
    // The flag alone is enough to open the picker, but Apply needs an attached server to ask. This
    // pairs the flag with no server, and the text must survive.
    picker->apply(Qt::green);
    drainEvents();
    EXPECT_EQ(controller->document().text(), QString::fromUtf8("a: \xf0\x9f\x98\x80 #ff0000;"));

    auto server = std::make_shared<ScriptedLspServer>();
    LspServerLaunch launch;
    launch.languageId = "css";
    launch.executable = "/usr/bin/server";
    launch.workspacePath = "/p";
    auto client = std::make_shared<LspStdioConfig>(launch, server);
    // The answers are scripted before the client is attached, because attaching starts the
    // exchange that they serve.
    server->answer("initialize", QVariantMap{{"capabilities", QVariantMap{}}});
    server->answer("textDocument/documentColor", QVariantList{});
    auto at = [](int line, int character) { return QVariantMap{{"line", line}, {"character", character}}; };
    server->answer("textDocument/colorPresentation",
        QVariantList{QVariantMap{{"label", "#00ff00"},
            {"textEdit", QVariantMap{{"newText", "rgb(0 255 0 / 50%)"},
                             {"range", QVariantMap{{"start", at(0, 6)}, {"end", at(0, 13)}}}}}}});
    GuardedScope::start(controller->language().attachLanguageServer(client));
    // Lets the attach task proceed before the chip is tapped, so that Apply finds the server this
    // time.
    drainEvents();

    tap(chip);
    ASSERT_EQ(picker->opened, 2);
    picker->apply(QColor::fromRgbF(0, 1, 0, 0.5f));
    drainEvents();
    const QList<QVariantMap> asked = server->receivedWithMethod("textDocument/colorPresentation");
    // Exactly one request: the earlier Apply, made with nothing attached, was not kept back and
    // sent later.
    ASSERT_EQ(asked.size(), 1);
    const QVariantMap params = asked.first().value("params").toMap();
    // The colour's code points 5 to 12 become UTF-16 units 6 to 13, one more on each side for the
    // wide character before it.
    EXPECT_EQ(params.value("range").toMap(), (QVariantMap{{"start", at(0, 6)}, {"end", at(0, 13)}}))
        << "UTF-16 units on the wire";
    const QVariantMap colour = params.value("color").toMap();
    EXPECT_DOUBLE_EQ(colour.value("red").toDouble(), 0);
    EXPECT_DOUBLE_EQ(colour.value("green").toDouble(), 1);
    EXPECT_NEAR(colour.value("alpha").toDouble(), 0.5, 0.01);
    EXPECT_TRUE(params.value("textDocument").toMap().value("uri").toString().endsWith("/p/a.css"));
    // The server's range 6 to 13 must be converted back to code points 5 to 12. Used unconverted,
    // it would leave the # behind and swallow the semicolon.
    EXPECT_EQ(controller->document().text(), QString::fromUtf8("a: \xf0\x9f\x98\x80 rgb(0 255 0 / 50%);"));
    // Detaches and drains the events while the client and the scripted server are still in scope.
    GuardedScope::start(controller->language().attachLanguageServer(nullptr));
    drainEvents();
}

TEST_F(DecorationFixture, ChipsOnALineHiddenByAFoldAreNeitherPaintedNorHit)
{
    openStyled("a {\n  color: #ff0000;\n}");
    auto fold = std::make_shared<FoldRange>(0, 2);
    fold->isFolded = true;
    internals().foldRanges()[0] = fold;
    internals().markFoldedLinesDirty();
    setColors({DocumentColor{1, 9, 16, 0xFFFF0000u}});
    paint();
    EXPECT_TRUE(internals().lastColorChipRects().isEmpty());
    EXPECT_FALSE(internals().documentColorAt(QPointF(decorationTextLeft + 60, 30)).has_value());
}

TEST_F(DecorationFixture, InlayHintsArePillsInColumnOrderWhileShownAndLeaveTheTextAlone)
{
    openStyled("let x = f(1, 2);\nlet y = 3;");
    const qint64 caretBefore = controller->selection().extentOffset.value();
    // Column 5 is just after x, and column 10 just before the first argument. The last two flags
    // ask for a space before and after the label, which is how the second parameter hint becomes "
    // b: " and the first "a: ".
    InlayHint type{0, 5, ": int", InlayHintKind::type, false, false};
    InlayHint first{0, 10, "a:", InlayHintKind::parameter, false, true};
    InlayHint second{0, 10, "b:", InlayHintKind::parameter, true, true};
    // Handed over out of column order on purpose to the check below: the hint at column 5 comes
    // last but must be painted first, while the two at column 10 keep the order given here.
    decorations().setInlayHints({first, second, type}, false);
    paint();
    EXPECT_TRUE(internals().lastInlayHints().isEmpty()) << "not shown: not painted";

    decorations().setInlayHints({first, second, type}, true);
    paint();
    const auto& pills = internals().lastInlayHints();
    ASSERT_EQ(pills.size(), 3);
    EXPECT_EQ(pills[0].text, ": int");
    EXPECT_TRUE(pills[0].italic);
    EXPECT_EQ(pills[1].text, "a: ");
    EXPECT_EQ(pills[2].text, " b: ");
    EXPECT_FALSE(pills[1].italic);
    // Two hints at one column: adjacent pills, no text between them.
    EXPECT_NEAR(pills[2].pill.left(), pills[1].pill.right(), 0.01);
    // The pill begins 2 px to the left of its column, so this adds the 2 px back before comparing
    // with the caret position.
    const double x5 = pills[0].pill.left() + 2;
    EXPECT_NEAR(x5, decorationTextLeft + columnX(5), 0.01);
    EXPECT_EQ(controller->selection().extentOffset.value(), caretBefore);
    EXPECT_EQ(controller->document().text(), "let x = f(1, 2);\nlet y = 3;");
}

TEST_F(DecorationFixture, DiagnosticSegmentsAreCachedByLineStartAndEnd)
{
    openStyled("alpha beta");
    // The empty range at 2 is widened to 2 to 3. The end at 99 is cut back to the line's length of
    // 10, giving 6 to 10.
    renderer->updateDiagnostics({diagnostic(1, 0, 2, 0, 2), diagnostic(2, 0, 6, 0, 99)});
    paint();
    QStringList keys = internals().diagnosticBoxCacheKeys();
    // Sorted so that the comparison does not depend on the order in which the cache lists its
    // keys. Each key reads line, start, end, after widening and cutting.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"0-2-3", "0-6-10"}));
}
