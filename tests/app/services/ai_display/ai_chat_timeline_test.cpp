/*
 * Builds chat timelines from message text and checks which entries appear, in which order and how
 * neighbours are merged. Text runs through the activity parser, loses its status items and then
 * goes to the timeline builder; the result is reduced to a short string of letters for comparison.
 * Other tests call the merging and compaction steps directly, and the last compares the
 * hand-written reader of duration lines with a regular expression on seeded random input.
 */
#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/display/ai_chat_timeline_helper.h"
#include "kernels/js/js_regex.h"

#include "display_blocks.h"
#include "support/random_seed.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace displayblocks;

// Starts and ends with a line end, so the fence opens on a line of its own whatever text it is
// joined to.
const QString mermaidDiagram = "\n```mermaid\ngraph TD\n  A-->B\n```\n";

// Runs the two steps in the order they depend on: activities are parsed first, then placed in the
// text. Both get the same diff cache and the same streaming flag, so they work from one view of
// the message.
QList<AiChatTimelineItem> build(const QString& text, bool streaming = false)
{
    AiFileDiffCache cache;
    QList<AiActivityItem> activities;
    for (const AiActivityItem& item : AiActivityHelper::parse(text, {}, {}, &cache, streaming)) {
        // Status items are left out before the build, so the group sizes counted by the tests hold
        // no status rows.
        if (item.kind() != AiActivityKind::status)
            activities.append(item);
    }
    return AiChatTimelineHelper::build(activities, {}, {}, &cache, streaming, text);
}

// "t" thinking, "a<n>" activity group of n rows, "m" diagram.
QString shape(const QList<AiChatTimelineItem>& items)
{
    // Empty for an empty list, which is how the rows below say "no entries". The group size is
    // part of the letter code, so a row that slips into the wrong group changes the string.
    QStringList parts;
    for (const AiChatTimelineItem& item : items) {
        if (std::holds_alternative<AiChatTimelineThinking>(item))
            parts.append("t");
        else if (const auto* group = std::get_if<AiChatTimelineActivities>(&item))
            parts.append(QStringLiteral("a%1").arg(group->items.size()));
        else
            parts.append("m");
    }
    return parts.join(' ');
}

TEST(AiChatTimelineTest, ItemsFollowTheText)
{
    struct Row {
        const char* name;
        QString text;
        const char* shape;
    };
    // In the second row, two explores and a grep form one group of three, the prose ends it, and
    // the command starts a group of one: "a3 a1". In the third, prose between two thinking blocks
    // does not keep them apart, because prose makes no entry of its own.
    const Row rows[] = {
        {"thinking, prose, explore, diagram", thinking("Plan it.") + "Prose.\n" + explore({"explore: a.dart"}) + mermaidDiagram,
         "t a1 m"},
        {"two blocks, two groups", explore({"explore: a.dart", "explore: b.dart", "grep: x in lib"}) + "Then\n" +
                                       command("c1", false),
         "a3 a1"},
        {"thinking around prose becomes one entry", thinking("One.", 1000) + "prose\n" + thinking("Two.", 2000), "t"},
        {"capital M is no timeline diagram", "x\n```Mermaid\ngraph TD\n  A-->B\n```\n", ""},
        {"unrenderable diagram", "x\n```mermaid\nnot a diagram\n```\n", ""},
        {"no blocks at all", "Just prose.", ""},
        {"thinking emptied by the clean-up, no duration", thinking("```\ncode\n```"), ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shape(build(row.text)), row.shape) << row.name;

    // The merged entry joins the texts with a blank line and adds the durations: 1000 + 2000 =
    // 3000.
    const auto merged = build(thinking("One.", 1000) + "prose\n" + thinking("Two.", 2000));
    const auto& thought = std::get<AiChatTimelineThinking>(merged.first());
    EXPECT_EQ(thought.text, "One.\n\nTwo.");
    EXPECT_EQ(thought.durationMs, 3000);
}

TEST(AiChatTimelineTest, ThinkingWithOnlyADurationShowsFromTwoRoundedSeconds)
{
    // 1500 ms rounds to 2 seconds and is shown without any text; 1499 ms, one less, rounds to 1
    // second and leaves no entry.
    const auto shown = build(thinking("", 1500) + "prose");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(std::get<AiChatTimelineThinking>(shown.first()).text, "");
    EXPECT_TRUE(build(thinking("", 1499) + "prose").isEmpty());

    // While streaming an unclosed block is an open entry at its opener, even empty.
    const auto open = build("Intro\n```orvane-thinking\n", true);
    ASSERT_EQ(open.size(), 1);
    EXPECT_TRUE(std::get<AiChatTimelineThinking>(open.first()).isOpen);
    EXPECT_TRUE(build("Intro\n```orvane-thinking\n", false).isEmpty());
}

TEST(AiChatTimelineTest, Compaction)
{
    using Helper = AiChatTimelineHelper;
    const AiChatTimelineThinking a{" A ", 400, false};
    const AiChatTimelineThinking b{"", std::nullopt, true};
    // Text is trimmed and the empty side adds no separator, so " A " and "" give "A". A missing
    // duration leaves the other one standing, and one open side makes the result open.
    const auto merged = Helper::mergeThinking(a, b);
    EXPECT_EQ(merged.text, "A");
    EXPECT_EQ(merged.durationMs, 400);
    EXPECT_TRUE(merged.isOpen);
    // Zero plus nothing is reported as no duration at all, not as 0.
    EXPECT_EQ(Helper::mergeThinking({"", 0, false}, {"", std::nullopt, false}).durationMs, std::nullopt);

    const QList<AiChatTimelineItem> items = {AiChatTimelineThinking{"", 300, false}, AiChatTimelineMermaid{"graph"},
                                             AiChatTimelineThinking{"x", std::nullopt, false},
                                             AiChatTimelineThinking{"y", std::nullopt, false}};
    // Four items become two: the empty 300 ms thinking is too short to show and is dropped, the
    // diagram stays, and the two thinking items after it are joined.
    const auto compacted = Helper::compactTimeline(items);
    ASSERT_EQ(compacted.size(), 2);
    EXPECT_EQ(std::get<AiChatTimelineThinking>(compacted[1]).text, "x\n\ny");
}

// Duration lines are read by hand; the pattern they stand for is the
// reference, on random bodies of the fragments where the two could part (line
// ends of every kind, blank lines after the number, a number on the next line).
TEST(AiChatTimelineTest, DurationLinesReadAsThePatternReads)
{
    // In this pattern \s also matches line ends, so the number may stand on a later line than its
    // key and blank lines after it belong to the match. A reader that goes strictly line by line
    // would differ here.
    const JsRegex durationLine(u"^duration_ms:\\s*(\\d+)\\s*$", JsRegex::Multiline);
    const QStringList fragments = {"duration_ms:", "duration_ms: 12", " ", "\t", "\n", "\r\n", "\u2028", "\u00a0",
                                   "7", "x", "\n\n", "Weigh it."};
    const testsupport::RandomSeed seed;
    std::mt19937 rng(seed.derived(3));
    for (int round = 0; round < 4000; ++round) {
        QString body;
        // Counts down to and including 0, so a body has one to seven fragments and is never empty.
        for (int i = int(rng() % 7); i >= 0; --i)
            body += fragments.at(int(rng() % fragments.size()));
        const AiChatTimelineHelper::DurationSplit split = AiChatTimelineHelper::splitDurationLines(body);
        const JsRegexMatch first = durationLine.match(body);
        // Asserted rather than expected, because the value is dereferenced just below and must
        // exist whenever the pattern matched.
        ASSERT_EQ(split.durationMs.has_value(), first.hasMatch()) << body.toStdString();
        if (first.hasMatch()) {
            EXPECT_EQ(*split.durationMs, first.captured(1).toLongLong());
        }
        // The duration comes from the first match, but every match is taken out of the remaining
        // text.
        ASSERT_EQ(split.rest, durationLine.replaceAll(body, u"")) << body.toStdString();
    }
    // The number as a 64-bit integer reads it: none once it does not fit.
    for (const QString digits : {"0", "007", "1200", "9223372036854775807", "9223372036854775808",
                                 "18446744073709551616", "99999999999999999999", "0000000000000000000000009223372036854775807"}) {
        // The limit is 9223372036854775807; one more no longer fits and must give no duration.
        // Leading zeros do not count towards the size, so the last, very long string still reads
        // as that largest value.
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        EXPECT_EQ(AiChatTimelineHelper::splitDurationLines("Weigh it.\nduration_ms: " + digits).durationMs,
                  ok ? std::optional<qint64>(value) : std::nullopt)
            << digits.toStdString();
    }
}

} // namespace
