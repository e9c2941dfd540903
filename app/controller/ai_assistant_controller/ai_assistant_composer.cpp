// The composer's stored choices (mode, model, MAX, fast, thinking, effort,
// recent models), the defaults forced on members, the model-specific reset,
// the derived values the turn engine reads, and the effective skills.

#include "controller/ai_assistant_controller/ai_assistant_composer.h"

#include "infra/locale/get_storage_helper.h"
#include "model/account/user_role.h"
#include "services/ai/ai_custom_skill_helper.h"
#include "services/ai/skills/ai_skill_catalog.h"

namespace {

// Keys of the stored choices. Loading and saving share them, so a changed text makes the old value
// unreachable and the next load falls back to its default.
const QString modeKey = QStringLiteral("ai_agent_mode");
const QString modeMigrated = QStringLiteral("ai_agent_mode_legacy_agent_default_v1");
const QString modelKey = QStringLiteral("ai_selected_model_id");
const QString autoModelKey = QStringLiteral("ai_auto_model");
const QString maxModeKey = QStringLiteral("ai_max_mode");
const QString fastModeKey = QStringLiteral("ai_fast_mode");
const QString thinkingKey = QStringLiteral("ai_thinking_enabled");
const QString effortKey = QStringLiteral("ai_model_effort");
const QString recentModelsKey = QStringLiteral("ai_recent_model_ids");
const QString extra = QStringLiteral("ai_extra_model_ids");
const QString recentCustomized = QStringLiteral("ai_recent_models_customized");

// Only a value stored as a real bool counts. A missing key, a number or the text "true" gives the
// fallback.
bool flagOr(const QVariant& value, bool fallback)
{
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// Catalog ids of a stored list, migrated, without unknowns or repeats, at most `limit`.
void appendKnownModels(QStringList& into, const QVariant& stored, int limit)
{
    for (const QVariant& entry : stored.toList()) {
        // The limit covers what the list already held: with a limit of 5 and the selected model
        // put in first, at most four more are added.
        if (into.size() >= limit)
            return;
        if (entry.typeId() != QMetaType::QString)
            continue;
        // Repeats are checked after migration, so two old ids that migrate to the same model give
        // one entry.
        const auto found = AiModelCatalog::findById(AiModelCatalog::migrateModelId(entry.toString()));
        if (found && !into.contains(found->id))
            into.append(found->id);
    }
}

} // namespace

// Starting from the catalog's default model gives the getters a usable id even before loadSettings
// has run.
AiAssistantComposer::AiAssistantComposer(AiAssistantHost& host)
    : m_host(host), m_selectedModelId(AiModelCatalog::defaultModel().id)
{
}

void AiAssistantComposer::loadSettings()
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    const QString storedMode = storage.getByKey(modeKey).toString();
    // The flag makes the move happen once. A stored "agent" without it becomes "auto" and sets the
    // flag; an "agent" stored after that is kept on later loads.
    if (storedMode == QLatin1String("agent") && !flagOr(storage.getByKey(modeMigrated), false)) {
        // "agent" used to be the default: move those installations to auto once.
        m_defaultAgentMode = AiAgentMode::autoMode;
        storage.setByKey(modeKey, QStringLiteral("auto"));
        storage.setByKey(modeMigrated, true);
    } else {
        m_defaultAgentMode = AiAgentModeX::fromId(storedMode);
    }
    m_agentMode = m_defaultAgentMode;
    // Another mode leaves the effective mode as it was, which is auto on a new object.
    if (m_agentMode == AiAgentMode::autoMode)
        m_effectiveAgentMode = AiAgentMode::autoMode;

    const QVariant storedModel = storage.getByKey(modelKey);
    const QString raw = storedModel.typeId() == QMetaType::QString ? storedModel.toString()
                                                                  : AiModelCatalog::defaultModel().id;
    QString model = AiModelCatalog::migrateModelId(raw);
    // An id the catalog doesn't know, even after migration, gives way to the default model.
    if (!AiModelCatalog::findById(model))
        model = AiModelCatalog::defaultModel().id;
    // Written back only when the id changed. With nothing stored, raw is already the default id,
    // so a plain first load stores nothing unless migration alters that id.
    if (model != raw)
        storage.setByKey(modelKey, model);
    m_selectedModelId = model;

    m_autoModel = flagOr(storage.getByKey(autoModelKey), true);
    m_maxMode = flagOr(storage.getByKey(maxModeKey), false);
    m_fastMode = flagOr(storage.getByKey(fastModeKey), false);
    m_thinkingEnabled = flagOr(storage.getByKey(thinkingKey), true);
    m_modelEffort = AiModelEffortX::fromId(storage.getByKey(effortKey).toString());
    m_selectedModelId = AiModelCatalog::normalizeSelectedModelId(m_selectedModelId);
    // Has to come after the model and the switches are read, since it overrides them, and before
    // the recent models, which depend on the model, auto and MAX values it leaves.
    applyMemberComposerDefaultsIfNeeded();

    m_recentModelIds.clear();
    const QVariant recent = storage.getByKey(recentModelsKey);
    // A stored list wins even when it is empty; only a missing or differently typed value takes
    // the fallback below.
    if (recent.typeId() == QMetaType::QVariantList) {
        appendKnownModels(m_recentModelIds, recent, maxRecentModels);
    } else {
        // The chosen model goes in first, so it leads the list and can't be crowded out by the
        // extra ids. Under auto or MAX it isn't added.
        if (!m_autoModel && !m_maxMode)
            m_recentModelIds.append(m_selectedModelId);
        appendKnownModels(m_recentModelIds, storage.getByKey(extra), maxRecentModels);
    }
    // Any one sign is enough: the stored flag, a non-empty list, or both auto and MAX being off.
    // Members therefore always get true here, because their defaults switch both off.
    m_recentModelsCustomized = flagOr(storage.getByKey(recentCustomized), false) || !m_recentModelIds.isEmpty() ||
                              (!m_autoModel && !m_maxMode);
    refreshEffectiveSkill(false);
}

// The default mode is what gets stored, not the current one. Thinking and effort are stored as the
// user's own fields, without the values MAX puts in their place.
void AiAssistantComposer::persistSettings()
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    storage.setByKey(modeKey, AiAgentModeX::id(m_defaultAgentMode));
    storage.setByKey(modelKey, m_selectedModelId);
    storage.setByKey(autoModelKey, m_autoModel);
    storage.setByKey(maxModeKey, m_maxMode);
    storage.setByKey(fastModeKey, m_fastMode);
    storage.setByKey(thinkingKey, m_thinkingEnabled);
    storage.setByKey(effortKey, AiModelEffortX::name(m_modelEffort));
    storage.setByKey(recentModelsKey, QVariantList(m_recentModelIds.cbegin(), m_recentModelIds.cend()));
    storage.setByKey(recentCustomized, m_recentModelsCustomized);
}

// An unknown role counts as a member, so the member defaults also apply while the host has no role
// to give.
bool AiAssistantComposer::usesFullAiModelCatalog() const
{
    const std::optional<UserRole> role = m_host.userRole();
    return role && (*role == UserRole::dev || *role == UserRole::admin || *role == UserRole::superAdmin);
}

// Does nothing for staff. For members the model is normalized before the reset, because the reset
// looks up the capabilities of the model then selected.
void AiAssistantComposer::applyMemberComposerDefaultsIfNeeded()
{
    if (usesFullAiModelCatalog())
        return;
    m_autoModel = false;
    m_maxMode = false;
    m_selectedModelId = AiMemberModelTierCatalog::normalizeModelId(m_selectedModelId);
    resetModelSpecificSettingsForActiveModel();
}

AiModelSettingsCapabilities AiAssistantComposer::modelSettingsCapabilities() const
{
    return AiModelCatalog::settingsCapabilitiesFor(m_maxMode, m_selectedModelId);
}

void AiAssistantComposer::resetModelSpecificSettingsForActiveModel()
{
    const AiModelSettingsCapabilities capabilities = modelSettingsCapabilities();
    // Thinking is switched on whenever the model has the toggle, so an earlier "off" does not
    // survive this reset.
    m_thinkingEnabled = capabilities.supportsThinkingToggle;
    if (capabilities.showEffort()) {
        // A supported effort is kept. Otherwise medium is taken if offered, else the first level:
        // with max chosen and only medium offered, the result is medium. Calling first() relies on
        // showEffort() being true only when there are levels.
        if (!capabilities.effortLevels.contains(m_modelEffort))
            m_modelEffort = capabilities.effortLevels.contains(AiModelEffort::medium) ? AiModelEffort::medium
                                                                                    : capabilities.effortLevels.first();
    } else {
        m_modelEffort = AiModelEffort::medium;
    }
    if (!capabilities.supportsFast)
        m_fastMode = false;
}

// Under MAX the user's switch is ignored and the model's ability decides. With auto on as well,
// the default model is asked, not the selected one.
bool AiAssistantComposer::thinkingEnabled() const
{
    if (!m_maxMode)
        return m_thinkingEnabled;
    if (m_autoModel)
        return AiModelCatalog::supportsThinkingToggleFor(false, AiModelCatalog::defaultModel().id);
    return AiModelCatalog::supportsThinkingToggleFor(false, m_selectedModelId);
}

// MAX forces the top effort only for a chosen model that supports effort. With medium stored, MAX
// on and auto off give max for such a model; MAX with auto on still gives medium.
AiModelEffort AiAssistantComposer::modelEffort() const
{
    const bool forced = m_maxMode && !m_autoModel && AiModelCatalog::supportsEffortFor(false, m_selectedModelId);
    return forced ? AiModelEffort::max : m_modelEffort;
}

QString AiAssistantComposer::resolvedFirebaseModelId() const
{
    return AiModelCatalog::resolveFirebaseModelId(m_autoModel, m_selectedModelId);
}

// The primary skill comes first when there is one, followed by the addons in the order the refresh
// built them.
QStringList AiAssistantComposer::effectiveSkillIds() const
{
    QStringList ids;
    if (!m_primarySkillId.isEmpty())
        ids << m_primarySkillId;
    return ids + m_addonSkillIds;
}

// Builds the new skills in locals and compares them with the current ones, so a refresh that
// changes nothing neither raises the revision nor notifies.
void AiAssistantComposer::refreshEffectiveSkill(bool notify)
{
    const std::optional<QString> typeId = selectedProjectTypeId();
    QString primary;
    QStringList addons;
    // Without an open project, or with the built-in skills switched off, only custom skills can
    // remain.
    if (m_orvaneSkillEnabled && typeId) {
        primary = AiSkillCatalog::primarySkillIdForProject(*typeId);
        addons = AiSkillCatalog::defaultAddonSkillIdsForProject(*typeId);
    }
    for (const QString& folderId : std::as_const(m_enabledCustomSkillFolderIds)) {
        const QString skillId = AiCustomSkillHelper::toSkillId(folderId);
        // An enabled folder counts only once its skill has been discovered, so a folder that is
        // gone adds no skill.
        if (m_discoveredCustomSkillIds.contains(skillId))
            addons << skillId;
    }
    // Order counts in this comparison: the same addons in another sequence are a change.
    if (primary == m_primarySkillId && addons == m_addonSkillIds)
        return;
    m_primarySkillId = primary;
    m_addonSkillIds = addons;
    // Raised even when notify is false, so a silent refresh during a load still shows in
    // contextRevision().
    ++m_contextRevision; // stands for the context caches being invalidated
    if (notify)
        m_host.notifyUi();
}

std::optional<QString> AiAssistantComposer::selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (!project)
        return std::nullopt;
    return project->typeId;
}
