#pragma once
// The built-in chat models: labels, agent model ids, prices, context windows
// and budgets, retired-id migrations, picker order and search, and the reduced
// tier view for ordinary users. Static data and pure functions only; the
// selection itself lives with the assistant controller.

#include "model/ai/ai_model_effort.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct AiBillingSettings;

enum class AiModelFamily { cursor, geminiText, claude, deepSeek, qwen, gptOss, gpt, grok, otherOpen };
enum class VertexAiApiType { cursorAgent };
enum class AiReasoningApiStyle { none };

QString aiModelFamilyLabel(AiModelFamily family);

enum class AiMemberModelTier { composer, grok, mini, pro, max, fable, nemotron };

struct AiModelOption {
    QString id;
    QString label;
    // Sent to the agent sidecar; also finds the agent model definition.
    QString firebaseModelId;
    AiModelFamily family = AiModelFamily::cursor;
    VertexAiApiType apiType = VertexAiApiType::cursorAgent;
    double inputUsdPerMillion = 0;
    double outputUsdPerMillion = 0;
    // When absent the input price applies.
    std::optional<double> cacheReadUsdPerMillion;
    bool supportsChat = true;
    int maxContextTokens = 0;
    // Ascending; absent when the model offers no choice.
    std::optional<QList<int>> contextBudgetPresets;
    AiReasoningApiStyle reasoningApiStyle = AiReasoningApiStyle::none;
    bool supportsThinkingToggle = false;

    QList<AiModelEffort> resolvedEffortLevels() const;

    bool operator==(const AiModelOption&) const = default;
};

struct AiContextBudgetTier {
    QString id; // "low", "medium" or "high"
    QString label;
    int tokens = 0;
    QString sizeLabel;

    bool operator==(const AiContextBudgetTier&) const = default;
};

// What the model settings panel offers for a selection.
struct AiModelSettingsCapabilities {
    QList<AiContextBudgetTier> contextTiers;
    bool supportsFast = false;
    bool supportsThinkingToggle = false;
    bool thinkingAlwaysOn = false;
    QList<AiModelEffort> effortLevels;

    bool showContext() const { return contextTiers.size() >= 2; }
    bool showEffort() const { return effortLevels.size() >= 2; }
    bool hasAny() const
    {
        return (supportsThinkingToggle && !thinkingAlwaysOn) || showContext() || showEffort() || supportsFast;
    }

    bool operator==(const AiModelSettingsCapabilities&) const = default;
};

// In the arguments below `autoModel` is the auto-model switch, `maxMode` the
// MAX switch and `id` the selected model id as stored.
namespace AiModelCatalog {
const QList<AiModelOption>& models();

// Lookup
QString migrateModelId(const QString& id);
std::optional<AiModelOption> findById(const QString& id);
std::optional<AiModelOption> findByFirebaseModelId(const QString& id);
QString normalizeSelectedModelId(const QString& id);
AiModelOption defaultModel();
QList<AiModelOption> chatModels();
AiModelOption resolveModel(bool autoModel, const QString& id);
QString resolveFirebaseModelId(bool autoModel, const QString& id);
bool isChatCapableSelection(bool autoModel, bool maxMode, const QString& id);

// Capabilities: nothing under MAX mode.
bool supportsThinkingToggleFor(bool maxMode, const QString& id);
bool supportsEffortFor(bool maxMode, const QString& id);
bool modelSupportsCursorFast(const std::optional<AiModelOption>& option);
bool supportsFastFor(bool maxMode, const QString& id);
AiModelSettingsCapabilities settingsCapabilitiesFor(bool maxMode, const QString& id);

// Context budgets
int maxContextTokensFor(bool autoModel, const QString& id);
QList<int> contextBudgetPresetsFor(bool autoModel, const QString& id);
int defaultContextBudgetFor(bool autoModel, const QString& id);
int effectiveContextBudget(bool autoModel, bool maxMode, const QString& id, int requested);
QList<AiContextBudgetTier> contextBudgetTiersFor(bool autoModel, const QString& id);
std::optional<QString> contextBudgetTierIdFor(bool autoModel, int budget, const QString& id);
std::optional<int> contextBudgetForTierId(bool autoModel, const QString& id, const QString& tierId);
bool canConfigureContextBudget(bool autoModel, const QString& id);
int reconcileContextBudgetOnModelChange(bool autoModel, bool maxMode, bool previousAutoModel, bool previousMaxMode,
                                        const QString& previousId, const QString& id, int budget);
QString contextSizeLabel(int tokens);

// Picker, search and labels
QList<AiModelOption> pickerSeeMoreModels();
QList<AiModelOption> search(const QString& query);
QList<AiModelFamily> familiesIn(const QList<AiModelOption>& models);
QString displayLabel(bool autoModel, bool maxMode, bool memberTiers, const QString& id);

// Pricing (rates in wallet tokens per 100 model tokens)
int effectiveTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model);
int effectiveInputTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model);
int effectiveOutputTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model);
int effectiveCacheReadTokenPerCentForModel(const AiBillingSettings& settings, const AiModelOption& model);
double resolveCostMultiplier(int assumedOutputRatioPercent, bool autoModel, const QString& id);
QString formatCostMultiplier(double multiplier);
QString formatCostBadgeForModel(const AiBillingSettings& settings, const AiModelOption& model);
QString formatCostBadgeForSelection(bool autoModel, const AiBillingSettings& settings, bool maxMode, const QString& id);
std::pair<double, double> costMultiplierRange(int assumedOutputRatioPercent);
QString formatCostMultiplierRange(int assumedOutputRatioPercent);
QString memberTierCostBadge(const AiBillingSettings& settings, AiMemberModelTier tier);
} // namespace AiModelCatalog

namespace AiMemberModelTierCatalog {
const QList<AiMemberModelTier>& tiers();
QString modelIdFor(AiMemberModelTier tier);
QString labelFor(AiMemberModelTier tier);
std::optional<QString> badgeFor(AiMemberModelTier tier);
AiMemberModelTier tierForModelId(const QString& id);
QString normalizeModelId(const QString& id);
QString displayLabelForModelId(const QString& id);
AiModelOption modelFor(AiMemberModelTier tier);
} // namespace AiMemberModelTierCatalog
