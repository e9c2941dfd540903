/*
 * Pins the model catalog as its callers see it: ids are migrated, looked up as rows, and then
 * turned into context budgets, tiers, labels and settings. Most lookups take the flags for
 * automatic choice or MAX mode beside the id, and these can override it. An id without a row falls
 * back to the default model for budgets and labels, but gives no capabilities. Capabilities come
 * from the agent model definitions, whose cache is shared state, so the fixture clears it before
 * its tests. Many expected values are literal catalog data and must change together with the
 * catalog.
 */
#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/models/ai_model_catalog.h"

#include <gtest/gtest.h>

namespace {
// Decoding as UTF-8 matters for labels with characters outside ASCII, such as the middle dot in
// "Opus 5 · MAX".
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList idsOf(const QList<AiModelOption>& list)
{
    QStringList ids;
    for (const AiModelOption& option : list)
        ids.append(option.id);
    return ids;
}

// Clearing before each test, not once for the suite, keeps the outcome independent of test order
// and of what an earlier test left in the cache.
class AiModelCatalogTest : public ::testing::Test {
protected:
    // The built-in agent model definitions answer, never a fetched list.
    void SetUp() override { CursorModelCatalogHelper::clearCache(); }
};
} // namespace

TEST_F(AiModelCatalogTest, MigratesEveryRetiredId)
{
    // Each entry pairs a current id with the retired ids that must lead to it. A current id may
    // itself have no catalog row, as with the image models, so migrating an id does not promise
    // that a lookup will find it.
    const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"grok-4.6",
         {"grok-4.3", "grok-4.5", "grok-4.20-reasoning", "grok-4.20-non-reasoning", "grok-4.1-fast-reasoning",
          "grok-4.1-fast-non-reasoning"}},
        {"composer-2.5",
         {"composer-2", "composer-2-fast", "gpt-5.6-luna", "gpt-5.6-terra", "gpt-5.6-sol", "gpt-oss-20b-maas",
          "gpt-oss-120b-maas", "llama-4-scout-maas", "llama-4-maverick-maas", "llama-3.3-70b-maas", "mistral-small-2503",
          "mistral-medium-3", "codestral-2", "glm-4.7-maas", "glm-5-maas", "kimi-k2-thinking-maas", "minimax-m2-maas",
          "gemini-live-2.5-flash-native-audio", "gemini-live-2.5-flash-preview-native-audio-09-2025"}},
        {"gemini-2.5-flash-lite", {"gemini-3.1-flash-lite", "gemini-2.5-flash"}},
        {"gemini-3.5-flash", {"gemini-3-flash-preview", "gemini-flash-latest"}},
        {"gemini-3.1-pro-preview", {"gemini-2.5-pro"}},
        {"claude-sonnet-5", {"claude-sonnet-4-5", "claude-sonnet-4-6"}},
        {"claude-opus-5", {"claude-opus-4-5", "claude-opus-4-6", "claude-opus-4-7", "claude-opus-4-8"}},
        {"deepseek-v3.2-maas", {"deepseek-r1-0528-maas", "deepseek-v3.1-maas"}},
        {"qwen3-coder-maas", {"qwen3-235b-maas", "qwen3-next-80b-maas", "qwen3-next-80b-thinking-maas"}},
        {"gemini-2.5-flash-image",
         {"gemini-3.1-flash-lite-image", "gemini-3.1-flash-image", "gemini-3.1-flash-image-preview", "gemini-3-pro-image",
          "gemini-3-pro-image-preview"}},
        {"imagen-4.0-generate-001",
         {"imagen-3.0-fast-generate-001", "imagen-3.0-generate-002", "imagen-3.0-capability-001",
          "imagen-4.0-fast-generate-001", "imagen-4.0-ultra-generate-001"}},
    };
    int count = 0;
    for (const auto& [current, retired] : table) {
        for (const char* old : retired) {
            EXPECT_EQ(AiModelCatalog::migrateModelId(s(old)), s(current)) << old;
            ++count;
        }
        // Current ids stay as they are: the map is one step, not a chain.
        EXPECT_EQ(AiModelCatalog::migrateModelId(s(current)), s(current));
    }
    // The count guards the table itself: a retired id dropped from it would otherwise go
    // unnoticed, since the loop checks only what is listed.
    EXPECT_EQ(count, 51);
    EXPECT_EQ(AiModelCatalog::migrateModelId(QString()), QString());
    // Unknown and empty ids pass through unchanged, so the caller still has to handle an id that
    // is not in the catalog.
    EXPECT_EQ(AiModelCatalog::migrateModelId(s("not-a-model")), s("not-a-model"));
    // Matching is exact.
    EXPECT_EQ(AiModelCatalog::migrateModelId(s("GROK-4.5")), s("GROK-4.5"));
}

TEST_F(AiModelCatalogTest, LookupsMigrateAndTakeTheFirstRow)
{
    EXPECT_EQ(AiModelCatalog::models().size(), 13);
    EXPECT_EQ(AiModelCatalog::chatModels().size(), 13);
    // The lookup migrates first, so a retired id saved earlier still finds its successor. An empty
    // id finds nothing and does not fall back to the default.
    EXPECT_EQ(AiModelCatalog::findById(s("claude-opus-4-7"))->id, s("claude-opus-5"));
    EXPECT_FALSE(AiModelCatalog::findById(QString()));
    EXPECT_FALSE(AiModelCatalog::findByFirebaseModelId(QString()));
    // Also an agent model id of a row, but the migration wins.
    EXPECT_EQ(AiModelCatalog::migrateModelId(s("gemini-2.5-flash")), s("gemini-2.5-flash-lite"));
    EXPECT_EQ(AiModelCatalog::findByFirebaseModelId(s("composer-2.5"))->id, s("composer-2.5"));
    // Several rows can list the same agent model id; the search for "kimi" further down returns
    // both DeepSeek and Qwen. The reverse lookup settles on the first row in catalog order, so
    // reordering rows can change this answer.
    EXPECT_EQ(AiModelCatalog::findByFirebaseModelId(s("kimi-k2.7-code"))->id, s("deepseek-v3.2-maas"));
    EXPECT_EQ(AiModelCatalog::normalizeSelectedModelId(s("claude-opus-4-7")), s("claude-opus-5"));
    EXPECT_EQ(AiModelCatalog::normalizeSelectedModelId(s("gemini-3-pro-image")), s("gemini-2.5-flash-image"));

    // A target that is no row falls back to the default model.
    EXPECT_EQ(AiModelCatalog::defaultModel().id, s("claude-sonnet-5"));
    // The image id migrates to gemini-2.5-flash-image, as the check above shows, and that target
    // has no row. Resolving therefore ends at the default model, while normalizing alone keeps the
    // image id.
    EXPECT_EQ(AiModelCatalog::resolveModel(false, s("gemini-3-pro-image")).id, s("claude-sonnet-5"));
    EXPECT_EQ(AiModelCatalog::displayLabel(false, false, false, s("gemini-3-pro-image")), s("Sonnet 5"));
    EXPECT_EQ(AiModelCatalog::resolveModel(true, s("grok-4.6")).id, s("claude-sonnet-5"));
    // The catalog id and the id sent to the agent differ for this row, so the two must not be used
    // in place of each other.
    EXPECT_EQ(AiModelCatalog::resolveFirebaseModelId(false, s("gemini-3.5-flash")), s("gemini-3-flash"));
    EXPECT_FALSE(AiModelCatalog::isChatCapableSelection(false, false, s("gemini-3-pro-image")));
    // Either flag alone makes the selection chat capable, because the stored id no longer decides;
    // it may even be an image model or empty.
    EXPECT_TRUE(AiModelCatalog::isChatCapableSelection(false, true, s("gemini-3-pro-image")));
    EXPECT_TRUE(AiModelCatalog::isChatCapableSelection(true, false, QString()));
}

TEST_F(AiModelCatalogTest, EffectiveContextBudget)
{
    struct Row {
        const char* id;
        bool autoModel;
        bool maxMode;
        int requested;
        int expected;
    };
    // A positive request snaps to the nearest preset: 150000 is 22000 away from 128000 but 50000
    // from 200000, so it becomes 128000. Zero or less means the model's own default, 32000 for
    // Sonnet and 200000 for Composer. MAX mode ignores the request and takes the largest preset,
    // which for a model with a single preset is that one. An unknown id is budgeted as the default
    // model.
    const Row rows[] = {
        {"claude-sonnet-5", false, false, 0, 32000},
        {"claude-sonnet-5", false, false, 150000, 128000},
        {"claude-sonnet-5", false, false, 80000, 32000}, // a tie: the smaller preset wins
        {"claude-sonnet-5", false, false, 999999, 200000},
        {"claude-sonnet-5", false, false, -5, 32000},
        {"claude-sonnet-5", false, true, 32000, 200000},
        {"composer-2.5", false, false, 0, 200000},
        {"nemotron-3-ultra-550b-a55b", false, false, 0, 200000},
        {"qwen3-coder-maas", false, false, 50000, 128000},
        {"deepseek-v3.2-maas", false, true, 0, 128000},
        {"qwen3-coder-maas", true, false, 0, 32000}, // auto runs the default model
        {"unknown", false, false, 130000, 128000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(AiModelCatalog::effectiveContextBudget(row.autoModel, row.maxMode, s(row.id), row.requested), row.expected)
            << row.id << " " << row.requested;
    }
}

TEST_F(AiModelCatalogTest, ReconcileBudgetOnModelChange)
{
    struct Row {
        const char* from;
        bool fromMax;
        const char* to;
        bool toMax;
        int budget;
        int expected;
    };
    // A budget that both models offer is kept, but leaving MAX mode resets to the new model's
    // default: 200000 becomes 32000 on Sonnet and stays 200000 on Composer. Otherwise the tier
    // carries over. In the row with 140000 the old effective budget is 128000, the medium tier, so
    // Opus gets its medium. In the last row a budget of 0 is effectively 32000 on Sonnet, the low
    // tier, so Composer gets 32000 and not its own default of 200000.
    const Row rows[] = {
        {"claude-sonnet-5", false, "claude-opus-5", false, 128000, 128000},
        // Not kept from a single-preset model: its tier (high) maps to High.
        {"qwen3-coder-maas", false, "claude-opus-5", false, 128000, 200000},
        {"claude-sonnet-5", false, "qwen3-coder-maas", false, 32000, 128000},
        {"claude-sonnet-5", false, "claude-opus-5", true, 32000, 200000},
        {"claude-opus-5", true, "claude-sonnet-5", false, 200000, 32000},
        {"claude-opus-5", true, "composer-2.5", false, 200000, 200000},
        {"claude-opus-5", true, "qwen3-coder-maas", true, 200000, 128000},
        // Not a preset: the tier of the previous effective budget carries over.
        {"claude-sonnet-5", false, "claude-opus-5", false, 140000, 128000},
        {"claude-sonnet-5", false, "composer-2.5", false, 0, 32000},
    };
    for (const Row& row : rows) {
        // The order of arguments is easy to mix up: the MAX flags go new model first, then old,
        // while the ids go old first, then new.
        EXPECT_EQ(AiModelCatalog::reconcileContextBudgetOnModelChange(false, row.toMax, false, row.fromMax, s(row.from),
                                                                      s(row.to), row.budget),
                  row.expected)
            << row.from << " -> " << row.to << " at " << row.budget;
    }
}

TEST_F(AiModelCatalogTest, BudgetTiersAndSizeLabels)
{
    const QList<AiContextBudgetTier> standard = {
        {s("low"), s("Low"), 32000, s("32K")},
        {s("medium"), s("Medium"), 128000, s("128K")},
        {s("high"), s("High"), 200000, s("200K")},
    };
    EXPECT_EQ(AiModelCatalog::contextBudgetTiersFor(false, s("claude-sonnet-5")), standard);
    // A lone preset is labelled high whatever its size, so 128000 is high here but medium in the
    // standard list. With one preset there is nothing to configure.
    const QList<AiContextBudgetTier> single = {{s("high"), s("High"), 128000, s("128K")}};
    EXPECT_EQ(AiModelCatalog::contextBudgetTiersFor(false, s("deepseek-v3.2-maas")), single);
    EXPECT_FALSE(AiModelCatalog::canConfigureContextBudget(false, s("deepseek-v3.2-maas")));
    EXPECT_TRUE(AiModelCatalog::canConfigureContextBudget(false, s("claude-sonnet-5")));

    // Tier ids are trimmed and compared without case, and "easy" and "max" are accepted as other
    // names for low and high.
    EXPECT_EQ(AiModelCatalog::contextBudgetForTierId(false, s("claude-opus-5"), s("  EASY ")), 32000);
    EXPECT_EQ(AiModelCatalog::contextBudgetForTierId(false, s("claude-opus-5"), s("max")), 200000);
    EXPECT_EQ(AiModelCatalog::contextBudgetForTierId(false, s("claude-opus-5"), s("Medium")), 128000);
    EXPECT_FALSE(AiModelCatalog::contextBudgetForTierId(false, s("claude-opus-5"), s("huge")));
    // A tier the model lacks gives no value; it is not replaced by the model's only preset.
    EXPECT_FALSE(AiModelCatalog::contextBudgetForTierId(false, s("qwen3-coder-maas"), s("low")));

    EXPECT_EQ(AiModelCatalog::contextBudgetTierIdFor(false, 128000, s("claude-opus-5")), s("medium"));
    // The tier follows the same nearest preset rule as the budget. 80000 is 48000 from both
    // neighbours and goes to the smaller; 170000 is 30000 from 200000 and 42000 from 128000, so it
    // is high.
    EXPECT_EQ(AiModelCatalog::contextBudgetTierIdFor(false, 80000, s("claude-opus-5")), s("low"));
    EXPECT_EQ(AiModelCatalog::contextBudgetTierIdFor(false, 170000, s("claude-opus-5")), s("high"));
    EXPECT_EQ(AiModelCatalog::contextBudgetTierIdFor(false, 1, s("qwen3-coder-maas")), s("high"));

    // Decimal and binary sizes are both recognised. 128000 is also exactly 125 times 1024, so the
    // decimal reading has to win for it to show as 128K, while 65536 is no multiple of 1000 and
    // shows as 64K. Exact multiples of 1048576 count as whole millions, hence 3M for 3145728.
    // Other values round: 1960000 gives 2M, 1500 gives 2K and 1499 gives 1K. Below 1000, and for
    // negative numbers, the plain number is shown.
    const std::pair<int, const char*> labels[] = {
        {1048576, "1M"}, {3145728, "3M"}, {1500000, "1.5M"}, {1020000, "1M"}, {1960000, "2M"},
        {128000, "128K"}, {65536, "64K"}, {1024, "1K"}, {999, "999"}, {0, "0"},
        {1500, "2K"}, {1499, "1K"}, {-1048576, "-1048576"},
    };
    for (const auto& [tokens, label] : labels)
        EXPECT_EQ(AiModelCatalog::contextSizeLabel(tokens), s(label)) << tokens;
}

TEST_F(AiModelCatalogTest, MemberTiers)
{
    struct Row {
        AiMemberModelTier tier;
        const char* modelId;
        const char* label;
        std::optional<QString> badge;
    };
    using T = AiMemberModelTier;
    // The rows are in display order, and the loop compares them with the tier list by index.
    // Adding or moving a tier means changing this table and the expected size below.
    const Row rows[] = {
        {T::composer, "composer-2.5", "composer", std::nullopt},
        {T::grok, "grok-4.6", "grok", s("Powerful")},
        {T::mini, "claude-haiku-4-5", "mini", std::nullopt},
        {T::pro, "claude-sonnet-5", "pro", s("Recommended")},
        {T::max, "claude-opus-5", "MAX", std::nullopt},
        {T::fable, "claude-fable-5", "fable", std::nullopt},
        {T::nemotron, "nemotron-3-ultra-550b-a55b", "nemotron", std::nullopt},
    };
    ASSERT_EQ(AiMemberModelTierCatalog::tiers().size(), 7);
    int index = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(AiMemberModelTierCatalog::tiers().at(index++), row.tier);
        EXPECT_EQ(AiMemberModelTierCatalog::modelIdFor(row.tier), s(row.modelId));
        EXPECT_EQ(AiMemberModelTierCatalog::labelFor(row.tier), s(row.label));
        EXPECT_EQ(AiMemberModelTierCatalog::badgeFor(row.tier), row.badge);
        EXPECT_EQ(AiMemberModelTierCatalog::modelFor(row.tier).id, s(row.modelId));
        // The way back from model id to tier must agree with the way there, so no two tiers may
        // share a model id.
        EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(s(row.modelId)), row.tier);
    }
    // Retired ids are migrated before the tier is chosen: gpt-5.6-sol becomes composer-2.5 and so
    // lands in the composer tier. An id that matches no tier, or an empty one, goes to pro.
    EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(s("gpt-5.6-sol")), T::composer);
    EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(s("grok-4.5")), T::grok);
    EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(s("claude-opus-4-7")), T::max);
    EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(s("gemini-3.5-flash")), T::pro);
    EXPECT_EQ(AiMemberModelTierCatalog::tierForModelId(QString()), T::pro);
    EXPECT_EQ(AiMemberModelTierCatalog::normalizeModelId(s("gemini-3.5-flash")), s("claude-sonnet-5"));
    // Qwen is a valid catalog row but belongs to no member tier, so normalizing for members
    // replaces it with the pro model.
    EXPECT_EQ(AiMemberModelTierCatalog::normalizeModelId(s("qwen3-coder-maas")), s("claude-sonnet-5"));

    // The third flag switches to the member tier label, which stands alone: no MAX suffix is
    // added, and in the last check it even wins over Auto.
    EXPECT_EQ(AiModelCatalog::displayLabel(true, true, false, s("claude-opus-5")), s("Auto · MAX"));
    EXPECT_EQ(AiModelCatalog::displayLabel(false, true, false, s("claude-opus-5")), s("Opus 5 · MAX"));
    EXPECT_EQ(AiModelCatalog::displayLabel(false, true, true, s("claude-opus-5")), s("MAX"));
    EXPECT_EQ(AiModelCatalog::displayLabel(true, false, true, s("grok-4.6")), s("grok"));
}

TEST_F(AiModelCatalogTest, PickerOrderAndSearch)
{
    // The picker does not follow catalog order. The price table in the pricing test lists the
    // catalog with Gemini 3.5 Flash before 3.6 and Nemotron before Grok, and both pairs are
    // swapped here.
    EXPECT_EQ(idsOf(AiModelCatalog::pickerSeeMoreModels()),
              QStringList({s("composer-2.5"), s("gemini-2.5-flash-lite"), s("gemini-3.6-flash"), s("gemini-3.5-flash"),
                           s("gemini-3.1-pro-preview"), s("claude-haiku-4-5"), s("claude-sonnet-5"), s("claude-opus-5"),
                           s("claude-fable-5"), s("deepseek-v3.2-maas"), s("qwen3-coder-maas"), s("grok-4.6"),
                           s("nemotron-3-ultra-550b-a55b")}));
    EXPECT_EQ(idsOf(AiModelCatalog::search(s("deep"))), QStringList({s("deepseek-v3.2-maas")}));
    // The query is trimmed and matched without case, and the hits come back in catalog order. One
    // word may match several rows, even rows whose own name does not contain it.
    EXPECT_EQ(idsOf(AiModelCatalog::search(s(" KIMI "))), QStringList({s("deepseek-v3.2-maas"), s("qwen3-coder-maas")}));
    EXPECT_EQ(idsOf(AiModelCatalog::search(s("composer-2.5"))),
              QStringList({s("composer-2.5"), s("nemotron-3-ultra-550b-a55b")}));
    EXPECT_EQ(idsOf(AiModelCatalog::search(s("orvane"))), QStringList({s("composer-2.5")}));
    // The catalog id is not searched.
    EXPECT_TRUE(AiModelCatalog::search(s("maas")).isEmpty());
    // A blank query means no filter and returns the whole catalog in its own order.
    EXPECT_EQ(AiModelCatalog::search(s("   ")), AiModelCatalog::models());

    using F = AiModelFamily;
    // Families come in a fixed order and not by first appearance: Grok is the last catalog row,
    // yet its family stands before the open models.
    EXPECT_EQ(AiModelCatalog::familiesIn(AiModelCatalog::models()),
              QList<F>({F::cursor, F::geminiText, F::claude, F::deepSeek, F::qwen, F::grok, F::otherOpen}));
    EXPECT_EQ(aiModelFamilyLabel(F::otherOpen), s("Open Models"));
}

TEST_F(AiModelCatalogTest, CapabilitiesFromTheAgentModelDefinitions)
{
    for (const AiModelOption& option : AiModelCatalog::models()) {
        // The comparison uses the agent model id and not the catalog id, so every row that runs on
        // composer-2.5 must offer the fast switch, and no other row may.
        const bool composer = option.firebaseModelId == s("composer-2.5");
        EXPECT_EQ(AiModelCatalog::supportsFastFor(false, option.id), composer) << option.id.toStdString();
        EXPECT_FALSE(AiModelCatalog::supportsFastFor(true, option.id));
        EXPECT_EQ(AiModelCatalog::settingsCapabilitiesFor(true, option.id), AiModelSettingsCapabilities());
    }
    EXPECT_TRUE(AiModelCatalog::supportsFastFor(false, s("composer-2")));
    EXPECT_FALSE(AiModelCatalog::modelSupportsCursorFast(std::nullopt));

    // One context tier is present but there is nothing to choose, so it does not count as a
    // setting and the whole set reports none.
    const AiModelSettingsCapabilities deepSeek = AiModelCatalog::settingsCapabilitiesFor(false, s("deepseek-v3.2-maas"));
    EXPECT_EQ(deepSeek.contextTiers, QList<AiContextBudgetTier>({{s("high"), s("High"), 128000, s("128K")}}));
    EXPECT_FALSE(deepSeek.supportsFast);
    EXPECT_FALSE(deepSeek.supportsThinkingToggle);
    EXPECT_TRUE(deepSeek.effortLevels.isEmpty());
    EXPECT_FALSE(deepSeek.hasAny());

    // "false", "low", "medium", "high": a switch and three levels.
    const AiModelSettingsCapabilities sonnet = AiModelCatalog::settingsCapabilitiesFor(false, s("claude-sonnet-4-6"));
    EXPECT_TRUE(sonnet.supportsThinkingToggle);
    EXPECT_FALSE(sonnet.thinkingAlwaysOn);
    EXPECT_EQ(sonnet.effortLevels, QList<AiModelEffort>({AiModelEffort::low, AiModelEffort::medium, AiModelEffort::high}));
    EXPECT_TRUE(sonnet.showContext());
    EXPECT_TRUE(sonnet.showEffort());
    EXPECT_TRUE(AiModelCatalog::supportsThinkingToggleFor(false, s("claude-sonnet-5")));
    EXPECT_FALSE(AiModelCatalog::supportsThinkingToggleFor(true, s("claude-sonnet-5")));
    // An unknown id has no capabilities of its own and does not borrow those of the default model,
    // although budgets do fall back to it.
    EXPECT_FALSE(AiModelCatalog::supportsThinkingToggleFor(false, s("unknown")));

    // Always thinking, effort only.
    const AiModelSettingsCapabilities opus = AiModelCatalog::settingsCapabilitiesFor(false, s("claude-opus-5"));
    // A model that always thinks offers no switch, since there is no off state; this is reported
    // apart from a model that cannot think.
    EXPECT_FALSE(opus.supportsThinkingToggle);
    EXPECT_TRUE(opus.thinkingAlwaysOn);
    EXPECT_TRUE(AiModelCatalog::supportsEffortFor(false, s("claude-opus-5")));
    EXPECT_FALSE(AiModelCatalog::supportsEffortFor(true, s("claude-opus-5")));
    EXPECT_FALSE(AiModelCatalog::supportsEffortFor(false, s("composer-2.5")));

    // Composer: only the fast switch, with the context tiers.
    const AiModelSettingsCapabilities composer = AiModelCatalog::settingsCapabilitiesFor(false, s("composer-2.5"));
    EXPECT_TRUE(composer.supportsFast);
    EXPECT_FALSE(composer.supportsThinkingToggle);
    EXPECT_TRUE(composer.hasAny());
    EXPECT_EQ(AiModelCatalog::settingsCapabilitiesFor(false, s("nothing")), AiModelSettingsCapabilities());
}

TEST(AiModelEffort, FromIdIsExact)
{
    using E = AiModelEffort;
    // Ids are neither trimmed nor lowercased here, unlike the context tier ids, so "HIGH" and "
    // low" both end at medium, as does a missing id. Only "xhigh" is accepted as a second
    // spelling.
    const std::pair<std::optional<QString>, E> rows[] = {
        {s("low"), E::low},       {s("medium"), E::medium},   {s("high"), E::high},  {s("extraHigh"), E::extraHigh},
        {s("xhigh"), E::extraHigh}, {s("max"), E::max},       {s("HIGH"), E::medium}, {s(" low"), E::medium},
        {s("other"), E::medium},  {std::nullopt, E::medium},
    };
    for (const auto& [id, effort] : rows)
        EXPECT_EQ(AiModelEffortX::fromId(id), effort) << id.value_or(s("<none>")).toStdString();
    // Whatever id is written for a level must read back as the same level, or a stored choice
    // would silently turn into medium.
    for (E effort : {E::low, E::medium, E::high, E::extraHigh, E::max})
        EXPECT_EQ(AiModelEffortX::fromId(AiModelEffortX::id(effort)), effort);
}
