/*
 * Checks how AiActivitySanitizeHelper cleans message text before it is shown: activity blocks,
 * code, echoed instructions, diff JSON and design sections go, and protected paths and secrets are
 * replaced. Some tests run the whole of sanitizeVisibleSummary, others a single strip function, so
 * a failure there points at one step. The functions take text and return text, and the expected
 * strings spell out the blank lines that remain, since spacing is part of the result.
 */
#include "services/ai/turn/ai_activity_sanitize_helper.h"

#include <gtest/gtest.h>

namespace {

using Sanitize = AiActivitySanitizeHelper;

// Ends without a newline, so each test adds its own spacing around the diagram and can tell kept
// spacing from collapsed spacing.
const QString mermaidDiagram = QStringLiteral("```mermaid\ngraph TD\n  A[Start] --> B{ok?}\n```");

TEST(AiActivitySanitizeHelperTest, MermaidFencesSurviveByteForByte)
{
    const QString text = QStringLiteral("First paragraph.\n\n") + mermaidDiagram + QStringLiteral("\n\nSecond paragraph.");
    EXPECT_EQ(Sanitize::sanitizeVisibleSummaryPreservingMermaid(text), text);
    // Taking the fence out leaves two blank-line gaps next to each other; they collapse into one,
    // so the paragraphs stay separated by a single blank line.
    EXPECT_EQ(Sanitize::sanitizeVisibleSummary(text), QStringLiteral("First paragraph.\n\nSecond paragraph."));
    // The kept fence's placeholder starts with "@", like a Dart annotation;
    // followed by blank lines it must not be taken for a code region.
    const QString spaced = mermaidDiagram + QStringLiteral("\n\n\n\nAfter.");
    EXPECT_EQ(Sanitize::sanitizeVisibleSummaryPreservingMermaid(spaced), mermaidDiagram + QStringLiteral("\n\nAfter."));
}

TEST(AiActivitySanitizeHelperTest, BlocksAndFences)
{
    struct Row {
        const char* name;
        QString text;
        QString expected;
    };
    // An opener without a closer removes everything to the end, even the prose "After the block.",
    // because nothing shows where the block stops.
    const Row rows[] = {
        {"unclosed command block removes the rest",
         "Before.\n```orvane-command\n<!-- orvane-cursor-shell -->\nrun: ls\n\nAfter the block.", "Before."},
        {"activity and command blocks", "A\n```orvane-activity\nexplore: x\n```\nB\n```orvane-command\nrun: ls\n```\nC",
         "A\n\nB\n\nC"},
        // The closer of a write block or a fence with a path reads as the
        // opener of an open plain fence: the text after it goes too.
        {"write block", "A\n```orvane-write path=\"lib/a.dart\"\nx\n```\nC", "A"},
        {"plain code fence", "Look:\n```dart\nvoid main() {}\n```\nDone.", "Look:\n\nDone."},
        {"fence with a path", "Text\n```dart lib/a.dart\nx\n```", "Text"},
        {"stray closer", "Text ``` tail", "Text"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Sanitize::sanitizeVisibleSummary(row.text), row.expected) << row.name;
}

TEST(AiActivitySanitizeHelperTest, RawCodeRegions)
{
    // Length decides: five code lines in a row are removed, three are kept as they are. Blank
    // lines add to the length, so an import, a comment and two blank lines make four and go.
    const QString five = QStringLiteral("Intro\nimport 'a.dart';\nclass A {\n  final x = 1;\n}\nvoid main() {}\nOutro");
    EXPECT_EQ(Sanitize::stripRawCodeRegions(five), QStringLiteral("Intro\nOutro"));
    const QString three = QStringLiteral("Intro\nimport 'a.dart';\nclass A {\n}\nOutro");
    EXPECT_EQ(Sanitize::stripRawCodeRegions(three), three);
    const QString withBlanks = QStringLiteral("Intro\nimport 'a.dart';\n// note\n\n\nOutro");
    EXPECT_EQ(Sanitize::stripRawCodeRegions(withBlanks), QStringLiteral("Intro\nOutro"));
    // Web syntax counts as code too.
    EXPECT_EQ(Sanitize::stripRawCodeRegions(QStringLiteral("<div>\n.a { x }\n:root {\n}\nEnd")), QStringLiteral("End"));
}

TEST(AiActivitySanitizeHelperTest, LooseLinesMetaLinesAndEchoes)
{
    // Lines are judged one by one, with or without bullets and bold marks. "skipped:" is not among
    // the words removed, so that line stays.
    EXPECT_EQ(Sanitize::stripLooseActivityLines(QStringLiteral(
                  "Done: built it\nskipped: deploy\n- **[done]** step\nexplore: lib\nread: a.dart\nVerified: ok\nKeep")),
              QStringLiteral("skipped: deploy\nKeep"));
    // The line "so that it is dark." stays although it continues a removed sentence, because
    // removal goes by line and not by sentence.
    EXPECT_EQ(Sanitize::stripMetaLines(QStringLiteral("I will change the theme\nso that it is dark.\n\n\n\nLet's go\nEnd")),
              QStringLiteral("so that it is dark.\n\nEnd"));
    EXPECT_EQ(Sanitize::stripPromptEcho(QStringLiteral("  Answer.\nUse `title:` lines\nNEVER explain the block format\n")),
              QStringLiteral("Answer."));
}

TEST(AiActivitySanitizeHelperTest, FileDiffJsonBlobs)
{
    // The preview text holds braces and an escaped quote inside a JSON string. Counting braces
    // without regard to strings would end the blob too early and leave part of it in the text.
    const QString card = QStringLiteral(
        "{\"path\":\"lib/a.dart\",\"additions\":1,\"previewLines\":[{\"t\":\"add\",\"text\":\"} {\\\"\"}]}");
    // This object has no line counts, so it is not taken for a file card and stays.
    const QString other = QStringLiteral("{\"path\":\"x\",\"previewLines\":[]}");
    EXPECT_EQ(Sanitize::stripFileDiffJsonBlobs("A " + card + " B " + other), "A  B " + other);
    // The padding alone is 24576 characters, so the whole blob is longer than that; one of this
    // size is left untouched, as is one whose braces never close.
    const QString huge = QStringLiteral("{\"path\":\"p\",\"additions\":1,\"previewLines\":[],\"pad\":\"") + QString(24576, u'x')
                         + QStringLiteral("\"}");
    EXPECT_EQ(Sanitize::stripFileDiffJsonBlobs(huge), huge);
    const QString unclosed = QStringLiteral("{\"path\":1,\"previewLines\":{");
    EXPECT_EQ(Sanitize::stripFileDiffJsonBlobs(unclosed), unclosed);
}

TEST(AiActivitySanitizeHelperTest, DesignSections)
{
    // A screen section runs up to the next heading or the end of the text. The line break before
    // "## Next" survives, which leaves the blank line after "Intro".
    const QString text = QStringLiteral("Intro\n## Screen: Home\n- hero\n- list\n## Next\nBody\n# Screen:Last\nx");
    EXPECT_EQ(Sanitize::stripDesignMarkdown(text), QStringLiteral("Intro\n\n## Next\nBody\n"));
}

TEST(AiActivitySanitizeHelperTest, ProtectedPathsAndSecretsAreRedacted)
{
    // The words "token:" and "Bearer" stay and just their values are replaced, quotes included, so
    // the sentence still reads.
    const QString text = QStringLiteral("See lib/docs/plan.md and token: 'abcdefghijk' with Bearer abc.def");
    EXPECT_EQ(Sanitize::sanitizeVisibleSummary(text),
              QStringLiteral("See [redacted] and token: [redacted] with Bearer [redacted]"));
}

} // namespace
