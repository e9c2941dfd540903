/*
 * Answers questions about a model selection from a fixed table: which row it means, how much
 * context it may use, which settings it offers and what it costs. An id is mapped from retired to
 * current, then looked up; where a row is required, an id without a match falls back to the
 * default model. Budget code turns that row into presets and then into low, medium and high tiers,
 * while cost code hands its prices to AiModelPricing. Member tiers are a smaller set of names over
 * the same ids. The row and migration tables are built on first use and stay constant.
 */
#include "services/ai/models/ai_model_catalog.h"

#include "services/ai/models/cursor_model_catalog_helper.h"
#include "services/ai/models/cursor_model_thinking_helper.h"
#include "services/ai/models/ai_model_pricing.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace {
// Must stay ascending: tiersOf takes the first entry as low and the last as high, and
// defaultContextBudgetFor picks an end of the list.
const QList<int> standardPresets = {32000, 128000, 200000};
// A fixed ratio keeps the picker order the same whatever assumedOutputRatioPercent the billing
// settings hold.
constexpr int pickerOutputRatioPercent = 100;

// The three prices are neighbouring numbers in the order input, output, cache read, so a swap
// still compiles. Passing {} for cacheRead leaves it unset, and the cache rate then falls back to
// the input price.
AiModelOption row(const char* id, const char* label, const char* agentModelId, AiModelFamily family, double input,
                  double output, std::optional<double> cacheRead, int context, bool presets)
{
    AiModelOption option;
    option.id = QLatin1String(id);
    option.label = QString::fromUtf8(label);
    option.firebaseModelId = QLatin1String(agentModelId);
    option.family = family;
    option.inputUsdPerMillion = input;
    option.outputUsdPerMillion = output;
    option.cacheReadUsdPerMillion = cacheRead;
    option.maxContextTokens = context;
    // Without presets the field stays unset, and contextBudgetPresetsFor offers the row's maximum
    // as its single choice.
    if (presets)
        option.contextBudgetPresets = standardPresets;
    return option;
}

// Maps each retired id to its current one. Lookups take a single step, so a group's current id
// must not itself be listed as retired in another group.
const QHash<QString, QString>& migrations()
{
    static const QHash<QString, QString> map = [] {
        const QList<std::pair<const char*, QStringList>> groups = {
            {"grok-4.6",
             {"grok-4.3", "grok-4.5", "grok-4.20-reasoning", "grok-4.20-non-reasoning", "grok-4.1-fast-reasoning",
              "grok-4.1-fast-non-reasoning"}},
            {"composer-2.5",
             {"composer-2", "composer-2-fast", "gpt-5.6-luna", "gpt-5.6-terra", "gpt-5.6-sol", "gpt-oss-20b-maas",
              "gpt-oss-120b-maas", "llama-4-scout-maas", "llama-4-maverick-maas", "llama-3.3-70b-maas",
              "mistral-small-2503", "mistral-medium-3", "codestral-2", "glm-4.7-maas", "glm-5-maas",
              "kimi-k2-thinking-maas", "minimax-m2-maas", "gemini-live-2.5-flash-native-audio",
              "gemini-live-2.5-flash-preview-native-audio-09-2025"}},
            {"gemini-2.5-flash-lite", {"gemini-3.1-flash-lite", "gemini-2.5-flash"}},
            {"gemini-3.5-flash", {"gemini-3-flash-preview", "gemini-flash-latest"}},
            {"gemini-3.1-pro-preview", {"gemini-2.5-pro"}},
            {"claude-sonnet-5", {"claude-sonnet-4-5", "claude-sonnet-4-6"}},
            {"claude-opus-5", {"claude-opus-4-5", "claude-opus-4-6", "claude-opus-4-7", "claude-opus-4-8"}},
            {"deepseek-v3.2-maas", {"deepseek-r1-0528-maas", "deepseek-v3.1-maas"}},
            {"qwen3-coder-maas", {"qwen3-235b-maas", "qwen3-next-80b-maas", "qwen3-next-80b-thinking-maas"}},
            {"gemini-2.5-flash-image",
             {"gemini-3.1-flash-lite-image", "gemini-3.1-flash-image", "gemini-3.1-flash-image-preview",
              "gemini-3-pro-image", "gemini-3-pro-image-preview"}},
            {"imagen-4.0-generate-001",
             {"imagen-3.0-fast-generate-001", "imagen-3.0-generate-002", "imagen-3.0-capability-001",
              "imagen-4.0-fast-generate-001", "imagen-4.0-ultra-generate-001"}},
        };
        // The groups are written current to retired for easy editing and inverted here for lookup
        // by old id. An old id listed in two groups would keep the later one.
        QHash<QString, QString> result;
        for (const auto& [current, retired] : groups) {
            for (const QString& old : retired)
                result.insert(old, QLatin1String(current));
        }
        return result;
    }();
    return map;
}

// The rank is the enumerator's value, so reordering AiModelFamily also reorders the families in
// the picker and in search results.
int familyRank(AiModelFamily family)
{
    return int(family);
}

// Orders by family, then by cost, then by label. Equal costs must fall through to the label, which
// is why they are tested for inequality first.
bool comparePickerModels(const AiModelOption& a, const AiModelOption& b)
{
    if (familyRank(a.family) != familyRank(b.family))
        return familyRank(a.family) < familyRank(b.family);
    const double ca = AiModelPricing::costMultiplierFor(a, pickerOutputRatioPercent);
    const double cb = AiModelPricing::costMultiplierFor(b, pickerOutputRatioPercent);
    if (ca != cb)
        return ca < cb;
    return a.label < b.label;
}

// The earlier entry wins a tie.
int nearestIndex(const QList<int>& values, int target)
{
    int best = 0;
    for (int i = 1; i < values.size(); ++i) {
        // The subtraction is done in 64 bits so that distant values can't overflow an int. The
        // strict comparison keeps the earlier entry: for 164000, both 128000 and 200000 are 36000
        // away, and 128000 wins.
        if (std::llabs(qint64(values.at(i)) - target) < std::llabs(qint64(values.at(best)) - target))
            best = i;
    }
    return best;
}

AiContextBudgetTier tier(const char* id, const char* label, int tokens)
{
    return {QLatin1String(id), QLatin1String(label), tokens, AiModelCatalog::contextSizeLabel(tokens)};
}

// Names the presets by position, not by size, so a lone preset is "high" and two presets have no
// "medium". With three, index 3 / 2 = 1 gives the middle one; longer lists show just their first,
// middle and last entries.
QList<AiContextBudgetTier> tiersOf(const QList<int>& presets)
{
    if (presets.isEmpty())
        return {};
    if (presets.size() == 1)
        return {tier("high", "High", presets.first())};
    if (presets.size() == 2)
        return {tier("low", "Low", presets.at(0)), tier("high", "High", presets.at(1))};
    return {tier("low", "Low", presets.first()), tier("medium", "Medium", presets.at(presets.size() / 2)),
            tier("high", "High", presets.last())};
}

// An exact match returns at once; otherwise the nearest tier is taken, so any budget gets a tier
// as long as there are tiers. With the standard presets, 100000 is 28000 from 128000 and 68000
// from 32000, hence "medium".
std::optional<QString> tierIdOf(const QList<AiContextBudgetTier>& tiers, int budget)
{
    if (tiers.isEmpty())
        return std::nullopt;
    QList<int> tokens;
    for (const AiContextBudgetTier& each : tiers) {
        if (each.tokens == budget)
            return each.id;
        tokens.append(each.tokens);
    }
    return tiers.at(nearestIndex(tokens, budget)).id;
}

QString formatOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}
} // namespace

// These texts are also searched by AiModelCatalog::search, so changing one changes which queries
// find the family.
QString aiModelFamilyLabel(AiModelFamily family)
{
    switch (family) {
    case AiModelFamily::cursor:
        return QStringLiteral("Orvane");
    case AiModelFamily::geminiText:
        return QStringLiteral("Gemini Text");
    case AiModelFamily::claude:
        return QStringLiteral("Claude");
    case AiModelFamily::deepSeek:
        return QStringLiteral("DeepSeek");
    case AiModelFamily::qwen:
        return QStringLiteral("Qwen");
    case AiModelFamily::gptOss:
        return QStringLiteral("GPT-OSS");
    case AiModelFamily::gpt:
        return QStringLiteral("GPT");
    case AiModelFamily::grok:
        return QStringLiteral("Grok");
    case AiModelFamily::otherOpen:
        return QStringLiteral("Open Models");
    }
    // Reached just for a value outside the listed enumerators; a new family needs its own case to
    // get a label.
    return QString();
}

// The empty result makes settingsCapabilitiesFor use the levels from CursorModelThinkingHelper.
QList<AiModelEffort> AiModelOption::resolvedEffortLevels() const
{
    // Every row reaches its model through the agent sidecar, whose model
    // definition decides the effort levels instead.
    return {};
}

namespace AiModelCatalog {
// Built once on the first call, so the returned reference stays valid for callers that iterate
// over it.
const QList<AiModelOption>& models()
{
    using F = AiModelFamily;
    // Row order matters: several rows share an agent model id, and findByFirebaseModelId returns
    // the first of them. It is also the order shown for an empty search.
    static const QList<AiModelOption> rows = {
        row("composer-2.5", "Composer 2.5", "composer-2.5", F::cursor, 0.5, 2.5, 0.2, 200000, true),
        row("gemini-2.5-flash-lite", "Gemini 2.5 Flash-Lite", "gemini-2.5-flash", F::geminiText, 0.3, 2.5, {}, 200000, true),
        row("gemini-3.5-flash", "Gemini 3.5 Flash", "gemini-3-flash", F::geminiText, 1.5, 9.0, {}, 200000, true),
        row("gemini-3.6-flash", "Gemini 3.6 Flash", "gemini-3.6-flash", F::geminiText, 1.5, 7.5, {}, 200000, true),
        row("gemini-3.1-pro-preview", "Gemini 3.1 Pro Preview", "gemini-3.1-pro", F::geminiText, 2.0, 12.0, {}, 200000, true),
        row("claude-haiku-4-5", "Haiku 4.5", "claude-haiku-4-5", F::claude, 1.0, 5.0, {}, 200000, true),
        row("claude-sonnet-5", "Sonnet 5", "claude-sonnet-5", F::claude, 3.0, 15.0, {}, 200000, true),
        row("claude-opus-5", "Opus 5", "claude-opus-5", F::claude, 5.0, 25.0, {}, 200000, true),
        row("claude-fable-5", "Fable 5", "claude-fable-5", F::claude, 10.0, 50.0, {}, 200000, true),
        row("deepseek-v3.2-maas", "DeepSeek V3.2", "kimi-k2.7-code", F::deepSeek, 0.95, 4.0, {}, 128000, false),
        row("qwen3-coder-maas", "Qwen3 Coder 480B", "kimi-k2.7-code", F::qwen, 0.95, 4.0, {}, 128000, false),
        row("nemotron-3-ultra-550b-a55b", "Nemotron 3 Ultra", "composer-2.5", F::otherOpen, 0.5, 2.5, {}, 200000, true),
        row("grok-4.6", "Grok 4.6", "grok-4.6", F::grok, 2.0, 6.0, 0.5, 200000, true),
    };
    return rows;
}

// An id that isn't retired comes back unchanged, including an unknown or empty one. The match is
// case-sensitive.
QString migrateModelId(const QString& id)
{
    return migrations().value(id, id);
}

// Accepts retired ids as well: "claude-opus-4-6" finds the claude-opus-5 row. The result is a
// copy, so changing it leaves the table alone.
std::optional<AiModelOption> findById(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QString wanted = migrateModelId(id);
    for (const AiModelOption& option : models()) {
        if (option.id == wanted)
            return option;
    }
    return std::nullopt;
}

// Here the agent model id is compared, which is not unique: "kimi-k2.7-code" belongs to two rows
// and yields the DeepSeek one, listed first.
std::optional<AiModelOption> findByFirebaseModelId(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    const QString wanted = migrateModelId(id);
    for (const AiModelOption& option : models()) {
        if (option.firebaseModelId == wanted)
            return option;
    }
    return std::nullopt;
}

// An id without a row is still returned in its migrated form, so the result is no proof that the
// model exists: "gemini-3-pro-image" becomes "gemini-2.5-flash-image", for which findById finds
// nothing.
QString normalizeSelectedModelId(const QString& id)
{
    const QString migrated = migrateModelId(id);
    if (const auto found = findById(migrated))
        return found->id;
    return migrated;
}

QList<AiModelOption> chatModels()
{
    QList<AiModelOption> result;
    for (const AiModelOption& option : models()) {
        if (option.supportsChat)
            result.append(option);
    }
    return result;
}

// Tries the preferred ids in turn, then the first chat row. Renaming a preferred row without
// updating its id here silently moves the default to the next candidate.
AiModelOption defaultModel()
{
    for (const char* preferred : {"claude-sonnet-5", "composer-2.5"}) {
        for (const AiModelOption& option : models()) {
            if (option.id == QLatin1String(preferred))
                return option;
        }
    }
    const QList<AiModelOption> chat = chatModels();
    // resolveModel relies on getting a row back, so an empty chat list is treated as a programming
    // error and not as a normal result.
    if (chat.isEmpty())
        throw std::logic_error("AiModelCatalog.defaultModel: no chat models");
    return chat.first();
}

// Never reports an unknown id: it quietly becomes the default model. Callers that must tell the
// difference use findById. In auto mode the id is ignored.
AiModelOption resolveModel(bool autoModel, const QString& id)
{
    if (autoModel)
        return defaultModel();
    return findById(normalizeSelectedModelId(id)).value_or(defaultModel());
}

QString resolveFirebaseModelId(bool autoModel, const QString& id)
{
    return resolveModel(autoModel, id).firebaseModelId;
}

// In auto or max mode the id isn't looked at, so even an empty one passes.
bool isChatCapableSelection(bool autoModel, bool maxMode, const QString& id)
{
    return autoModel || maxMode || findById(id).has_value();
}

// Either source is enough: the row's own flag or what the helper finds for the model. Max mode
// hides the toggle before the id is looked up.
bool supportsThinkingToggleFor(bool maxMode, const QString& id)
{
    if (maxMode)
        return false;
    const auto option = findById(id);
    if (!option)
        return false;
    return option->supportsThinkingToggle || CursorModelThinkingHelper::supportsThinkingToggle(*option);
}

bool supportsEffortFor(bool maxMode, const QString& id)
{
    if (maxMode)
        return false;
    const auto option = findById(id);
    return option && CursorModelThinkingHelper::supportsEffort(*option);
}

// Asks the definition of the agent model, not of the row, so rows sharing an agent id give the
// same answer. The parameter name is the one AiCursorTurnModelParams::toSdkParams sends.
bool modelSupportsCursorFast(const std::optional<AiModelOption>& option)
{
    if (!option)
        return false;
    const auto definition = CursorModelCatalogHelper::definitionFor(option->firebaseModelId);
    return definition && definition->parameter(QStringLiteral("fast")).has_value();
}

bool supportsFastFor(bool maxMode, const QString& id)
{
    if (maxMode)
        return false;
    return modelSupportsCursorFast(findById(normalizeSelectedModelId(id)));
}

// Max mode and unknown ids both give default-constructed capabilities; unlike resolveModel, this
// doesn't substitute the default model.
AiModelSettingsCapabilities settingsCapabilitiesFor(bool maxMode, const QString& id)
{
    if (maxMode)
        return {};
    const auto option = findById(id);
    if (!option)
        return {};
    const CursorModelThinkingCapabilities thinking = CursorModelThinkingHelper::capabilitiesFor(*option);
    AiModelSettingsCapabilities capabilities;
    // Passing false for auto mode is needed to get this row's tiers, since true would answer for
    // the default model.
    capabilities.contextTiers = contextBudgetTiersFor(false, id);
    capabilities.supportsFast = modelSupportsCursorFast(option);
    capabilities.supportsThinkingToggle = thinking.supportsThinkingToggle;
    capabilities.thinkingAlwaysOn = thinking.thinkingAlwaysOn;
    const QList<AiModelEffort> own = option->resolvedEffortLevels();
    // Levels set on the row itself win over the helper's, which serve as the fallback.
    capabilities.effortLevels = own.isEmpty() ? thinking.effortLevels : own;
    return capabilities;
}

int maxContextTokensFor(bool autoModel, const QString& id)
{
    return resolveModel(autoModel, id).maxContextTokens;
}

// Gives a list the tiers can be built from even for a row without presets: the DeepSeek row yields
// {128000}. It is empty only if the maximum is below 1 as well.
QList<int> contextBudgetPresetsFor(bool autoModel, const QString& id)
{
    const AiModelOption option = resolveModel(autoModel, id);
    if (option.contextBudgetPresets && !option.contextBudgetPresets->isEmpty())
        return *option.contextBudgetPresets;
    // The braces make a list with this one value, not a list of that length.
    if (option.maxContextTokens >= 1)
        return {option.maxContextTokens};
    return {};
}

// Most rows start at their smallest preset to keep usage low, but a row that is, or runs on,
// composer-2.5 starts at its largest: 200000 for Nemotron 3 Ultra against 32000 for Sonnet 5.
int defaultContextBudgetFor(bool autoModel, const QString& id)
{
    const QList<int> presets = contextBudgetPresetsFor(autoModel, id);
    if (presets.isEmpty())
        return maxContextTokensFor(autoModel, id);
    const AiModelOption option = resolveModel(autoModel, id);
    if (option.id == QLatin1String("composer-2.5") || option.firebaseModelId == QLatin1String("composer-2.5"))
        return presets.last();
    return presets.first();
}

// The result is the model's maximum or one of its presets, never the raw request.
int effectiveContextBudget(bool autoModel, bool maxMode, const QString& id, int requested)
{
    const int max = maxContextTokensFor(autoModel, id);
    if (maxMode)
        return max;
    const QList<int> presets = contextBudgetPresetsFor(autoModel, id);
    if (presets.size() <= 1)
        return max;
    // Zero or a negative request means no choice was made and takes the default. Others are capped
    // first: on Sonnet 5, 500000 becomes 200000, and 50000 snaps to 32000.
    const int target = requested > 0 ? std::clamp(requested, 0, max) : defaultContextBudgetFor(autoModel, id);
    return presets.at(nearestIndex(presets, target));
}

QList<AiContextBudgetTier> contextBudgetTiersFor(bool autoModel, const QString& id)
{
    return tiersOf(contextBudgetPresetsFor(autoModel, id));
}

std::optional<QString> contextBudgetTierIdFor(bool autoModel, int budget, const QString& id)
{
    return tierIdOf(contextBudgetTiersFor(autoModel, id), budget);
}

// Returns nothing when the model lacks the tier, such as "medium" on a row with a single preset.
// Case and outer blanks don't matter.
std::optional<int> contextBudgetForTierId(bool autoModel, const QString& id, const QString& tierId)
{
    QString wanted = tierId.trimmed().toLower();
    // "easy" and "max" are accepted as other names for the lowest and highest tier; " MAX " on
    // Sonnet 5 gives 200000.
    if (wanted == QLatin1String("easy"))
        wanted = QStringLiteral("low");
    else if (wanted == QLatin1String("max"))
        wanted = QStringLiteral("high");
    for (const AiContextBudgetTier& each : contextBudgetTiersFor(autoModel, id)) {
        if (each.id == wanted)
            return each.tokens;
    }
    return std::nullopt;
}

// A single preset leaves nothing to choose.
bool canConfigureContextBudget(bool autoModel, const QString& id)
{
    return contextBudgetPresetsFor(autoModel, id).size() >= 2;
}

// Carries a budget over to a new selection. The checks run from strongest to weakest: a change of
// max mode, max mode itself, a model without a choice, the same number, the same tier, and last
// the default.
int reconcileContextBudgetOnModelChange(bool autoModel, bool maxMode, bool previousAutoModel, bool previousMaxMode,
                                        const QString& previousId, const QString& id, int budget)
{
    // Leaving max mode resets to the default because the old budget was the maximum and not a
    // preset the user picked.
    if (maxMode != previousMaxMode)
        return maxMode ? maxContextTokensFor(autoModel, id) : defaultContextBudgetFor(autoModel, id);
    if (maxMode)
        return maxContextTokensFor(autoModel, id);
    const QList<int> presets = contextBudgetPresetsFor(autoModel, id);
    if (presets.size() < 2)
        return maxContextTokensFor(autoModel, id);
    // The number is kept only if the previous model offered a choice too. From DeepSeek V3.2,
    // 128000 was its sole size, so on Sonnet 5 it isn't kept as "medium" but moves on to the tier
    // step.
    if (budget > 0 && presets.contains(budget) && contextBudgetPresetsFor(previousAutoModel, previousId).size() >= 2)
        return budget;
    // Snaps the old budget to what was really in effect, then looks for the same tier among the
    // new presets. In the DeepSeek example 128000 is "high", which becomes 200000 on Sonnet 5.
    const int previousEffective = effectiveContextBudget(previousAutoModel, previousMaxMode, previousId, budget);
    const auto previousTier = tierIdOf(contextBudgetTiersFor(previousAutoModel, previousId), previousEffective);
    if (previousTier) {
        for (const AiContextBudgetTier& each : tiersOf(presets)) {
            if (each.id == *previousTier)
                return each.tokens;
        }
    }
    // Reached when the new model has no tier of that name, for instance "medium" with two presets.
    return defaultContextBudgetFor(autoModel, id);
}

// The order of the checks decides the label, since a number can be a multiple of both 1000 and
// 1024.
QString contextSizeLabel(int n)
{
    constexpr int mebi = 1048576;
    // Exact binary millions come first, so 1048576 reads "1M".
    if (n > 0 && n % mebi == 0)
        return QString::number(n / mebi) + QLatin1Char('M');
    if (n > 999999) {
        const double a = n / 1000000.0;
        const double rounded = std::round(a);
        // A decimal is shown only when it would not round away: 1500000 gives "1.5M", while
        // 1040000 is 0.04 from a whole number and gives "1M".
        if (std::abs(a - rounded) >= 0.05)
            return formatOneDecimal(a) + QLatin1Char('M');
        return QString::number(qint64(rounded)) + QLatin1Char('M');
    }
    // Must precede the 1024 check: 128000 is also 125 * 1024 and would otherwise read "125K".
    // 131072 fails here and becomes "128K" below.
    if (n > 999 && n % 1000 == 0)
        return QString::number(n / 1000) + QLatin1Char('K');
    if (n >= 1024 && n % 1024 == 0)
        return QString::number(n / 1024) + QLatin1Char('K');
    if (n < 1000)
        return QString::number(n);
    return QString::number(qint64(std::round(n / 1000.0))) + QLatin1Char('K');
}

QList<AiModelOption> pickerSeeMoreModels()
{
    QList<AiModelOption> sorted = chatModels();
    std::stable_sort(sorted.begin(), sorted.end(), comparePickerModels);
    return sorted;
}

// A blank query returns the table in its own order; a real one returns matches in picker order.
// The row's id isn't searched, but its agent id is, so "kimi" finds the DeepSeek and Qwen rows.
QList<AiModelOption> search(const QString& query)
{
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return models();
    QList<AiModelOption> found;
    for (const AiModelOption& option : models()) {
        if (option.label.toLower().contains(q) || option.firebaseModelId.toLower().contains(q)
            || aiModelFamilyLabel(option.family).toLower().contains(q))
            found.append(option);
    }
    std::stable_sort(found.begin(), found.end(), comparePickerModels);
    return found;
}

// Each family appears once, in enum order, whatever the order of the given list.
QList<AiModelFamily> familiesIn(const QList<AiModelOption>& list)
{
    QList<AiModelFamily> families;
    for (const AiModelOption& option : list) {
        if (!families.contains(option.family))
            families.append(option.family);
    }
    std::sort(families.begin(), families.end(), [](AiModelFamily a, AiModelFamily b) { return familyRank(a) < familyRank(b); });
    return families;
}

// Member tiers take precedence, so neither "Auto" nor the MAX suffix appears with them. An unknown
// id shows the default model's label, in line with resolveModel.
QString displayLabel(bool autoModel, bool maxMode, bool memberTiers, const QString& id)
{
    if (memberTiers)
        return AiMemberModelTierCatalog::displayLabelForModelId(id);
    const QString base = autoModel ? QStringLiteral("Auto") : findById(id).value_or(defaultModel()).label;
    return maxMode ? base + QStringLiteral(" · MAX") : base;
}

int effectiveTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model)
{
    const double multiplier = AiModelPricing::costMultiplierFor(model, settings.assumedOutputRatioPercent);
    // Written as a negated comparison so that a NaN multiplier also ends here. Zero therefore
    // means no usable rate, as valid results start at 1.
    if (settings.baseTokenPerCent <= 0 || !(multiplier > 0))
        return 0;
    // Rounds up, so a fraction is never lost: a base of 10 at 0.25 gives 2.5 and so 3. The cap of
    // 1000 also keeps the conversion to int in range.
    return int(std::clamp(std::ceil(settings.baseTokenPerCent * multiplier), 1.0, 1000.0));
}

int effectiveInputTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model)
{
    return AiModelPricing::inputTokenPerCentForModel(settings.marginPercent, model, settings.securityPercent);
}

int effectiveOutputTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model)
{
    return AiModelPricing::outputTokenPerCentForModel(settings.marginPercent, model, settings.securityPercent);
}

int effectiveCacheReadTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model)
{
    return AiModelPricing::deriveTokenPerCentForVertexRate(settings.marginPercent, settings.securityPercent,
                                                           model.cacheReadUsdPerMillion.value_or(model.inputUsdPerMillion));
}

double resolveCostMultiplier(int assumedOutputRatioPercent, bool autoModel, const QString& id)
{
    return AiModelPricing::costMultiplierFor(resolveModel(autoModel, id), assumedOutputRatioPercent);
}

// Whole values lose their decimals and others keep two: 2.004 gives "x2", 1.5 gives "x1.50". A
// tiny positive value such as 0.004 rounds to "x0".
QString formatCostMultiplier(double multiplier)
{
    if (!(multiplier > 0))
        return QStringLiteral("x0");
    const double rounded = std::round(multiplier * 100.0) / 100.0;
    if (rounded == std::floor(rounded))
        return QLatin1Char('x') + QString::number(qint64(rounded));
    return QLatin1Char('x') + QString::number(rounded, 'f', 2);
}

QString formatCostBadgeForModel(const AiBillingSettings& settings, const AiModelOption& model)
{
    return formatCostMultiplier(AiModelPricing::costMultiplierFor(model, settings.assumedOutputRatioPercent));
}

// Max mode adds no factor of its own; it merely takes the resolving path, where an unknown id
// shows the default model's cost.
QString formatCostBadgeForSelection(bool autoModel, const AiBillingSettings& settings, bool maxMode, const QString& id)
{
    if (!autoModel && !maxMode) {
        if (const auto option = findById(id))
            return formatCostBadgeForModel(settings, *option);
    }
    return formatCostMultiplier(resolveCostMultiplier(settings.assumedOutputRatioPercent, autoModel, id));
}

// Covers chat models only, and {1.0, 1.0} stands in when there are none.
std::pair<double, double> costMultiplierRange(int assumedOutputRatioPercent)
{
    const QList<AiModelOption> chat = chatModels();
    if (chat.isEmpty())
        return {1.0, 1.0};
    double smallest = AiModelPricing::costMultiplierFor(chat.first(), assumedOutputRatioPercent);
    double largest = smallest;
    for (const AiModelOption& option : chat) {
        const double multiplier = AiModelPricing::costMultiplierFor(option, assumedOutputRatioPercent);
        smallest = std::min(smallest, multiplier);
        largest = std::max(largest, multiplier);
    }
    return {smallest, largest};
}

QString formatCostMultiplierRange(int assumedOutputRatioPercent)
{
    const auto [smallest, largest] = costMultiplierRange(assumedOutputRatioPercent);
    return formatCostMultiplier(smallest) + QStringLiteral(" → ") + formatCostMultiplier(largest);
}

QString memberTierCostBadge(const AiBillingSettings& settings, AiMemberModelTier tier)
{
    return formatCostBadgeForModel(settings, AiMemberModelTierCatalog::modelFor(tier));
}
} // namespace AiModelCatalog

namespace AiMemberModelTierCatalog {
// tierForModelId searches this list, so a new tier must be added here as well as in modelIdFor and
// labelFor, or its model would be taken for pro.
const QList<AiMemberModelTier>& tiers()
{
    using T = AiMemberModelTier;
    static const QList<AiMemberModelTier> all = {T::composer, T::grok, T::mini, T::pro, T::max, T::fable, T::nemotron};
    return all;
}

QString modelIdFor(AiMemberModelTier tier)
{
    switch (tier) {
    case AiMemberModelTier::composer:
        return QStringLiteral("composer-2.5");
    case AiMemberModelTier::grok:
        return QStringLiteral("grok-4.6");
    case AiMemberModelTier::mini:
        return QStringLiteral("claude-haiku-4-5");
    case AiMemberModelTier::pro:
        return QStringLiteral("claude-sonnet-5");
    case AiMemberModelTier::max:
        return QStringLiteral("claude-opus-5");
    case AiMemberModelTier::fable:
        return QStringLiteral("claude-fable-5");
    case AiMemberModelTier::nemotron:
        return QStringLiteral("nemotron-3-ultra-550b-a55b");
    }
    // A value outside the enumerators is treated as pro, as in labelFor.
    return QStringLiteral("claude-sonnet-5");
}

QString labelFor(AiMemberModelTier tier)
{
    switch (tier) {
    case AiMemberModelTier::composer:
        return QStringLiteral("composer");
    case AiMemberModelTier::grok:
        return QStringLiteral("grok");
    case AiMemberModelTier::mini:
        return QStringLiteral("mini");
    case AiMemberModelTier::pro:
        return QStringLiteral("pro");
    case AiMemberModelTier::max:
        return QStringLiteral("MAX");
    case AiMemberModelTier::fable:
        return QStringLiteral("fable");
    case AiMemberModelTier::nemotron:
        return QStringLiteral("nemotron");
    }
    return QStringLiteral("pro");
}

std::optional<QString> badgeFor(AiMemberModelTier tier)
{
    if (tier == AiMemberModelTier::grok)
        return QStringLiteral("Powerful");
    if (tier == AiMemberModelTier::pro)
        return QStringLiteral("Recommended");
    return std::nullopt;
}

// Ids are normalized first, so a retired id finds its successor's tier: "claude-opus-4-8" gives
// max. A model outside the tiers, or an empty id, falls back to pro.
AiMemberModelTier tierForModelId(const QString& id)
{
    const QString normalized = AiModelCatalog::normalizeSelectedModelId(id);
    for (AiMemberModelTier tier : tiers()) {
        if (modelIdFor(tier) == normalized)
            return tier;
    }
    if (normalized == QLatin1String("grok-4.5") || normalized == QLatin1String("grok-4.6"))
        return AiMemberModelTier::grok;
    return AiMemberModelTier::pro;
}

// Going to the tier and back limits the result to the tier models: "gemini-3.5-flash" becomes
// "claude-sonnet-5". Applying it twice changes nothing more.
QString normalizeModelId(const QString& id)
{
    return modelIdFor(tierForModelId(id));
}

QString displayLabelForModelId(const QString& id)
{
    return labelFor(tierForModelId(id));
}

// The default model steps in if a tier's id has no row, so the caller always has prices to work
// with.
AiModelOption modelFor(AiMemberModelTier tier)
{
    return AiModelCatalog::findById(modelIdFor(tier)).value_or(AiModelCatalog::defaultModel());
}
} // namespace AiMemberModelTierCatalog
