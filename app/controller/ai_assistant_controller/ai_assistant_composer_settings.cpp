// The composer's stored choices (mode, model, MAX, fast, thinking, effort,
// recent models), the defaults forced on members, the model-specific reset,
// the derived values the turn engine reads, and the effective skills.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "locale/get_storage_helper.h"
#include "model/account/user_role.h"
#include "utils/helper/ai/ai_custom_skill_helper.h"
#include "utils/helper/ai/ai_model_catalog.h"
#include "utils/helper/ai/skills/ai_skill_catalog.h"

namespace {

// Storage keys of the composer settings. _loadComposerSettings reads what _persistComposerSettings
// wrote under the same names, so a renamed key makes the stored choice read as absent and fall
// back to its default.
const QString kMode = QStringLiteral("ai_agent_mode");
const QString modeMigrated = QStringLiteral("ai_agent_mode_legacy_agent_default_v1");
const QString kModel = QStringLiteral("ai_selected_model_id");
const QString kAuto = QStringLiteral("ai_auto_model");
const QString kMax = QStringLiteral("ai_max_mode");
const QString kFast = QStringLiteral("ai_fast_mode");
const QString kThinking = QStringLiteral("ai_thinking_enabled");
const QString kEffort = QStringLiteral("ai_model_effort");
const QString kRecent = QStringLiteral("ai_recent_model_ids");
const QString extra = QStringLiteral("ai_extra_model_ids");
const QString recentCustomized = QStringLiteral("ai_recent_models_customized");

// Takes a stored value only when it really is a bool. An absent key, a number or the string "true"
// gives the fallback, not whatever QVariant would convert it to.
bool flagOr(const QVariant& value, bool fallback)
{
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// Catalog ids of a stored list, migrated, without unknowns or repeats, at most `limit`.
void appendKnownModels(QStringList& into, const QVariant& stored, int limit)
{
    // A value that isn't a list converts to an empty one, so nothing is appended.
    for (const QVariant& entry : stored.toList()) {
        // The limit counts what `into` held before the call: with one id already in it, at most
        // limit - 1 are added.
        if (into.size() >= limit)
            return;
        if (entry.typeId() != QMetaType::QString)
            continue;
        // Migration comes before the lookup and the repeat check, so an old id and its successor
        // end up as one entry.
        const auto found = AiModelCatalog::findById(AiModelCatalog::migrateModelId(entry.toString()));
        if (found && !into.contains(found->id))
            into.append(found->id);
    }
}

} // namespace

// Reads the stored choices in an order that matters: mode, model, flags, then the member defaults
// that override them, and last the recent list, which depends on the final model and flags.
void ControllerAiAssistant::_loadComposerSettings()
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    const QString storedMode = storage.getByKey(kMode).toString();
    if (storedMode == QLatin1String("agent") && !flagOr(storage.getByKey(modeMigrated), false)) {
        // "agent" used to be the default: move those installations to auto once.
        _defaultAgentMode = AiAgentMode::autoMode;
        storage.setByKey(kMode, QStringLiteral("auto"));
        // With this flag set, an "agent" stored later is taken as the user's choice and no longer
        // moved to auto.
        storage.setByKey(modeMigrated, true);
    } else {
        _defaultAgentMode = AiAgentModeX::fromId(storedMode);
    }
    _agentMode = _defaultAgentMode;
    if (_agentMode == AiAgentMode::autoMode)
        _effectiveAgentMode = AiAgentMode::autoMode;

    const QVariant storedModel = storage.getByKey(kModel);
    // Without a stored string the default model's id stands in for it, so line by line the steps
    // below treat both cases alike.
    const QString raw = storedModel.typeId() == QMetaType::QString ? storedModel.toString()
                                                                  : AiModelCatalog::defaultModel().id;
    QString model = AiModelCatalog::migrateModelId(raw);
    if (!AiModelCatalog::findById(model))
        model = AiModelCatalog::defaultModel().id;
    // Written back only when migration or the fallback to the default changed the id, so an
    // unchanged id costs no write.
    if (model != raw)
        storage.setByKey(kModel, model);
    _selectedModelId = model;

    _autoModel = flagOr(storage.getByKey(kAuto), true);
    _maxMode = flagOr(storage.getByKey(kMax), false);
    _fastMode = flagOr(storage.getByKey(kFast), false);
    _thinkingEnabled = flagOr(storage.getByKey(kThinking), true);
    _modelEffort = AiModelEffortX::fromId(storage.getByKey(kEffort).toString());
    _selectedModelId = AiModelCatalog::normalizeSelectedModelId(_selectedModelId);
    // Has to follow the flags and model above, which it overwrites for members, and precede the
    // recent list, which reads them.
    _applyMemberComposerDefaultsIfNeeded();

    _recentModelIds.clear();
    const QVariant recent = storage.getByKey(kRecent);
    // A stored list is used even when it is empty. Only when there is none is the list built from
    // the selected model, placed first, and the extra ids.
    if (recent.typeId() == QMetaType::QVariantList) {
        appendKnownModels(_recentModelIds, recent, maxRecentModels);
    } else {
        if (!_autoModel && !_maxMode)
            _recentModelIds.append(_selectedModelId);
        appendKnownModels(_recentModelIds, storage.getByKey(extra), maxRecentModels);
    }
    // Stays false only when the flag isn't stored as true, the recent list is empty, and auto or
    // MAX is on.
    _recentModelsCustomized = flagOr(storage.getByKey(recentCustomized), false) || !_recentModelIds.isEmpty() ||
                              (!_autoModel && !_maxMode);
    // Runs without a notification; loading leaves repainting to the caller.
    refreshEffectiveSkill(false);
}

// Saves the default mode, not _agentMode, and the raw thinking and effort fields rather than what
// thinkingEnabled() and modelEffort() report, so values forced by MAX don't overwrite the user's
// choice.
void ControllerAiAssistant::_persistComposerSettings()
{
    GetStorageHelper& storage = GetStorageHelper::instance();
    storage.setByKey(kMode, AiAgentModeX::id(_defaultAgentMode));
    storage.setByKey(kModel, _selectedModelId);
    storage.setByKey(kAuto, _autoModel);
    storage.setByKey(kMax, _maxMode);
    storage.setByKey(kFast, _fastMode);
    storage.setByKey(kThinking, _thinkingEnabled);
    storage.setByKey(kEffort, AiModelEffortX::name(_modelEffort));
    storage.setByKey(kRecent, QVariantList(_recentModelIds.cbegin(), _recentModelIds.cend()));
    storage.setByKey(recentCustomized, _recentModelsCustomized);
}

// Without a role source, or while it gives no role, the answer is false and the user gets the
// member defaults.
bool ControllerAiAssistant::usesFullAiModelCatalog() const
{
    const std::optional<UserRole> role = m_userRole ? m_userRole() : std::nullopt;
    return role && (*role == UserRole::dev || *role == UserRole::admin || *role == UserRole::superAdmin);
}

void ControllerAiAssistant::_applyMemberComposerDefaultsIfNeeded()
{
    if (usesFullAiModelCatalog())
        return;
    _autoModel = false;
    _maxMode = false;
    // The model has to be settled, and MAX off, before the reset below, which looks up
    // capabilities from both.
    _selectedModelId = AiMemberModelTierCatalog::normalizeModelId(_selectedModelId);
    _resetModelSpecificSettingsForActiveModel();
}

AiModelSettingsCapabilities ControllerAiAssistant::modelSettingsCapabilities() const
{
    return AiModelCatalog::settingsCapabilitiesFor(_maxMode, _selectedModelId);
}

// Fits thinking, effort and fast to the active model. Thinking is switched on wherever the model
// has the toggle, whatever it was before.
void ControllerAiAssistant::_resetModelSpecificSettingsForActiveModel()
{
    const AiModelSettingsCapabilities capabilities = modelSettingsCapabilities();
    _thinkingEnabled = capabilities.supportsThinkingToggle;
    if (capabilities.showEffort()) {
        // A level the model offers is kept. Otherwise medium is taken if offered, else the first
        // level: max on a model that has medium but not max becomes medium.
        if (!capabilities.effortLevels.contains(_modelEffort))
            _modelEffort = capabilities.effortLevels.contains(AiModelEffort::medium) ? AiModelEffort::medium
                                                                                    : capabilities.effortLevels.first();
    } else {
        _modelEffort = AiModelEffort::medium;
    }
    if (!capabilities.supportsFast)
        _fastMode = false;
}

// Under MAX the stored toggle is ignored: thinking is on exactly when the model supports the
// toggle outside MAX. With auto also on, the default model is asked instead of the selected one.
bool ControllerAiAssistant::thinkingEnabled() const
{
    if (!_maxMode)
        return _thinkingEnabled;
    if (_autoModel)
        return AiModelCatalog::supportsThinkingToggleFor(false, AiModelCatalog::defaultModel().id);
    return AiModelCatalog::supportsThinkingToggleFor(false, _selectedModelId);
}

AiModelEffort ControllerAiAssistant::modelEffort() const
{
    // Max effort is forced only under MAX with a hand-picked model that supports effort; otherwise
    // the stored level stands.
    const bool forced = _maxMode && !_autoModel && AiModelCatalog::supportsEffortFor(false, _selectedModelId);
    return forced ? AiModelEffort::max : _modelEffort;
}

QString ControllerAiAssistant::_resolvedFirebaseModelId() const
{
    return AiModelCatalog::resolveFirebaseModelId(_autoModel, _selectedModelId);
}

AiAgentMode ControllerAiAssistant::_effectiveAgentModeForTurn()
{
    // A mode fixed for the turn wins over the controller's current one.
    return _turn().effectiveAgentModeForTurn.value_or(_effectiveAgentMode);
}

bool ControllerAiAssistant::_appliesProjectArtifacts()
{
    // Any other mode answers false, including auto that hasn't been resolved to one of these.
    const AiAgentMode mode = _effectiveAgentModeForTurn();
    return mode == AiAgentMode::agent || mode == AiAgentMode::debug || mode == AiAgentMode::multitask;
}

QStringList ControllerAiAssistant::effectiveSkillIds() const
{
    QStringList ids;
    if (!_primarySkillId.isEmpty())
        ids << _primarySkillId;
    return ids + _addonSkillIds;
}

void ControllerAiAssistant::refreshEffectiveSkill(bool notify)
{
    const std::optional<QString> typeId = _selectedProjectTypeId();
    QString primary;
    QStringList addons;
    // With the skill switched off or no project type, both stay empty, yet custom skills are still
    // added below.
    if (_orvaneSkillEnabled && typeId) {
        primary = AiSkillCatalog::primarySkillIdForProject(*typeId);
        addons = AiSkillCatalog::defaultAddonSkillIdsForProject(*typeId);
    }
    for (const QString& folderId : std::as_const(_enabledCustomSkillFolderIds)) {
        const QString skillId = AiCustomSkillHelper::toSkillId(folderId);
        // An enabled folder whose skill isn't discovered is passed over but stays enabled, so it
        // counts again once discovered.
        if (_discoveredCustomSkillIds.contains(skillId))
            addons << skillId;
    }
    // The comparison includes the order of the addons. Returning here keeps an unchanged set from
    // raising the context revision and repainting.
    if (primary == _primarySkillId && addons == _addonSkillIds)
        return;
    _primarySkillId = primary;
    _addonSkillIds = addons;
    ++_contextRevision; // stands for the context caches being invalidated
    if (notify)
        _notifyUi();
}
