/*
 * Pins how AI message text becomes something to show, from the cheap light path up to full block
 * rendering. One group of tests covers the choice between the two, which rests on streaming state,
 * readiness, length and line structure. The next covers the pieces of the light path: prose and
 * code segments, then inline runs within prose. The rest covers link targets, Mermaid extraction
 * and the full renderer, which is expected to apply the same limits on link schemes and diagrams.
 * The tests share no state and may run in any order.
 */
#include "services/ai/display/ai_markdown_prose.h"

#include <gtest/gtest.h>

namespace {

using Kind = AiMarkdownProse::Segment::Kind;

// The limit is inclusive: 1200 characters defer the rich paint and 1199 do not. Streaming
// overrides length, so the same 1200 characters are not deferred while text is still arriving.
TEST(AiMarkdownProseTest, LongFinishedTextsDeferTheFullRenderingAndStreamingNeverUsesIt)
{
    const QString below(1199, u'a');
    const QString at(1200, u'a');
    EXPECT_FALSE(AiMarkdownProse::shouldDeferRichPaint(below, false));
    EXPECT_TRUE(AiMarkdownProse::shouldDeferRichPaint(at, false));
    EXPECT_FALSE(AiMarkdownProse::shouldDeferRichPaint(at, true));

    // Both values of the readiness flag are tried because streaming must win even when the full
    // rendering is already prepared. The line break after the title has to survive as well, unlike
    // in plain wrapped text, which is reflowed.
    const QString heading = QStringLiteral("# Title\nbody");
    for (const bool ready : {false, true}) {
        const AiMarkdownSummaryChoice streaming = AiMarkdownProse::choose(heading, true, ready);
        EXPECT_FALSE(streaming.full);
        EXPECT_EQ(streaming.text, heading); // the hash mark stays as text
        EXPECT_FALSE(streaming.selectable);
    }
    // Full rendering needs the text to be finished and the rendering to be ready; the last check
    // of this test drops only the second condition and falls back to light. Outer whitespace is
    // trimmed, the inner line break kept.
    const AiMarkdownSummaryChoice done = AiMarkdownProse::choose(QStringLiteral("  # Title\nbody \n"), false, true);
    EXPECT_TRUE(done.full);
    EXPECT_TRUE(done.selectable);
    EXPECT_EQ(done.text, QStringLiteral("# Title\nbody"));
    EXPECT_FALSE(AiMarkdownProse::choose(heading, false, false).full);
}

TEST(AiMarkdownProseTest, PlainStreamingTextIsReflowedUnlessItHoldsAFence)
{
    const QString wrapped = QStringLiteral("one line\nwrapped here");
    EXPECT_NE(AiMarkdownProse::choose(wrapped, true, false).text, wrapped);
    // The backticks sit in the middle of a line, so this case shows that a fence blocks the reflow
    // wherever it stands, not just at the start of a line.
    const QString fenced = QStringLiteral("see this ```x``` inline\nwrapped");
    EXPECT_EQ(AiMarkdownProse::choose(fenced, true, false).text, fenced);
}

TEST(AiMarkdownProseTest, RichHintNeedsStructureAtTheStartOfALine)
{
    struct Case {
        const char* text;
        bool rich;
    };
    // Indentation before a marker is allowed, as in "  3) step", but the marker needs a space
    // after it: "#nospace" and "-dash" are plain. A dash inside a sentence does not count either.
    const Case cases[] = {
        {"## Heading", true},     {"intro\n- item", true},  {"intro\n  3) step", true}, {"> quoted", true},
        {"| a | b |", true},      {"x\n```", true},         {"\u2022 dot", true},       {"#nospace", false},
        {"a - b in prose", false}, {"plain words", false}, {"-dash", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AiMarkdownProse::hasRichMarkdownHint(QString::fromUtf8(c.text)), c.rich) << c.text;
}

// Line breaks around a fence belong to the prose beside it, so "Run:\n" keeps its end and
// "\nDone." its start. When an empty fence is dropped, the two prose parts stay separate segments
// and are not merged.
TEST(AiMarkdownProseTest, LightRenderingCutsAtFencesOnly)
{
    using S = AiMarkdownProse::Segment;
    // A language word is dropped, the body kept and trimmed.
    EXPECT_EQ(AiMarkdownProse::styledProseSegments(QStringLiteral("Run:\n```bash\nls -la\n```\nDone.")),
              (QList<S>{{Kind::prose, QStringLiteral("Run:\n")},
                        {Kind::code, QStringLiteral("ls -la")},
                        {Kind::prose, QStringLiteral("\nDone.")}}));
    // An empty fence leaves no box.
    EXPECT_EQ(AiMarkdownProse::styledProseSegments(QStringLiteral("a\n```js\n\n```\nb")),
              (QList<S>{{Kind::prose, QStringLiteral("a\n")}, {Kind::prose, QStringLiteral("\nb")}}));
    // An unclosed fence stays visible as text.
    EXPECT_EQ(AiMarkdownProse::styledProseSegments(QStringLiteral("start\n```py\nprint(1)")),
              (QList<S>{{Kind::prose, QStringLiteral("start\n```py\nprint(1)")}}));
    // Text made only of whitespace gives an empty list, not one blank segment.
    EXPECT_TRUE(AiMarkdownProse::styledProseSegments(QStringLiteral("  \n ")).isEmpty());
}

TEST(AiMarkdownProseTest, InlineCodeSpansNeverCrossALineBreak)
{
    using R = AiMarkdownProse::Run;
    // Only the outer ends of the whole text are trimmed. The spaces next to the code span stay in
    // the prose runs, otherwise the words would stick to the code. The flag marks code, and the
    // backticks themselves are gone.
    EXPECT_EQ(AiMarkdownProse::proseRuns(QStringLiteral(" call `run()` now ")),
              (QList<R>{{QStringLiteral("call "), false}, {QStringLiteral("run()"), true}, {QStringLiteral(" now"), false}}));
    // With a line break between the backticks no span forms, and both marks stay in a single prose
    // run.
    EXPECT_EQ(AiMarkdownProse::proseRuns(QStringLiteral("a `b\nc` d")), (QList<R>{{QStringLiteral("a `b\nc` d"), false}}));
}

TEST(AiMarkdownProseTest, OnlyHttpHttpsAndMailtoLinksOpen)
{
    struct Case {
        const char* target;
        const char* opened; // null: nothing opens
    };
    // Targets are trimmed first. A missing scheme, with or without the leading slashes, becomes
    // https, while a scheme outside the three allowed ones is refused rather than rewritten. A
    // space inside the host makes the address invalid.
    const Case cases[] = {
        {"  https://example.com/a ", "https://example.com/a"},
        {"http://example.com", "http://example.com"},
        {"//example.com/x", "https://example.com/x"},
        {"example.com/docs", "https://example.com/docs"},
        {"mailto:dev@example.com", "mailto:dev@example.com"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.com", nullptr},
        {"   ", nullptr},
        {"http://exa mple.com", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = AiMarkdownProse::openableLinkTarget(QString::fromUtf8(c.target));
        if (c.opened) {
            // This has to be a fatal check, because the next line dereferences the optional.
            ASSERT_TRUE(url.has_value()) << c.target;
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.opened)) << c.target;
        } else {
            EXPECT_FALSE(url.has_value()) << c.target;
        }
    }
}

TEST(AiMarkdownProseTest, MermaidPreBuilderTakesTheFirstMermaidCodeChild)
{
    using C = AiMarkdownPreChild;
    // Each child holds an element flag, a tag, a class and its text. This one and the span below
    // carry diagram text but must be passed over: one is no element, the other has the right class
    // on the wrong tag.
    const C text{false, {}, {}, QStringLiteral("graph TD\nA-->B")};
    const C plainCode{true, QStringLiteral("code"), QStringLiteral("language-js"), QStringLiteral("let a")};
    const C mermaid{true, QStringLiteral("code"), QStringLiteral("language-mermaid"), QStringLiteral("\n graph TD\n  A-->B\n")};
    const C emptyMermaid{true, QStringLiteral("code"), QStringLiteral("language-mermaid"), QStringLiteral("  \n")};
    const C span{true, QStringLiteral("span"), QStringLiteral("language-mermaid"), QStringLiteral("graph TD")};

    EXPECT_EQ(AiMermaidMarkdownBuilder::mermaidSourceFromPre({text, span, plainCode, mermaid}),
              QStringLiteral("graph TD\n  A-->B"));
    // The first Mermaid code child decides. Being blank, it ends the search with no result, even
    // though a usable one follows.
    EXPECT_FALSE(AiMermaidMarkdownBuilder::mermaidSourceFromPre({emptyMermaid, mermaid}).has_value());
    EXPECT_FALSE(AiMermaidMarkdownBuilder::mermaidSourceFromPre({plainCode}).has_value());
    EXPECT_TRUE(AiMermaidMarkdownBuilder::diagramSourceFor({mermaid}).has_value());
    // The class alone is not enough here: the text must also read as a diagram, a check that comes
    // on top of finding the source.
    const C notADiagram{true, QStringLiteral("code"), QStringLiteral("language-mermaid"), QStringLiteral("hello there")};
    EXPECT_FALSE(AiMermaidMarkdownBuilder::diagramSourceFor({notADiagram}).has_value());
}

TEST(AiMarkdownProseTest, FullRenderingSplitsAtDiagramsAndKeepsUnsafeLinksAsText)
{
    const QList<AiMarkdownBlock> blocks = AiChatMarkdownRenderer::render(QStringLiteral(
        "# Plan :rocket:\n\nSee [docs](https://example.com) and [bad](javascript:alert(1)) "
        "![logo](file:///etc/passwd) <b>raw</b>\n\n```mermaid\ngraph TD\n  A-->B\n```\n\n"
        "```mermaid\nnot a diagram\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"));
    // Three blocks, not five: the second Mermaid fence holds no diagram, so it stays in the same
    // HTML block as the table after it. The check is fatal because the lines below index the list.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].kind, AiMarkdownBlock::Kind::html);
    EXPECT_EQ(blocks[1].kind, AiMarkdownBlock::Kind::mermaid);
    EXPECT_EQ(blocks[1].content, QStringLiteral("graph TD\n  A-->B"));
    EXPECT_EQ(blocks[2].kind, AiMarkdownBlock::Kind::html);

    const QString& head = blocks[0].content;
    EXPECT_TRUE(head.contains(QStringLiteral("<h1>Plan \U0001F680</h1>"))) << head.toStdString();
    EXPECT_TRUE(head.contains(QStringLiteral("<a href=\"https://example.com\">docs</a>")));
    // The spaces on both sides show that the label stands bare, with no anchor around it. The
    // image is likewise reduced to its alternative text.
    EXPECT_TRUE(head.contains(QStringLiteral(" bad ")));
    EXPECT_FALSE(head.contains(QStringLiteral("javascript")));
    EXPECT_FALSE(head.contains(QStringLiteral("<img")));
    EXPECT_TRUE(head.contains(QStringLiteral("logo")));
    EXPECT_FALSE(head.contains(QStringLiteral("<b>")));
    // A mermaid block that is not renderable stays a code block.
    EXPECT_TRUE(blocks[2].content.contains(QStringLiteral("language-mermaid")));
    EXPECT_TRUE(blocks[2].content.contains(QStringLiteral("<table>")));
    // Emoji codes inside code stay as written; unknown names too.
    EXPECT_TRUE(AiChatMarkdownRenderer::render(QStringLiteral("`:rocket:` :not_an_emoji:"))[0].content.contains(
        QStringLiteral("<code>:rocket:</code> :not_an_emoji:")));
}

} // namespace
