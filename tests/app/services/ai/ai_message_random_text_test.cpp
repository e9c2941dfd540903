// Every reader of message text on random texts made of the tokens that
// matter to them: nothing crashes, and what each reader promises holds.

#include "model/ai/ai_design_brief.h"
#include "model/ai/ai_report.h"
#include "services/ai/turn/ai_activity_helper.h"
#include "services/ai/turn/ai_activity_sanitize_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/display/mermaid_diagram_helper.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Fence openers far outnumber the bare closing fence, so unclosed and nested blocks are common.
// Single braces, quotes and backslashes break up JSON, and the last entries add a Unicode line
// separator, a no-break space and a character of two UTF-16 units.
const char16_t* const tokenPool[] = {
    u"```",        u"```orvane-command\n", u"<!-- orvane-cursor-shell -->\n", u"```orvane-activity\n",
    u"<!-- orvane-cursor-explore -->\n", u"```orvane-file path=\"lib/a.dart\"\n", u"<!-- orvane-cursor-file-diff -->\n",
    u"```orvane-thinking\n", u"```orvane-status\n", u"```orvane-question\n", u"```mermaid\n", u"```json\n",
    u"graph TD\n",  u"A[x (y)]-->B\n", u"id: a1\n", u"run: ls\n", u"exit code: 1\n", u"explore: lib/a.dart:1-2\n",
    u"done: step\n", u"{\"id\":\"q\",\"prompt\":\"p\",\"options\":[\"a\"]}", u"{", u"}", u"\"", u"\\", u"|",
    u"title: T\n", u"- item\n", u"scores:\n", u"goal: g\n", u"## User-facing summary\n", u"\n", u" ", u"word ",
    u"\u2028", u"\u00a0", u"\U0001F600",
};

QString randomText(std::mt19937& random)
{
    QString text;
    // Zero tokens is a valid draw, so empty text is tested too. Both bounds of the distribution
    // are inclusive, which is why the index below stops at one less than the pool size.
    const int count = std::uniform_int_distribution<int>(0, 40)(random);
    const int tokens = int(std::size(tokenPool));
    for (int i = 0; i < count; ++i)
        text += QString::fromUtf16(tokenPool[std::uniform_int_distribution<int>(0, tokens - 1)(random)]);
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0)
        text += QChar(0xD800); // a text cut inside a surrogate pair
    return text;
}

TEST(AiMessageRandomTextTest, ReadersHoldTheirPromises)
{
    // The fixed seed makes a failure repeatable: the trace names the round, and running again with
    // the same standard library reaches the same text. Changing the pool or the order of draws
    // changes all later texts.
    const unsigned seed = 20261217;
    std::mt19937 random(seed);
    for (int round = 0; round < 1500; ++round) {
        const QString text = randomText(random);
        SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
        for (const bool streaming : {false, true}) {
            // Matches must come in text order, though two may share a start. Each start must lie
            // inside the text, so an empty text may yield no match at all.
            const auto matches = AiActivityHelper::parsePositioned(text, {}, {}, nullptr, streaming);
            for (qsizetype i = 1; i < matches.size(); ++i)
                ASSERT_LE(matches[i - 1].start, matches[i].start);
            QList<AiActivityItem> activities;
            for (const auto& m : matches) {
                ASSERT_GE(m.start, 0);
                ASSERT_LT(m.start, text.size());
                // Status items are positioned like the others but are left out of the list handed
                // to the summary.
                if (m.item.kind() != AiActivityKind::status)
                    activities.append(m.item);
            }
            const QString summary = AiChatDisplayHelper::buildSummaryText(activities, false, true, streaming, text);
            const bool editing = std::any_of(activities.cbegin(), activities.cend(), [](const AiActivityItem& item) {
                return item.kind() == AiActivityKind::fileDiff;
            });
            // While text is streaming, a single file diff among the activities must silence the
            // summary. In the other cases any summary is accepted.
            if (streaming && editing) {
                ASSERT_TRUE(summary.isEmpty());
            }
        }
        // Not even an unclosed or stray fence may reach the visible summary. Removing hidden
        // blocks may shorten the text or leave it alone, but never lengthen it.
        const QString visible = AiActivitySanitizeHelper::sanitizeVisibleSummary(text);
        ASSERT_FALSE(visible.contains(QStringLiteral("```")));
        ASSERT_LE(AiAgentWorkBlockHelper::removeHiddenBlocks(text).size(), text.size());
        for (const AiQuestionPrompt& q : AiChatDisplayHelper::extractQuestions(text)) {
            ASSERT_FALSE(q.id.isEmpty());
            ASSERT_FALSE(q.options.isEmpty());
        }
        // Extraction and the renderable check must agree, so that a diagram taken from a message
        // is never one the display would refuse.
        for (const QString& diagram : MermaidDiagramHelper::extractDiagrams(text))
            ASSERT_TRUE(MermaidDiagramHelper::isRenderableSource(diagram));
        // The results of this call, the next one and the last two of the round are ignored on
        // purpose: they only have to return on any input.
        AiChatDisplayHelper::sanitizeThinkingProse(text);
        MermaidDiagramHelper::wrapRawDiagrams(text);
        if (const auto brief = AiDesignBrief::parse(text)) {
            ASSERT_FALSE(brief->entries.isEmpty());
        }
        AiReport::parse(text);
        AiChatDisplayHelper::collapseRepeatedHarnessProse(text);
    }
}

} // namespace
