#pragma once
// The models the composer offers and what each lets the user tune.
// Least form until the model catalog lands: a small fixed table (the default
// model, one model with a thinking switch and effort levels, one member-tier
// model), no outdated ids, and side requests on the chosen or default model.

#include "model/ai/ai_agent_mode.h"

#include <QList>
#include <QString>

#include <optional>

struct AiModelSettingsCapabilities {
    QList<int> contextBudgetTiers;
    bool supportsFastMode = false;
    bool offersThinkingToggle = false;
    bool thinkingAlwaysOn = false;
    QList<AiModelEffort> effortLevels;
    bool showEffort() const { return effortLevels.size() > 1; }
};

struct AiModelOption {
    QString id;
    AiModelSettingsCapabilities capabilities;
    QString memberTierModelId; // the member-tier model this one belongs to
};

namespace AiModelCatalog {
const QList<AiModelOption>& models();
const AiModelOption& defaultModel();
std::optional<AiModelOption> findById(const QString& id);
QString migrateModelId(const QString& id);
QString normalizeSelectedModelId(const QString& id);
AiModelSettingsCapabilities settingsCapabilitiesFor(bool maxMode, const QString& modelId);
bool supportsThinkingToggleFor(bool maxMode, const QString& modelId);
bool supportsEffortFor(bool maxMode, const QString& modelId);
QString resolveFirebaseModelId(bool autoModel, const QString& modelId, bool thinking);
} // namespace AiModelCatalog

namespace AiMemberModelTierCatalog {
QString normalizeModelId(const QString& id);
} // namespace AiMemberModelTierCatalog

// Least form until the skill packs land: no built-in skills for any project type.
namespace AiSkillCatalog {
inline QString primarySkillIdForProject(const QString&)
{
    return {};
}
inline QStringList defaultAddonSkillIdsForProject(const QString&)
{
    return {};
}
} // namespace AiSkillCatalog

namespace AiCustomSkillHelper {
inline QString toSkillId(const QString& folderId)
{
    return QStringLiteral("user:") + folderId;
}
} // namespace AiCustomSkillHelper
