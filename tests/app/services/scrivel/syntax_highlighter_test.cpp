// The editor's line highlighter: layering of grammar, semantic colour and the
// Dart fallback, cache generations across edits and background jobs, limits.

#include "services/scrivel/syntax_highlighter.h"
#include "services/ide/code_editor_theme_palette.h"
#include "services/ide/scriv_editor_theme_mapper.h"

#include "support/coro_test.h"
#include "support/start_task.h"

#include <QPromise>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

const CodeEditorThemePalette& palette()
{
    return CodeEditorThemes::byId(CodeEditorThemeId::orvane);
}

std::unique_ptr<SyntaxHighlighter> makeHighlighter(HighlightGrammar grammar = HighlightGrammar::dart(),
                                                   std::optional<QString> languageId = QStringLiteral("dart"))
{
    return std::make_unique<SyntaxHighlighter>(ScrivEditorThemeMapper::buildTextStyle(palette()),
                                               ScrivEditorThemeMapper::buildEditorTheme(palette()),
                                               QList<HighlightGrammar>{}, grammar, std::move(languageId));
}

// The colour of each run of the line, as (text, colour) pairs.
QList<std::pair<QString, quint32>> runs(const std::optional<HighlightSpan>& span)
{
    QList<std::pair<QString, quint32>> out;
    std::function<void(const HighlightSpan&, std::optional<quint32>)> walk = [&](const HighlightSpan& node,
                                                                                 std::optional<quint32> inherited) {
        const std::optional<quint32> color = node.style && node.style->color ? node.style->color : inherited;
        if (!node.text.isEmpty())
            out.append({node.text, color.value_or(0)});
        for (const auto& child : node.children)
            walk(child, color);
    };
    if (span)
        walk(*span, std::nullopt);
    return out;
}

quint32 colorOf(const std::optional<HighlightSpan>& span, const QString& word)
{
    // The run that holds the word (plain runs hold the text around it too).
    for (const auto& [text, color] : runs(span))
        if (text.contains(word))
            return color;
    return 0;
}

LspSemanticToken token(int line, int start, int length, const char* type)
{
    LspSemanticToken t;
    t.line = line;
    t.start = start;
    t.length = length;
    t.tokenTypeName = QString::fromLatin1(type);
    return t;
}

} // namespace

TEST(SyntaxHighlighterTest, GrammarBeatsSemanticWhichBeatsTheDartFallback)
{
    auto h = makeHighlighter();
    const QStringList lines{QStringLiteral("final value = Widget(child);"), QStringLiteral("  helper (x);")};
    auto reader = [&](int line) { return lines.at(line); };

    // Without analyzer-rich highlighting neither semantic colour nor the fallback runs.
    EXPECT_EQ(colorOf(h->getLineSpan(0, lines[0]), "Widget"), palette().foreground);
    h->updateSemanticTokens({token(0, 0, 5, "variable")}, reader, 2);
    EXPECT_EQ(h->semanticLineCount(), 0);

    h->setAnalyzerRichHighlightingEnabled(true);
    // The fallback: a capitalised name before "(" is a type; a lower-case call
    // takes the function colour together with its spaces.
    EXPECT_EQ(colorOf(h->getLineSpan(0, lines[0]), "Widget"), palette().builtInColor);
    EXPECT_EQ(colorOf(h->getLineSpan(1, lines[1]), "helper"), palette().functionColor);

    // A semantic token on the keyword "final" keeps the keyword colour; on the
    // plain "value" and "child" it colours them.
    h->updateSemanticTokens({token(0, 0, 5, "variable"), token(0, 6, 5, "parameter"), token(0, 21, 5, "property")},
                            reader, 2);
    const auto merged = h->getLineSpan(0, lines[0]);
    EXPECT_EQ(colorOf(merged, "final"), palette().keywordColor);
    EXPECT_EQ(colorOf(merged, "value"), palette().parameterColor);
    EXPECT_EQ(colorOf(merged, "child"), palette().attributeColor);
    EXPECT_EQ(h->getLineSpan(0, lines[0])->plainText(), lines[0]);

    // Switching it off removes semantic colour and the fallback at once.
    h->setAnalyzerRichHighlightingEnabled(false);
    const auto off = h->getLineSpan(0, lines[0]);
    EXPECT_EQ(colorOf(off, "value"), palette().foreground);
    EXPECT_EQ(colorOf(off, "Widget"), palette().foreground);
}

TEST(SyntaxHighlighterTest, TypeRangeWinsOverMemberCallAtTheSameStart)
{
    auto h = makeHighlighter();
    h->setAnalyzerRichHighlightingEnabled(true);
    const QString line = QStringLiteral("x.Foo(1);");
    EXPECT_EQ(colorOf(h->getLineSpan(0, line), "Foo"), palette().builtInColor);
}

TEST(SyntaxHighlighterTest, EditsMoveAndSplitSemanticSpans)
{
    auto h = makeHighlighter();
    h->setAnalyzerRichHighlightingEnabled(true);
    QStringList lines{QStringLiteral("a"), QStringLiteral("value value"), QStringLiteral("b")};
    auto reader = [&](int line) { return lines.at(line); };
    h->updateSemanticTokens({token(1, 0, 5, "parameter"), token(1, 6, 5, "parameter")}, reader, 3);

    // A line break inserted on line 0 (a pure insertion) moves line 1's spans down.
    h->applyDocumentEdit(0, 1, 1, QStringLiteral("\n"), QString());
    EXPECT_TRUE(h->semanticSpans(1).isEmpty());
    ASSERT_EQ(h->semanticSpans(2).size(), 2);
    // Deleting it moves them back.
    h->applyDocumentEdit(0, 1, 1, QString(), QStringLiteral("\n"));
    ASSERT_EQ(h->semanticSpans(1).size(), 2);

    // Typing "XY" inside the first word splits it; the typed text stays plain
    // and the second word moves by two.
    h->applyDocumentEdit(1, 2, 2, QStringLiteral("XY"), QString());
    const QList<SemanticWordSpan> spans = h->semanticSpans(1);
    ASSERT_EQ(spans.size(), 3);
    EXPECT_EQ((std::tuple(spans[0].start, spans[0].end, spans[0].text)), (std::tuple(0, 2, QStringLiteral("va"))));
    EXPECT_EQ((std::tuple(spans[1].start, spans[1].end, spans[1].text)), (std::tuple(4, 7, QStringLiteral("lue"))));
    EXPECT_EQ((std::tuple(spans[2].start, spans[2].end)), (std::tuple(8, 13)));
    lines[1] = QStringLiteral("vaXYlue value");
    EXPECT_EQ(colorOf(h->getLineSpan(1, lines[1]), "XY"), palette().foreground);

    // A token batch for line 2 only leaves line 1 alone.
    h->updateSemanticTokens({token(2, 0, 1, "parameter")}, reader, 3);
    EXPECT_EQ(h->semanticSpans(1).size(), 3);
    // A token outside the document or emptied by clamping is skipped.
    h->updateSemanticTokens({token(7, 0, 1, "parameter"), token(2, 5, 3, "parameter"), token(0, 0, 1, "unknownType")},
                            reader, 3);
    EXPECT_EQ(h->semanticLineCount(), 2);
}

TEST(SyntaxHighlighterTest, LengthLimitAndEmptyLine)
{
    auto h = makeHighlighter();
    const QString highlighted = QStringLiteral("var ") + QString(2044, QLatin1Char('x'));
    const QString plain = highlighted + QLatin1Char('x');
    ASSERT_EQ(highlighted.size(), 2048);
    EXPECT_GT(runs(h->getLineSpan(0, highlighted)).size(), 1);
    const auto plainRuns = runs(h->getLineSpan(1, plain));
    ASSERT_EQ(plainRuns.size(), 1);
    EXPECT_EQ(plainRuns[0].second, palette().foreground);

    EXPECT_FALSE(h->getLineSpan(2, QString()).has_value());
    const auto paragraph =
        h->buildHighlightedParagraph(2, QString(), QTextOption(), QStringLiteral("JetBrains Mono"), std::nullopt, 13);
    EXPECT_EQ(paragraph->text(), QStringLiteral(" "));
    EXPECT_EQ(paragraph->lineCount(), 1);
}

TEST(SyntaxHighlighterTest, FortyNineLinesStayInlineFiftyGoToTheWorker)
{
    for (const int count : {49, 50}) {
        auto h = makeHighlighter();
        int workerCalls = 0;
        h->setBackgroundRunner([&](BackgroundHighlightData data) {
            ++workerCalls;
            return QtFuture::makeReadyFuture(SyntaxHighlighter::highlightLinesInBackground(data));
        });
        auto reader = [](int line) { return QStringLiteral("var v%1 = %1;").arg(line); };
        runTask(h->preHighlightLines(0, count - 1, reader));
        EXPECT_EQ(workerCalls, count == 50 ? 1 : 0) << count;
        EXPECT_EQ(h->grammarCacheSize(), count);
        EXPECT_TRUE(h->hasGrammarEntry(count - 1, reader(count - 1)));
    }
}

TEST(SyntaxHighlighterTest, AnEditDuringABackgroundJobDropsItsResult)
{
    auto h = makeHighlighter();
    QPromise<BackgroundHighlightResult> promise;
    std::optional<BackgroundHighlightData> sent;
    int workerCalls = 0;
    h->setBackgroundRunner([&](BackgroundHighlightData data) {
        ++workerCalls;
        sent = data;
        return promise.future();
    });
    auto reader = [](int line) { return QStringLiteral("let x%1;").arg(line); };
    const auto done = startTask(h->preHighlightLines(0, 59, reader));
    // A second call of the same generation joins the running job.
    const auto joined = startTask(h->preHighlightLines(10, 20, reader));
    EXPECT_EQ(workerCalls, 1);

    h->applyDocumentEdit(3, 0, 0, QStringLiteral("a"), QString());
    promise.start();
    promise.addResult(SyntaxHighlighter::highlightLinesInBackground(*sent));
    promise.finish();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(*done);
    EXPECT_TRUE(*joined);
    EXPECT_EQ(h->grammarCacheSize(), 0);

    // Without an edit the result is applied.
    QPromise<BackgroundHighlightResult> second;
    h->setBackgroundRunner([&](BackgroundHighlightData data) {
        second.start();
        second.addResult(SyntaxHighlighter::highlightLinesInBackground(data));
        second.finish();
        return second.future();
    });
    runTask(h->preHighlightLines(0, 59, reader));
    EXPECT_EQ(h->grammarCacheSize(), 60);
}

TEST(SyntaxHighlighterTest, CachesArePrunedAboveTheirLimits)
{
    auto h = makeHighlighter();
    h->setBackgroundRunner([](BackgroundHighlightData data) {
        return QtFuture::makeReadyFuture(SyntaxHighlighter::highlightLinesInBackground(data));
    });
    auto reader = [](int line) { return QStringLiteral("var v%1 = %1;").arg(line); };
    // 6000 entries are kept whole; the next batch takes the cache above 6000
    // and only lines within 500 of the visible range stay.
    runTask(h->preHighlightLines(0, 5999, reader));
    EXPECT_EQ(h->grammarCacheSize(), 6000);
    runTask(h->preHighlightLines(6000, 6099, reader));
    EXPECT_EQ(h->grammarCacheSize(), 600); // 5500..6099

    // The text cache is cleared once it holds more than 8000 texts.
    for (int line = 0; line < 8001; ++line)
        h->getLineSpan(line, reader(line));
    EXPECT_EQ(h->textCacheSize(), 8001);
    runTask(h->preHighlightLines(0, 0, reader));
    EXPECT_EQ(h->textCacheSize(), 0);
}

TEST(SyntaxHighlighterTest, ABoundDocumentCarriesCommentsIntoTheLinesBelowThroughEditsAndTheWorker)
{
    auto h = makeHighlighter();
    QStringList lines{QStringLiteral("/* open"), QStringLiteral("class Inside {}"), QStringLiteral("*/ class After {}")};
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("final v%1 = 1;").arg(i);
    auto reader = [&](int line) { return line < lines.size() ? lines.at(line) : QString(); };
    h->setDocumentLines(reader);
    const quint32 comment = colorOf(h->getLineSpan(0, lines[0]), "open");
    ASSERT_NE(comment, palette().foreground);
    EXPECT_EQ(colorOf(h->getLineSpan(1, lines[1]), "Inside"), comment);
    EXPECT_NE(colorOf(h->getLineSpan(2, lines[2]), "After"), comment);
    // The same text on a line outside the comment is code: the by-text
    // cache tells the two apart.
    EXPECT_NE(colorOf(h->getLineSpan(5, lines[1]), "Inside"), comment);

    // Closing the comment on its first line: the line below is code again.
    lines[0] = QStringLiteral("/* open */");
    h->applyDocumentEdit(0, 7, 7, QStringLiteral(" */"), QString());
    h->noteLinesChanged(0, 0, 0);
    EXPECT_NE(colorOf(h->getLineSpan(1, lines[1]), "Inside"), comment);

    // Opening one above lines the worker highlights: they come back as comment.
    lines[2] = QStringLiteral("/* class After {}");
    h->applyDocumentEdit(2, 0, 0, QStringLiteral("/* "), QString());
    h->noteLinesChanged(2, 0, 0);
    int workerCalls = 0;
    h->setBackgroundRunner([&](BackgroundHighlightData data) {
        ++workerCalls;
        return QtFuture::makeReadyFuture(SyntaxHighlighter::highlightLinesInBackground(data));
    });
    runTask(h->preHighlightLines(3, 62, reader));
    EXPECT_EQ(workerCalls, 1);
    EXPECT_TRUE(h->hasGrammarEntry(40, lines[40], cLikeInBlockComment));
    EXPECT_EQ(colorOf(h->getLineSpan(40, lines[40]), "final"), comment);

    // Unbound, every line reads as the first line of a text.
    auto unbound = makeHighlighter();
    EXPECT_NE(colorOf(unbound->getLineSpan(1, QStringLiteral("class Inside {}")), "Inside"), comment);
}
