/*
 * Answers questions about models from one fixed table, built on first use. Lookups go through
 * findById, and the capability questions build on settingsCapabilitiesFor. How an unknown id is
 * treated depends on the method: it is passed through, gets empty capabilities or is replaced by
 * the default model.
 */
#include "utils/helper/ai/ai_model_catalog.h"

#include "utils/app_constant/app_constant.h"

namespace AiModelCatalog {

const QList<AiModelOption>& models()
{
    // The first row is the default model, so the order matters and the table must not be empty.
    static const QList<AiModelOption> table = {
        {AppConstant::defaultAiModelId, {{200000}, false, false, false, {AiModelEffort::medium}}, QStringLiteral("standard")},
        {QStringLiteral("reasoning-large"),
         {{200000, 1000000},
          true,
          true,
          false,
          {AiModelEffort::low, AiModelEffort::medium, AiModelEffort::high, AiModelEffort::extraHigh}},
         AppConstant::defaultAiModelId},
        {QStringLiteral("standard"), {{128000}, true, false, false, {AiModelEffort::medium}}, QStringLiteral("standard")},
    };
    return table;
}

const AiModelOption& defaultModel()
{
    return models().first();
}

// Compares ids exactly, letter case included, and returns a copy of the row.
std::optional<AiModelOption> findById(const QString& id)
{
    for (const AiModelOption& option : models())
        if (option.id == id)
            return option;
    return std::nullopt;
}

QString migrateModelId(const QString& id)
{
    return id;
}

// An unknown id comes back unchanged, so the result does not prove that the model exists.
QString normalizeSelectedModelId(const QString& id)
{
    const QString migrated = migrateModelId(id);
    const auto found = findById(migrated);
    return found ? found->id : migrated;
}

AiModelSettingsCapabilities settingsCapabilitiesFor(bool maxMode, const QString& modelId)
{
    const auto found = findById(modelId);
    // Max mode hides the capabilities even of a known model: no budget tiers, switches or effort
    // levels.
    if (maxMode || !found)
        return {};
    return found->capabilities;
}

bool supportsThinkingToggleFor(bool maxMode, const QString& modelId)
{
    return settingsCapabilitiesFor(maxMode, modelId).offersThinkingToggle;
}

// One level is no choice: "standard" gives false, "reasoning-large" with its four levels true,
// both without max mode.
bool supportsEffortFor(bool maxMode, const QString& modelId)
{
    return settingsCapabilitiesFor(maxMode, modelId).showEffort();
}

QString resolveFirebaseModelId(bool autoModel, const QString& modelId, bool)
{
    return autoModel ? defaultModel().id : normalizeSelectedModelId(modelId);
}

} // namespace AiModelCatalog

namespace AiMemberModelTierCatalog {

QString normalizeModelId(const QString& id)
{
    const auto found = AiModelCatalog::findById(id);
    return found ? found->memberTierModelId : AiModelCatalog::defaultModel().id;
}

} // namespace AiMemberModelTierCatalog
