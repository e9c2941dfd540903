#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/chat_mermaid_preview_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "support/ai/display_references.h"

#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

using Mermaid = MermaidDiagramHelper;

// Texts of up to `most` pieces picked at random, one a round, each handed to
// `check` with its round; the rounds stop at the first failure.
void forRandomTexts(const QStringList& pieces, int stream, int most, int rounds,
                    const std::function<void(const QString&, int)>& check)
{
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(stream));
    const auto pick = [&](int top) { return std::uniform_int_distribution<int>(0, top)(rng); };
    for (int round = 0; round < rounds && !::testing::Test::HasFailure(); ++round) {
        QString text;
        for (int i = pick(most); i > 0; --i)
            text += pieces[pick(int(pieces.size()) - 1)];
        check(text, round);
    }
}

TEST(MermaidDiagramHelperTest, Extraction)
{
    const QString fenced = QStringLiteral("```mermaid\ngraph TD\nA-->B\n```");
    EXPECT_EQ(Mermaid::extractDiagrams(fenced + "\n\nAgain:\n\ngraph TD\nA-->B\n"), QStringList{"graph TD\nA-->B"});
    EXPECT_EQ(Mermaid::extractDiagrams(fenced + "\n\n" + fenced + "  "), QStringList{"graph TD\nA-->B"});
    // The only fence is open: its body is read.
    EXPECT_EQ(Mermaid::extractDiagrams(QStringLiteral("Here:\n```mermaid\nX-->Y\nY-->Z")), QStringList{"X-->Y\nY-->Z"});
    // A closed fence anywhere turns the open reading off.
    EXPECT_EQ(Mermaid::extractDiagrams(fenced + QStringLiteral("\n\n```mermaid\nX-->Y\nY-->Z")),
              QStringList{"graph TD\nA-->B"});
    // A table row stops a bare block.
    EXPECT_EQ(Mermaid::extractDiagrams(QStringLiteral("graph LR\nA-->B\n| a | b |\nC-->D")), QStringList{"graph LR\nA-->B"});
    // A header inside a fence of another language is no diagram.
    EXPECT_TRUE(Mermaid::extractDiagrams(QStringLiteral("```python\nx = 1\ngraph TD\nA-->B\n```")).isEmpty());
    EXPECT_TRUE(Mermaid::extractDiagrams(QString()).isEmpty());
}

TEST(MermaidDiagramHelperTest, Cleaning)
{
    struct Row {
        const char* name;
        QString source;
        QString cleaned;
    };
    const Row rows[] = {
        {"sentence glued behind a bracket", "graph TD\nA[Start] --> B[End]The flow is done", "graph TD\nA[Start] --> B[End]"},
        {"edge behind a bracket stays", "graph TD\nA[Start]-->B", "graph TD\nA[Start]-->B"},
        {"prose line ends the diagram", "graph TD\nA-->B\nThis explains the flow.\nC-->D", "graph TD\nA-->B"},
        {"fence closer glued on", "graph TD\nA-->B```", "graph TD\nA-->B"},
        {"parentheses in a node label", "graph TD\nA[Open (beta)] --> B", "graph TD\nA[\"Open (beta)\"] --> B"},
        {"label already quoted", "graph TD\nA[\"Open (beta)\"] --> B", "graph TD\nA[\"Open (beta)\"] --> B"},
        {"double shapes", "graph TD\nA((c (x))) --> B([s])\nC{{h (x)}} --> D[[r (x)]]",
         "graph TD\nA((c (x))) --> B([s])\nC{{h (x)}} --> D[[r (x)]]"},
        // The brackets of a stadium are a node of their own for the bracket pass.
        {"stadium label with parentheses", "graph TD\nB([s (x)])", "graph TD\nB([\"s (x)\"])"},
        {"decision with brackets", "graph TD\nA{Is it [ok]?} --> B", "graph TD\nA{\"Is it [ok]?\"} --> B"},
        {"edge label with parentheses", "graph TD\nA -->|Yes (maybe)| B\nA -->|No| C",
         "graph TD\nA -->|\"Yes (maybe)\"| B\nA -->|No| C"},
        {"blank runs shrink", "\n\ngraph TD\n\n\nA-->B\n\n", "graph TD\n\nA-->B"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Mermaid::sanitizeSource(row.source), row.cleaned) << row.name;
}

TEST(MermaidDiagramHelperTest, RenderableByKind)
{
    struct Row {
        const char* source;
        bool renderable;
    };
    const Row rows[] = {
        {"graph TD", false},
        {"graph TD\nThe graph shows the flow.", false},
        {"sequenceDiagram\nparticipant A", true},
        {"sequenceDiagram\nA->>B: hi", true},
        {"A-->B\nB-->C", true},
        {"A-->B", true},
        {"A[x]\nThis is prose.", false},
        {"pie\n\"Dogs\" : 40", true},
        {"pie title Pets\n\"Cats\" : 3", true},
        {"erDiagram\nCUSTOMER places ORDER", false},
        {"erDiagram\nCUSTOMER ||--o{ ORDER : places", true},
        {"mindmap\n    Child one\n    Child two", true},
        {"mindmap\n\tChild", true},
        {"mindmap\n  Child", false},
        {"kanban\n    Todo\n      Write tests", true},
        {"classDiagram\nAnimal <|-- Duck", true},
        {"stateDiagram-v2\n[*] --> Still", true},
        {"gantt\ndateFormat YYYY-MM-DD", true},
        {"gitGraph\ncommit", true},
        {"journey\nsection Go", true},
        {"%% only a comment", false},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Mermaid::isRenderableSource(QString::fromUtf8(row.source)), row.renderable) << row.source;
}

TEST(MermaidDiagramHelperTest, WrappingLooksAndPreviewPaths)
{
    EXPECT_EQ(Mermaid::wrapRawDiagrams(QStringLiteral("Intro\ngraph TD\nA-->B\n\nOutro")),
              QStringLiteral("Intro\n```mermaid\ngraph TD\nA-->B\n```\n\nOutro"));
    const QString fenced = QStringLiteral("```mermaid\ngraph TD\nA-->B\n```");
    EXPECT_EQ(Mermaid::wrapRawDiagrams(fenced), fenced);
    EXPECT_EQ(Mermaid::wrapRawDiagrams(QStringLiteral("graph TD\nnothing here")), QStringLiteral("graph TD\nnothing here"));

    EXPECT_TRUE(Mermaid::looksLikeMermaid(QStringLiteral("  flowchart LR\nA-->B")));
    EXPECT_TRUE(Mermaid::looksLikeMermaid(QStringLiteral("Text\n```mermaid\nA")));
    EXPECT_FALSE(Mermaid::looksLikeMermaid(QStringLiteral("Text\ngraph TD")));
    EXPECT_EQ(Mermaid::preserveMermaidFencesOnly(QStringLiteral("a\n```js\nx\n```\nb\n") + fenced),
              QStringLiteral("a\n\nb\n") + fenced);

    EXPECT_TRUE(ChatMermaidPreviewHelper::isPreviewPath(u"__orvane_chat_mermaid__/diagram-1.mmd"));
    EXPECT_TRUE(ChatMermaidPreviewHelper::isPreviewPath(u"__orvane_chat_mermaid__\\diagram-1.mmd"));
    EXPECT_FALSE(ChatMermaidPreviewHelper::isPreviewPath(u"lib/__orvane_chat_mermaid__/x.mmd"));

    // Diagrams the summary shows are not listed again.
    const QString text = fenced + QStringLiteral("\n\n```mermaid\nsequenceDiagram\nA->>B: hi\n```");
    EXPECT_EQ(AiChatDisplayHelper::resolveMermaidDiagrams(text, fenced), QStringList{"sequenceDiagram\nA->>B: hi"});
    EXPECT_EQ(AiChatDisplayHelper::resolveMermaidDiagrams(text, QString()).size(), 2);
}

TEST(MermaidDiagramHelperTest, FenceStripReadsWhatItsPatternReads)
{
    // Texts from the pieces where a hand reading of the fence pattern could
    // part from it: backtick runs of every length, info words (case, near
    // misses, "_" and digits), every line end and white space (JS white space
    // and U+0085, which is none), non-ASCII letters that fold onto ASCII ones.
    const QStringList pieces = {
        QStringLiteral("```"),     QStringLiteral("``"),       QStringLiteral("````"),   QStringLiteral("`"),
        QStringLiteral("mermaid"), QStringLiteral("MerMaid"),  QStringLiteral("mermaid2"), QStringLiteral("merm"),
        QStringLiteral("json"),    QStringLiteral("_x"),       QStringLiteral("\n"),    QStringLiteral("\r\n"),
        QStringLiteral("\r"),     QStringLiteral(" "),        QStringLiteral("\t"),    QStringLiteral("\v\f"),
        QStringLiteral("\u00A0"), QStringLiteral("\u2028"),  QStringLiteral("\uFEFF"), QStringLiteral("\u0085"),
        QStringLiteral("\u212A"), QStringLiteral("\u017F"),  QStringLiteral("\u00E9"), QStringLiteral("graph TD"),
        QStringLiteral("A-->B"),   QStringLiteral("\n```"),   QStringLiteral("-"),      QStringLiteral("x"),
    };
    forRandomTexts(pieces, 3, 24, 5000, [](const QString& text, int round) {
        EXPECT_EQ(Mermaid::preserveMermaidFencesOnly(text), DisplayReference::preserveMermaidFencesOnly(text))
            << "round " << round << ": " << text.toStdString();
    });
}

// The lines diagrams are read from, taken in place (where taken-out fences
// join the pieces around them into one line), against the lines of the text
// copied without those fences by their pattern.
TEST(MermaidDiagramHelperTest, DiagramsReadInPlaceAsFromTheCopy)
{
    const QStringList pieces = {
        QStringLiteral("```mermaid\n"), QStringLiteral("```js\n"),  QStringLiteral("```"),
        QStringLiteral("\n```"),        QStringLiteral("```\n"),    QStringLiteral("\n"),
        QStringLiteral("\n\n"),        QStringLiteral(" "),         QStringLiteral("graph TD\n"),
        QStringLiteral("flowchart LR"),  QStringLiteral("sequenceDiagram\n"), QStringLiteral("A-->B"),
        QStringLiteral("  A[Open] --> B{Done}\n"), QStringLiteral("A->>B: hi\n"), QStringLiteral("| a | b |\n"),
        QStringLiteral("# Next\n"),     QStringLiteral("Some prose here."), QStringLiteral("x"),
        QStringLiteral("\u2028"),       QStringLiteral("pie\n\"a\" : 1\n"),
    };
    forRandomTexts(pieces, 5, 20, 3000, [](const QString& text, int round) {
        ASSERT_EQ(Mermaid::Testing::keptLines(text), DisplayReference::preserveMermaidFencesOnly(text).split(u'\n'))
            << "round " << round << ": " << text.toStdString();
    });
}

// The diagrams read at the fences the message's blocks found, against the
// reading that searches the text: fences of every case and length, names cut
// short or run on or with a letter only a caseless pattern folds, openers
// with and without their line break, bare diagrams, or none.
TEST(MermaidDiagramHelperTest, DiagramsAtFoundFencesAsFromTheText)
{
    const QStringList pieces = {
        QStringLiteral("```mermaid\n"),   QStringLiteral("```MerMaid \n \n"), QStringLiteral("````mermaid\n"),
        QStringLiteral("```mermaidx\n"),  QStringLiteral("```merm"),          QStringLiteral("```mermaid"),
        QStringLiteral("```merm\u00e1id\n"), QStringLiteral("```js\n"),      QStringLiteral("```"),
        QStringLiteral("\n```"),          QStringLiteral("```\n"),           QStringLiteral("\n"),
        QStringLiteral(" "),              QStringLiteral("\u2028"),          QStringLiteral("graph TD\n"),
        QStringLiteral("A-->B\n"),        QStringLiteral("X-->Y"),            QStringLiteral("sequenceDiagram\n"),
        QStringLiteral("A->>B: hi\n"),    QStringLiteral("Some prose here."), QStringLiteral("`"),
        // Runs of lines no diagram starts with, passed over between the fences:
        // empty ones, and lines that start with a digit, a mark, a letter no
        // keyword starts with, white space or a character past ASCII.
        QStringLiteral("\n\n\n"),       QStringLiteral("1. Done here, and here.\nHow so\n"),
        QStringLiteral("\tgraph TD\n"),  QStringLiteral("\r\n"), QStringLiteral("\u00e9t\u00e9 graph\n"),
        QStringLiteral("(note) on the side of the page\nlonger prose line here\ngraph LR\n"),
    };
    forRandomTexts(pieces, 7, 16, 3000, [](const QString& text, int round) {
        ASSERT_EQ(Mermaid::extractDiagrams(text, AiMessageBlocks(text).fences()), Mermaid::extractDiagrams(text))
            << "round " << round << ": " << text.toStdString();
    });
}

} // namespace

namespace {

TEST(MermaidDiagramHelperTest, FirstLineCheckAgreesWithItsPattern)
{
    // Lines from the pieces where the keyword pre-check could part from the
    // caseless pattern: every keyword in mixed case, cut short or run on,
    // leading white space of every kind (U+0085 is none), letters that fold
    // onto ASCII ones (Kelvin sign, long s) and other non-ASCII letters.
    const QStringList keywords = {
        QStringLiteral("flowchart"),    QStringLiteral("graph"),        QStringLiteral("sequenceDiagram"),
        QStringLiteral("classDiagram"), QStringLiteral("stateDiagram"), QStringLiteral("erDiagram"),
        QStringLiteral("journey"),      QStringLiteral("gantt"),        QStringLiteral("pie"),
        QStringLiteral("gitGraph"),     QStringLiteral("mindmap"),      QStringLiteral("timeline"),
        QStringLiteral("quadrantChart"), QStringLiteral("requirementDiagram"), QStringLiteral("kanban"),
        QStringLiteral("architecture-beta"), QStringLiteral("C4Context"), QStringLiteral("C4Deployment"),
        QStringLiteral("sankey-beta"),  QStringLiteral("xychart-beta"), QStringLiteral("block-beta"),
    };
    const QStringList pieces = {
        QStringLiteral(" "),      QStringLiteral("\t"),     QStringLiteral("\r"),     QStringLiteral("\u00A0"),
        QStringLiteral("\u2028"), QStringLiteral("\uFEFF"), QStringLiteral("\u0085"), QStringLiteral(" TD"),
        QStringLiteral(" lr"),    QStringLiteral("-v2"),    QStringLiteral("x"),      QStringLiteral("\u00E9"),
        QStringLiteral(":"),      QStringLiteral("-"),
    };
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(4));
    const auto pick = [&](int most) { return std::uniform_int_distribution<int>(0, most)(rng); };
    for (int round = 0; round < 6000; ++round) {
        QString line;
        for (int i = pick(2); i > 0; --i)
            line += pieces[pick(3) == 0 ? pick(pieces.size() - 1) : pick(6)];
        QString keyword = keywords[pick(keywords.size() - 1)];
        for (QChar& c : keyword) {
            if (pick(2) == 0)
                c = pick(1) ? c.toUpper() : c.toLower();
            if (pick(15) == 0)
                c = c.toLower() == u'k' ? QChar(0x212A) : c.toLower() == u's' ? QChar(0x017F) : QChar(0x00E9);
        }
        if (pick(5) == 0)
            keyword.truncate(pick(keyword.size()));
        line += keyword;
        for (int i = pick(3); i > 0; --i)
            line += pieces[pick(pieces.size() - 1)];
        EXPECT_EQ(Mermaid::isDiagramFirstLine(line), DisplayReference::isDiagramFirstLine(line))
            << "round " << round << ": " << line.toStdString();
    }
}

} // namespace
