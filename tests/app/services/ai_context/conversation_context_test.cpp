/*
 * Checks the token arithmetic behind a chat's context: which messages fit, what each one costs,
 * how usage is reported and formatted, and how much room skills may take. The window tests build
 * messages with contextMessage and pass them through one shared counter, first asserting the costs
 * on which the later numbers rest. The report tests need no counter, since they start from a
 * hand-filled breakdown. A budget of 0 recurs throughout and gives a ratio, a percentage or a
 * skill budget of 0, and never an exceeded limit.
 */
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/core/ai_token_estimator.h"

#include "controller/app_controllers/app_controllers.h"
#include "message_fixture.h"
#include "model/message/message_model.h"
#include "services/ai/context/ai_cursor_context_estimator.h"
#include "infra/locale/get_storage_helper.h"

#include <gtest/gtest.h>

namespace {

QStringList messageIds(const QList<MessageModel>& messages)
{
    QStringList out;
    for (const auto& m : messages)
        out << m.uid;
    return out;
}

// A helper of its own, bound to no model: texts count in the default encoding.
ConversationContextHelper& helper()
{
    // The estimator is declared first because the counter is built on it. Both live across tests,
    // so the empty model id is bound again on each call and no earlier binding can change a count.
    static AiTokenEstimator estimator;
    static ConversationContextHelper counter{estimator};
    counter.bindModelId(QString());
    return counter;
}

} // namespace

TEST(ConversationContext, TheNewestMessageIsTakenEvenWhenItDoesNotFit)
{
    // "a" then 999 times " a": exactly 1000 tokens.
    const QString prompt = QStringLiteral("a") + QStringLiteral(" a").repeated(999);
    // The window numbers below rest on this exact count, so a change in the tokenizer stops the
    // test here and not at a confusing total.
    ASSERT_EQ(helper().estimateTokens(prompt), 1000);
    // An assistant answer of 10472 characters costs 10472 / 3.5 + 8 = 3000.
    const MessageModel newest = contextMessage("m4", MessageRole::assistant, QString(10472, u'x'));
    ASSERT_EQ(helper().estimateMessageTokensForBudget(newest, 10000), 3000);
    const QList<MessageModel> chat = {contextMessage("m1", MessageRole::user, "first question"),
                                      contextMessage("m2", MessageRole::assistant, "first answer"),
                                      contextMessage("m3", MessageRole::user, "excluded one"), newest};

    // Remaining room: 10000 - (1000 + 6000 + 2000 + 512) = 488.
    const ConversationContextWindow window = helper().compute(2000, {"m3"}, chat, prompt, 10000, 6000);
    EXPECT_EQ(messageIds(window.messages), QStringList{"m4"});
    // The fixed parts and the answer come to 2000 + 1000 + 6000 + 3000 = 12000, yet the reported
    // use stops at the budget of 10000. That is why the ratio is exactly 1 and not 1.2.
    EXPECT_EQ(window.usedTokens, 10000);
    EXPECT_EQ(window.droppedCount, 2) << "the excluded message is not counted as dropped";
    EXPECT_DOUBLE_EQ(window.usageRatio(), 1.0);
    EXPECT_TRUE(window.isNearLimit());

    const ConversationContextWindow roomy = helper().compute(0, {}, chat, QString(), 100000, 0);
    EXPECT_EQ(messageIds(roomy.messages), (QStringList{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(roomy.droppedCount, 0);
    // Without a budget there is nothing to divide by, so the ratio is 0.
    EXPECT_DOUBLE_EQ(helper().compute(0, {}, chat, QString(), 0, 0).usageRatio(), 0);

    // Of the given ids, only those come back that the window would hold if nothing were excluded.
    // Here that window is m4 alone, so m1 drops out of the last set.
    EXPECT_TRUE(helper().manualExclusions(2000, chat, prompt, {}, 10000, 6000).isEmpty());
    EXPECT_TRUE(helper().manualExclusions(2000, chat, prompt, {"m1", "m2"}, 10000, 6000).isEmpty())
        << "older messages were outside the window anyway";
    EXPECT_EQ(helper().manualExclusions(2000, chat, prompt, {"m1", "m4"}, 10000, 6000), QSet<QString>{"m4"});
}

TEST(ConversationContext, MessageCostsAndTheirCap)
{
    const MessageModel longAnswer = contextMessage("a", MessageRole::assistant, QString(7000, u'y'));
    const MessageModel longQuestion = contextMessage("q", MessageRole::user, QStringLiteral("word") + QStringLiteral(" word").repeated(1399));
    // 7000 / 3.5 + 8 = 2008, well under the cap for so large a budget.
    EXPECT_EQ(helper().estimateMessageTokensForBudget(longAnswer, 200000), 2008);
    // The cap follows the budget: 550 is 55 percent of 1000. For 500 that share would be 275, but
    // the cap does not go below 512, even though this is more than the budget.
    EXPECT_EQ(helper().estimateMessageTokensForBudget(longAnswer, 1000), 550);
    EXPECT_EQ(helper().estimateMessageTokensForBudget(longAnswer, 500), 512);
    // The question has 6999 characters, so the character rule would give about 2008 again. 1408
    // shows that its 1400 words were counted as tokens.
    EXPECT_EQ(helper().estimateMessageTokensForBudget(longQuestion, 200000), 1400 + 8)
        << "user messages are always tokenized";
}

TEST(ConversationContext, UsageReport)
{
    AiCursorContextBreakdown breakdown;
    breakdown.system = 1000;
    breakdown.toolDefinitions = 8800;
    breakdown.conversation = 80200;
    breakdown.draft = 5000;
    const AiContextUsageReport report = ConversationContextHelper::buildCursorUsageReport(breakdown, 100000, 3);
    // The total leaves the draft out: 1000 + 8800 + 80200 = 90000. The billed figure adds its
    // 5000, and the percentage is taken from that one, 95000 of 100000.
    EXPECT_EQ(report.totalTokens, 90000);
    EXPECT_EQ(report.billingContextTokens(), 95000);
    EXPECT_EQ(report.percentFull(), 95);
    EXPECT_TRUE(report.isNearLimit());
    EXPECT_FALSE(report.isOverLimit());
    // Conversation and draft together: 80200 + 5000.
    EXPECT_EQ(report.orvaneOwnedTokens(), 85200);
    EXPECT_EQ(report.segments.size(), 9);
    EXPECT_EQ(report.segments.last(), (AiContextSegment{"draft", "Draft prompt", 5000, 0xFFF2F2F2}));
    // Visible segments leave out the empty ones and run from the largest to the smallest, unlike
    // the full list, which ends with the draft. The panel keeps all nine.
    QStringList visible;
    for (const auto& s : report.visibleSegments())
        visible << s.id;
    EXPECT_EQ(visible, (QStringList{"conversation", "toolDefinitions", "draft", "system"}));
    EXPECT_EQ(report.panelSegments().size(), 9);

    const AiContextUsageReport unbounded = ConversationContextHelper::buildCursorUsageReport(breakdown, 0, 0);
    EXPECT_EQ(unbounded.percentFull(), 0);
    EXPECT_EQ(unbounded.displaySentTokens(), 95000);
    EXPECT_FALSE(unbounded.isOverLimit());

    const AiContextUsageReport over = ConversationContextHelper::buildCursorUsageReport(breakdown, 50000, 0);
    EXPECT_EQ(over.totalTokens, 50000) << "the flexible counts are fitted to the budget";
    EXPECT_EQ(ConversationContextHelper::emptyCursorUsageReport(1000).segments.size(), 8);

    struct Row {
        AiCursorUsage usage;
        QList<std::pair<QString, int>> segments;
    };
    // The first and fourth numbers add up to the reported input (100 + 20), the second and fifth
    // to the output (0 + 5), and the third is the cache read. Zero parts give no segment, and the
    // fifth number alone gives no list at all.
    const QList<Row> rows = {
        {AiCursorUsage{0, 0, 0, 0, 50}, {}},
        {AiCursorUsage{100, 0, 0, 20, 5}, {{"cursorReported", 120}, {"cursorOutput", 5}}},
        {AiCursorUsage{10, 7, 30, 0, 0}, {{"cursorReported", 10}, {"cursorOutput", 7}, {"cursorCacheRead", 30}}},
    };
    for (const Row& row : rows) {
        AiContextUsageReport withUsage = report;
        withUsage.cursorReportedUsage = row.usage;
        QList<std::pair<QString, int>> got;
        for (const auto& s : withUsage.lastRunSegments())
            got.append({s.id, s.tokens});
        EXPECT_EQ(got, row.segments);
    }
    EXPECT_TRUE(report.lastRunSegments().isEmpty());
}

TEST(ConversationContext, NumberFormatters)
{
    // The unit is chosen before rounding, so 999999 stays in thousands as 1000K. One decimal is
    // kept and a zero decimal dropped: 1950 gives 2K, and 1049 gives 1K.
    const QList<std::pair<qint64, QString>> compact = {
        {0, "0"},         {999, "999"},       {1500, "1.5K"},      {1950, "2K"},       {99999, "100K"},
        {999999, "1000K"}, {1200000, "1.2M"}, {2500000000, "2.5B"}, {-1500, "-1.5K"}, {1049, "1K"},
    };
    for (const auto& [n, text] : compact)
        EXPECT_EQ(formatCompactNumber(n), text) << n;
    EXPECT_EQ(formatGroupedNumber(1234567), "1 234 567");
    EXPECT_EQ(formatGroupedNumber(123), "123");
    EXPECT_EQ(formatGroupedNumber(123456), "123 456");
    EXPECT_EQ(ConversationContextHelper::formatTokenCountPrecise(1500), "~1.5K");
}

TEST(ConversationContext, SkillBudget)
{
    // The figures fit the budget less the baseline less the message reserve, held between 0 and
    // 12000: 32000 - 10000 - 18000 = 4000, while 200000 - 20000 - 18000 is cut to 12000. The
    // reserve itself is the whole budget up to 18000.
    EXPECT_EQ(AiContextBudgetHelper::skillBudgetForBaseline(200000, 20000), 12000);
    EXPECT_EQ(AiContextBudgetHelper::skillBudgetForBaseline(32000, 10000), 4000);
    EXPECT_EQ(AiContextBudgetHelper::skillBudgetForBaseline(32000, 40000), 0);
    EXPECT_EQ(AiContextBudgetHelper::skillBudgetForBaseline(0, 0), 0);
    EXPECT_EQ(AiContextBudgetHelper::messageReserveTokens(10000), 10000);
    EXPECT_EQ(AiContextBudgetHelper::messageReserveTokens(200000), 18000);
    EXPECT_EQ(AiContextBudgetHelper::messageReserveTokens(0), 0);
    EXPECT_TRUE(AiContextBudgetHelper::baselineExceedsBudget(appContainer().read(localKeyValueStore), helper(), 100, {}, QString()));
    // A budget of 0 means no limit, so no baseline can exceed it.
    EXPECT_FALSE(AiContextBudgetHelper::baselineExceedsBudget(appContainer().read(localKeyValueStore), helper(), 0, {}, QString()));
}
