/*
 * Checks how raw thinking text becomes readable prose. One test feeds the reflow step pairs of
 * input and expected paragraphs; the other runs the sanitizer, which drops code, fences and log
 * lines and gives reflowed text, and then the line classifier that tells code from prose. The
 * expected strings are exact, so a change in joining or blank lines shows up here.
 */
#include "utils/helper/ai/ai_chat_display_helper.h"

#include <gtest/gtest.h>

namespace {

using Display = AiChatDisplayHelper;

TEST(AiChatDisplayThinkingTest, Reflow)
{
    struct Row {
        const char* name;
        QString text;
        QString expected;
    };
    // Whether a blank line survives depends on the text before it: a short fragment without a stop
    // is joined to what follows, while a closing quote after a stop, or a line of 72 characters,
    // ends the paragraph.
    const Row rows[] = {
        {"wrapped lines join", "The user wants\na darker header\nso I check the theme", "The user wants a darker header so I check the theme"},
        {"sentences stay apart", "First idea.\n\nSecond idea.", "First idea.\n\nSecond idea."},
        {"fragment continues", "A short fragment\n\nthat goes on.", "A short fragment that goes on."},
        {"quote after the stop", "He said \"done.\"\n\nNext", "He said \"done.\"\n\nNext"},
        {"long line flushes", QString(72, u'a') + "\n\nnext", QString(72, u'a') + "\n\nnext"},
        {"list items stand alone", "Plan:\n- one\n- two\n3. three", "Plan:\n\n- one\n\n- two\n\n3. three"},
        {"headings and quotes", "## Step\n> quoted\n  indented text", "## Step\n\n> quoted\n\nindented text"},
        {"blank", " \n ", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Display::flowThinkingProseForDisplay(row.text), row.expected) << row.name;
}

TEST(AiChatDisplayThinkingTest, SanitizeThinkingProse)
{
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral("```dart\nvoid main() {}\n```")), QString());
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral(
                  "I need to fix the header.\nimport 'x.dart';\nfinal a = b(1);\nclass A {\nWidget build(c) => A();\nvoid main() {}")),
              QStringLiteral("I need to fix the header."));
    // Four log lines vanish, and since "Checking the layout" has no stop, the remaining thought
    // joins it across the blank lines.
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral(
                  "  Checking the layout\ndone: Read file\nduration_ms: 40\norvane-status\nRUN: ls\n\n\n\nthen the colours.")),
              QStringLiteral("Checking the layout then the colours."));
    // A fence closer written on the same line as the last thought drops the
    // text behind it.
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral("Thought one.``` tail")), QStringLiteral("Thought one."));
    EXPECT_TRUE(Display::isThinkingCodeLine(QStringLiteral("@override")));
    EXPECT_TRUE(Display::isThinkingCodeLine(QStringLiteral("if (a) { b(); }")));
    // A leading keyword alone does not make a line code.
    EXPECT_FALSE(Display::isThinkingCodeLine(QStringLiteral("return to the plan")));
}

} // namespace
