#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/ai_chat_timeline_helper.h"
#include "services/ai/core/ai_message_blocks.h"
#include "services/ai/core/ai_packed_strings.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include "support/ai/display_references.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Display = AiChatDisplayHelper;

// The clean prose of each closed thinking body, as the message parse reads it.
QStringList wholeProse(const AiMessageBlocks& blocks)
{
    QStringList proses;
    for (const AiMessageBlocks::Span& span : blocks.closed(AiMessageBlocks::Kind::thinking))
        proses.append(Display::sanitizeThinkingProse(blocks.bodyView(span)));
    return proses;
}

TEST(AiChatDisplayThinkingTest, Reflow)
{
    struct Row {
        const char* name;
        QString text;
        QString expected;
    };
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
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral(
                  "  Checking the layout\ndone: Read file\nduration_ms: 40\norvane-status\nRUN: ls\n\n\n\nthen the colours.")),
              QStringLiteral("Checking the layout then the colours."));
    // A fence closer written on the same line as the last thought drops the
    // text behind it.
    EXPECT_EQ(Display::sanitizeThinkingProse(QStringLiteral("Thought one.``` tail")), QStringLiteral("Thought one."));
    EXPECT_TRUE(Display::isThinkingCodeLine(QStringLiteral("@override")));
    EXPECT_TRUE(Display::isThinkingCodeLine(QStringLiteral("if (a) { b(); }")));
    EXPECT_FALSE(Display::isThinkingCodeLine(QStringLiteral("return to the plan")));
}

// The line readers of the clean-up and the reflow against their patterns, and
// the timeline's reading of a thinking body against the same patterns, on
// random bodies of lines whose starts and ends are where the two could part:
// every line end and white space, work-line prefixes in any case and their
// near misses (long s and Kelvin sign fold onto ASCII letters), code starts
// and statement keywords, heading, list and quotation marks, sentence ends.
TEST(AiChatDisplayThinkingTest, LineReadersMatchTheirPatterns)
{
    const QStringList lineEnds = {"\n", "\r\n", "\r", "\u2028", "\n\n", "\n \n"};
    const QStringList spaces = {" ", "\t", "\v", "\f", "\u00a0", "\u3000", "\ufeff", "\u2009", "  "};
    const QStringList heads = {
        "duration_ms:", "DURATION_MS: 40", "done:", "Done: x", "don:", "explore:", "run:", "RUN: ls", "title:",
        "status:", "\u017Ftatus:", "skipped:", "path:", "pending:", "id:", "ID:", "active:", "orvane-",
        "orvane-thinking", "ORVANE-File", "orvane-thinkin", "orvane-thin\u212Aing", "orvane-design", "orvane-x",
        "import ", "import", "export ", "package ", "typedef ", "Future<", "Widget ", "void ", "Void ", "async ",
        "await ", "@override", "const", "final ", "var", "let ", "class", "function ", "return", "if", "for ",
        "while", "iff", "form", "#", "##", "######", "#######", "-", "*", "\u2022", ">", "1.", "12)", "3", "```",
        "`", "Thinking", "\u00e9t\u00e9", "\U0001F600", "a",
    };
    const QStringList tails = {
        " ", "\t", "\u00a0", "\u2028", "\r", "word", "_", "Z9", "x", ";", "{", "}", "(", ")", ".", "!", "?",
        "\u2026", "\"", "\u201d", "```", "#", "-", "1.", "\u00e9", "\U0001F600", QString(40, u'w'), "b = c",
    };
    const JsRegex durationLine(u"^duration_ms:\\s*(\\d+)\\s*$", JsRegex::Multiline);
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(1));
    const auto pick = [&](const QStringList& pool) { return pool.at(int(rng() % pool.size())); };
    // The prose the message parse writes into shared buffers, over a small
    // room so that bodies start fresh buffers and outgrow the room; every
    // string is read again at the end, after the later ones were written.
    AiPackedStringRun packed(48);
    QList<std::pair<QString, QString>> packedProse;
    for (int round = 0; round < 6000; ++round) {
        QString body;
        for (int line = int(rng() % 7); line >= 0; --line) {
            if (rng() % 5 == 0) {
                body += "duration_ms:" + pick(spaces) + QString::number(rng() % 3000) + pick(spaces) + pick(lineEnds);
                continue;
            }
            if (rng() % 3 == 0)
                body += pick(spaces);
            if (rng() % 5 != 0)
                body += pick(heads);
            for (int i = int(rng() % 6); i > 0; --i)
                body += rng() % 3 == 0 ? pick(spaces) : pick(tails);
            if (rng() % 4 == 0)
                body += "duration_ms: " + QString::number(rng() % 3000);
            body += pick(lineEnds);
        }
        if (rng() % 2 == 0)
            body.chop(1);
        const std::string shown = body.toStdString();
        ASSERT_EQ(Display::sanitizeThinkingProse(body), DisplayReference::sanitizeThinkingProse(body)) << shown;
        packedProse.append({Display::sanitizeThinkingProse(QStringView(body), &packed),
                            DisplayReference::sanitizeThinkingProse(body)});
        ASSERT_EQ(packedProse.constLast().first, packedProse.constLast().second) << shown;
        ASSERT_EQ(Display::flowThinkingProseForDisplay(body), DisplayReference::flowThinkingProseForDisplay(body))
            << shown;

        // The timeline cleans a body without its duration lines and reflows it once more.
        const QString text = "Intro.\n```orvane-thinking\n" + body + "```\n";
        QList<AiChatTimelineItem> expected;
        for (const auto& block : DisplayReference::closedThinkingBlocks(text)) {
            const JsRegexMatch duration = durationLine.match(block.body);
            const QString rest = durationLine.replaceAll(block.body, u"");
            const QString prose = DisplayReference::flowThinkingProseForDisplay(
                DisplayReference::sanitizeThinkingProse(rest));
            const std::optional<qint64> ms =
                duration.hasMatch() ? std::optional<qint64>(duration.captured(1).toLongLong()) : std::nullopt;
            if (!jsIsBlank(prose) || ms)
                expected.append(AiChatTimelineThinking{prose, ms, false});
        }
        if (expected.isEmpty())
            continue; // nothing placed: the whole-text fallback, read by the parse tests
        expected = AiChatTimelineHelper::compactTimeline(expected);
        const AiMessageBlocks blocks(text);
        ASSERT_EQ(AiChatTimelineHelper::buildFromPositioned({}, {}, false, blocks), expected) << shown;
        ASSERT_EQ(AiChatTimelineHelper::buildFromPositioned({}, {}, false, text), expected) << shown;
        // The message parse hands the timeline the clean prose of each whole body.
        ASSERT_EQ(AiChatTimelineHelper::buildFromPositioned({}, {}, false, blocks, wholeProse(blocks)), expected)
            << shown;
    }
    for (const auto& [prose, expected] : packedProse)
        ASSERT_EQ(prose, expected);
}

// The timeline given the clean prose of each whole thinking body gives what
// it reads alone: where a duration line closes the body after a carriage
// return alone, the clean-up keeps it inside the line before, and the
// timeline must not take that prose.
TEST(AiChatDisplayThinkingTest, TimelineFromTheWholeBodiesProse)
{
    const QString bodies[] = {
        "Plan one.\rduration_ms: 1500",      "Plan one.\r\nduration_ms: 1500\n",
        "Plan one.\nduration_ms: 1500 \n\n", "duration_ms: 2500",
        "A\nduration_ms: 1\nB\nduration_ms: 2", "Short\nduration_ms: 3000\nline",
        "No duration at all.",                "```dart\nvoid main() {}\n```\nduration_ms: 2000",
    };
    for (const QString& body : bodies) {
        const QString text = "```orvane-thinking\n" + body + "\n```\n\n```thinking\nSecond.\n```";
        const AiMessageBlocks blocks(text);
        const auto alone = AiChatTimelineHelper::buildFromPositioned({}, {}, false, blocks);
        EXPECT_EQ(AiChatTimelineHelper::buildFromPositioned({}, {}, false, blocks, wholeProse(blocks)), alone)
            << body.toStdString();
    }
    const QString text = "```orvane-thinking\nPlan one.\rduration_ms: 1500\n```";
    const auto timeline = AiChatTimelineHelper::buildFromPositioned({}, {}, false, AiMessageBlocks(text));
    ASSERT_EQ(timeline.size(), 1);
    EXPECT_EQ(std::get<AiChatTimelineThinking>(timeline.front()).text, QStringLiteral("Plan one."));
    // A list that does not fit the blocks is not read.
    EXPECT_EQ(AiChatTimelineHelper::buildFromPositioned({}, {}, false, AiMessageBlocks(text), {"a", "b"}), timeline);
}

} // namespace
