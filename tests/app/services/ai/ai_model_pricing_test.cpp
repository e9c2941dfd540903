/*
 * Pins how Vertex prices turn into billing rates, cost badges and usage totals. The billing
 * settings combine an output ratio, a margin and a security addend into a base rate; the catalog
 * then scales that base for the blended rate of a model and derives separate input, output and
 * cache rates from the model's prices. The expected numbers depend on the catalog prices and on
 * the default remote configuration, so a change to either moves the whole table. Usage counts are
 * checked on their own at the end.
 */
#include "model/config/remote_config_model.h"
#include "services/ai/models/ai_model_catalog.h"
#include "services/ai/models/ai_model_pricing.h"
#include "model/ai/ai_vertex_usage.h"

#include <gtest/gtest.h>

#include <limits>

namespace {
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Only the two prices are set, so the edge cases below do not depend on a catalog row.
AiModelOption priced(double input, double output)
{
    AiModelOption option;
    option.inputUsdPerMillion = input;
    option.outputUsdPerMillion = output;
    return option;
}
} // namespace

TEST(AiModelPricing, WorkedTableAtTheDefaults)
{
    struct Row {
        const char* label;
        const char* badge;
        int blended;
        int input;
        int output;
        int cacheRead;
    };
    // Rows match the catalog by position, so they must keep its order. The blended column is the
    // base rate of 87 times the unrounded multiplier, rounded up: Sonnet 5 at about 1.714 gives
    // 149.1 and so 150.
    const Row rows[] = {
        {"Composer 2.5", "x0.29", 25, 14, 45, 10},
        {"Gemini 2.5 Flash-Lite", "x0.27", 24, 11, 45, 11},
        {"Gemini 3.5 Flash", "x1", 87, 30, 145, 30},
        {"Gemini 3.6 Flash", "x0.86", 75, 30, 122, 30},
        {"Gemini 3.1 Pro Preview", "x1.33", 116, 37, 191, 37},
        {"Haiku 4.5", "x0.57", 50, 22, 83, 22},
        {"Sonnet 5", "x1.71", 150, 53, 237, 53},
        {"Opus 5", "x2.86", 249, 83, 391, 83},
        {"Fable 5", "x5.71", 498, 160, 776, 160},
        {"DeepSeek V3.2", "x0.47", 42, 21, 68, 21},
        {"Qwen3 Coder 480B", "x0.47", 42, 21, 68, 21},
        {"Nemotron 3 Ultra", "x0.29", 25, 14, 45, 14},
        {"Grok 4.6", "x0.76", 67, 37, 99, 14},
    };
    const AiBillingSettings settings = AiBillingSettings::fromRemoteConfig(RemoteConfigModel());
    EXPECT_EQ(settings, AiBillingSettings(100, 35, 6));
    EXPECT_EQ(settings.baseTokenPerCent, 87);
    // The derived rate leaves out the security addend: 81 plus 6 makes the 87 kept in the
    // settings.
    EXPECT_EQ(AiModelPricing::deriveBaseTokenPerCent(100, 35), 81);

    const QList<AiModelOption>& models = AiModelCatalog::models();
    ASSERT_EQ(models.size(), int(std::size(rows)));
    for (int i = 0; i < models.size(); ++i) {
        const AiModelOption& model = models.at(i);
        const Row& row = rows[i];
        SCOPED_TRACE(row.label);
        EXPECT_EQ(model.label, utf8(row.label));
        EXPECT_EQ(AiModelCatalog::formatCostBadgeForModel(settings, model), utf8(row.badge));
        EXPECT_EQ(AiModelCatalog::effectiveTokenPerCentForModel(settings, model), row.blended);
        EXPECT_EQ(AiModelCatalog::effectiveInputTokenPerCentForModel(settings, model), row.input);
        EXPECT_EQ(AiModelCatalog::effectiveOutputTokenPerCentForModel(settings, model), row.output);
        EXPECT_EQ(AiModelCatalog::effectiveCacheReadTokenPerCentForModel(settings, model), row.cacheRead);
    }
    // The ends of the range are the cheapest and dearest badges of the table above, Flash-Lite and
    // Fable 5.
    EXPECT_EQ(AiModelCatalog::formatCostMultiplierRange(100), utf8("x0.27 → x5.71"));
}

TEST(AiModelPricing, MarginAndRatioEdges)
{
    // Outside 0..99 every derived rate is 0.
    for (int margin : {-1, 100, 150}) {
        // A margin of 100 would leave no share of the price to divide by, so the result is 0 and
        // not a huge rate. Even the addend of 6 is dropped.
        SCOPED_TRACE(margin);
        EXPECT_EQ(AiModelPricing::deriveBaseTokenPerCent(100, margin), 0);
        EXPECT_EQ(AiModelPricing::resolveBaseTokenPerCent(100, margin, 6), 0);
        EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(margin, 6, 3.0), 0);
        const AiBillingSettings settings(100, margin, 6);
        EXPECT_EQ(AiModelCatalog::effectiveTokenPerCentForModel(settings, AiModelCatalog::defaultModel()), 0);
    }
    // Rates are capped at 1000. A margin of 99 multiplies the cost by a hundred, and the addend
    // cannot lift the result above the cap.
    EXPECT_EQ(AiModelPricing::resolveBaseTokenPerCent(100, 99, 6), 1000);
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(99, 6, 50.0), 1000);
    // A lower ratio gives the cheaper input price more weight, so the base falls from 87 to 68 at
    // the same margin.
    EXPECT_EQ(AiModelPricing::resolveBaseTokenPerCent(50, 35, 6), 68);
    EXPECT_EQ(AiModelPricing::resolveBaseTokenPerCent(50, 0, 6), 46);
    EXPECT_EQ(AiModelPricing::resolveBaseTokenPerCent(100, 0, 6), 59);
    // A ratio of -100 leaves no blend to divide by.
    EXPECT_EQ(AiModelPricing::deriveBaseTokenPerCent(-100, 35), 0);

    // A free price is no rate at all, not the minimum of 1.
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(35, 6, 0.0), 0);
    // A negative, undefined or infinite price is treated like a free one, so it never reaches the
    // rounding.
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(35, 6, -1.0), 0);
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(35, 6, std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(35, 6, std::numeric_limits<double>::infinity()), 0);
    // A negative security addend still leaves at least 1.
    EXPECT_EQ(AiModelPricing::deriveTokenPerCentForVertexRate(35, -500, 1.0), 1);
    EXPECT_EQ(AiModelPricing::inputTokenPerCentForModel(35, priced(0.0, 1.0), 6), 0);
    // The output rate is derived from its own price, even when input is free: 10 / 0.65 is 15.4,
    // rounded up to 16, plus the addend of 6 makes 22.
    EXPECT_EQ(AiModelPricing::outputTokenPerCentForModel(35, priced(0.0, 1.0), 6), 22);

    // The settings keep the ratio for the multiplier.
    EXPECT_DOUBLE_EQ(AiModelPricing::relativeCostMultiplier(0, 3.0, 15.0), 2.0);
    // At -100 the blend has no weight left, and at -50 it turns negative, since 3.0 minus half of
    // 15.0 is below zero. Both cases return the neutral multiplier 1.
    EXPECT_DOUBLE_EQ(AiModelPricing::relativeCostMultiplier(-100, 3.0, 15.0), 1.0);
    EXPECT_DOUBLE_EQ(AiModelPricing::relativeCostMultiplier(-50, 3.0, 15.0), 1.0);
    EXPECT_EQ(AiModelCatalog::effectiveTokenPerCentForModel(AiBillingSettings(100, 35, 6), priced(0, 0)), 0);
}

TEST(AiModelPricing, BadgesAndSelections)
{
    // Values are rounded to two decimals, and the decimals are dropped when the rounded value is
    // whole: 0.999 shows as x1 while 1.5 keeps both digits. Negative values show as x0.
    const std::pair<double, const char*> formats[] = {
        {2.0, "x2"}, {1.5, "x1.50"}, {0.004, "x0"}, {-1.0, "x0"}, {0.0, "x0"}, {0.999, "x1"}, {1.005, "x1"}, {1.234, "x1.23"},
    };
    for (const auto& [value, text] : formats)
        EXPECT_EQ(AiModelCatalog::formatCostMultiplier(value), utf8(text)) << value;

    const AiBillingSettings settings(100, 35, 6);
    EXPECT_EQ(AiModelCatalog::formatCostBadgeForSelection(false, settings, false, utf8("claude-opus-5")), utf8("x2.86"));
    // Auto and MAX show the multiplier of the model they resolve to.
    EXPECT_EQ(AiModelCatalog::formatCostBadgeForSelection(true, settings, false, utf8("claude-opus-5")), utf8("x1.71"));
    EXPECT_EQ(AiModelCatalog::formatCostBadgeForSelection(false, settings, true, utf8("claude-opus-5")), utf8("x2.86"));
    // An id that no longer exists is priced as the default model, Sonnet 5, so the badge matches
    // what would actually run.
    EXPECT_EQ(AiModelCatalog::formatCostBadgeForSelection(false, settings, false, utf8("gone")), utf8("x1.71"));
    EXPECT_EQ(AiModelCatalog::memberTierCostBadge(settings, AiMemberModelTier::fable), utf8("x5.71"));
    EXPECT_EQ(AiModelCatalog::memberTierCostBadge(settings, AiMemberModelTier::grok), utf8("x0.76"));
    // At a ratio of 0 only the input price counts.
    EXPECT_EQ(AiModelCatalog::formatCostMultiplierRange(0), utf8("x0.20 → x6.67"));
}

TEST(AiVertexUsage, MergeEmptyAndJson)
{
    // Merging adds field by field, in the order input, output, cache read.
    const AiVertexUsage merged = AiVertexUsage{100, 20, 0}.merge({5, 0, 300});
    EXPECT_EQ(merged, (AiVertexUsage{105, 20, 300}));
    EXPECT_TRUE(AiVertexUsage().isEmpty());
    // A negative count is treated as nothing used, while a cache read alone is enough to make the
    // usage count.
    EXPECT_TRUE((AiVertexUsage{-3, 0, 0}).isEmpty());
    EXPECT_FALSE((AiVertexUsage{0, 0, 1}).isEmpty());
    const QVariantMap json = merged.toJson();
    EXPECT_EQ(json.size(), 3);
    EXPECT_EQ(json.value(utf8("inputTokens")).toLongLong(), 105);
    EXPECT_EQ(json.value(utf8("outputTokens")).toLongLong(), 20);
    EXPECT_EQ(json.value(utf8("cacheReadTokens")).toLongLong(), 300);
}
