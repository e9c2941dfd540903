/*
 * Checks how usage of an agent run is merged and billed without double counting, and how token
 * counts become a billable amount. Runs with an id are remembered in two sets; runs without one
 * fall back on two flags of the current leg, handed over as getter and setter callbacks. The first
 * test is one long sequence over that shared state, so its calls can't be reordered.
 */
#include "services/ai/billing/ai_cursor_usage_billing_helper.h"

#include <gtest/gtest.h>

namespace Billing = AiCursorUsageBillingHelper;

TEST(UsageBillingHelper, MergesAndBillsOncePerRunOrLeg)
{
    QSet<QString> merged, billed;
    bool legMerged = false, legBilled = false;
    const auto getMerged = [&] { return legMerged; };
    const auto setMerged = [&](bool value) { legMerged = value; };
    const auto getBilled = [&] { return legBilled; };
    const auto setBilled = [&](bool value) { legBilled = value; };

    // The same run id twice: merged and billed once.
    EXPECT_TRUE(Billing::shouldMergeRunUsage(getMerged, QString(" r1 "), merged, setMerged));
    EXPECT_FALSE(Billing::shouldMergeRunUsage(getMerged, QString("r1"), merged, setMerged));
    EXPECT_TRUE(Billing::shouldBillRunUsage(billed, getBilled, QString("r1")));
    // Billing takes two calls, the question and then this mark, whereas the merge question records
    // its own answer.
    Billing::markRunUsageBilled(billed, QString("r1"), setBilled);
    EXPECT_FALSE(Billing::shouldBillRunUsage(billed, getBilled, QString(" r1")));
    EXPECT_FALSE(legMerged) << "run ids never touch the leg flags";

    // Without a run id: once per leg, and again after resetLeg.
    EXPECT_TRUE(Billing::shouldMergeRunUsage(getMerged, std::nullopt, merged, setMerged));
    // An id of blanks counts as no id, so this call meets the leg flag that the call before it has
    // set.
    EXPECT_FALSE(Billing::shouldMergeRunUsage(getMerged, QString("  "), merged, setMerged));
    Billing::markRunUsageBilled(billed, std::nullopt, setBilled);
    EXPECT_FALSE(Billing::shouldBillRunUsage(billed, getBilled, std::nullopt));
    Billing::resetLeg(setBilled, setMerged);
    EXPECT_TRUE(Billing::shouldMergeRunUsage(getMerged, std::nullopt, merged, setMerged));
    EXPECT_TRUE(Billing::shouldBillRunUsage(billed, getBilled, std::nullopt));
    EXPECT_FALSE(Billing::shouldBillRunUsage(billed, getBilled, QString("r1"))) << "a leg reset keeps the run ids";

    Billing::resetTurn(merged, billed, setBilled, setMerged);
    EXPECT_TRUE(merged.isEmpty());
    EXPECT_TRUE(billed.isEmpty());
    EXPECT_FALSE(legMerged || legBilled);
}

TEST(UsageBillingHelper, BillableTokensRoundEachPartUp)
{
    struct Row {
        AiVertexUsage usage;
        qint64 cacheRate, inputRate, outputRate, expected;
    };
    // Rates are per 100 tokens: 1000 input at 30 give 300 and 200 output at 150 give 300. In the
    // second row 0.1 rounds up to 1 three times; rounding the sum would give 1.
    const Row rows[] = {
        {{1000, 200, 500}, 0, 30, 150, 600}, // 300 + 300, cache reads at rate 0 are free
        {{1, 1, 1}, 10, 10, 10, 3},          // each part rounds up on its own
        {{0, 0, 0}, 100, 100, 100, 0},
        {{100, 0, 100}, 50, 0, 0, 50},       // a zero rate bills nothing for its tokens
    };
    for (const Row& row : rows)
        EXPECT_EQ(Billing::billableTokensForUsage(row.cacheRate, row.inputRate, row.outputRate, row.usage), row.expected)
            << row.usage.inputTokens << "/" << row.usage.outputTokens << "/" << row.usage.cacheReadTokens;
}
