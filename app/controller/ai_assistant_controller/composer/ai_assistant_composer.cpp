// The composer's stored choices (mode, model, MAX, fast, thinking, effort,
// recent models), their setters and capability gates, the defaults forced on
// members, the model-specific reset, the derived values the turn engine
// reads, the mode notice, and the effective skills.

#include "controller/ai_assistant_controller/composer/ai_assistant_composer.h"
#include "controller/app_controllers/app_controllers.h"

#include "services/ai/turn/ai_active_turn_session.h"

#include "infra/async/event_loop_yield.h"
#include "infra/clock/app_clock.h"
#include "infra/locale/get_storage_helper.h"
#include "model/account/user_role.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/context/ai_skill_catalog.h"

#include <algorithm>
#include <climits>

namespace {

// Holds the user's composer choices in members that loadSettings() fills from the local key-value
// store, repairing old or unknown values on the way. A setter changes the members first, then
// writes the whole set back and notifies the host; model, auto and MAX changes also hand the
// choice held before to m_neighbours, so the chat's context budget can be reconciled. Getters such
// as thinkingEnabled() and modelEffort() derive what applies from the raw members, while the store
// keeps the raw ones. The preferred mode, the mode shown for the current chat and the effective
// mode are separate members, so applying a chat's mode leaves the preference alone. A rising
// m_contextRevision marks context data as stale.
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

// Sets `field` when the capability holds and the value differs; true when it changed.
template <typename Value>
bool changeBehindGate(bool offered, Value& field, Value value)
{
    // An equal value counts as no change, so choosing the current setting again causes neither a
    // store write nor a UI notification.
    if (!offered || field == value)
        return false;
    field = value;
    return true;
}

// Only a real boolean is accepted. A missing key, a number or the text "true" gives the fallback,
// so each caller's fallback is also the first-run default.
bool flagOr(const QVariant& value, bool fallback)
{
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

// Catalog ids of a stored list, migrated, without unknowns or repeats, at most `limit`.
void appendKnownModels(QStringList& into, const QVariant& stored, int limit)
{
    for (const QVariant& entry : stored.toList()) {
        // The limit covers what `into` held before the call, so a model the caller added first
        // uses up one of the places.
        if (into.size() >= limit)
            return;
        if (entry.typeId() != QMetaType::QString)
            continue;
        // Migration comes before the lookup and the repeat check, so two old ids that migrate to
        // the same model leave one entry.
        const auto found = AiModelCatalog::findById(AiModelCatalog::migrateModelId(entry.toString()));
        if (found && !into.contains(found->id))
            into.append(found->id);
    }
}

} // namespace

// Starts on the catalog's default model, so there is a selected id to work with even before
// loadSettings() has run.
AiAssistantComposer::AiAssistantComposer(AiAssistantHost& host, AiTokenEstimator& tokens)
    : m_host(host), m_contextTokens(tokens), m_selectedModelId(AiModelCatalog::defaultModel().id)
{
}

AiAssistantComposer::~AiAssistantComposer() = default;

void AiAssistantComposer::loadSettings()
{
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    const QString storedMode = storage.getByKey(modeKey).toString();
    if (storedMode == QLatin1String("agent") && !flagOr(storage.getByKey(modeMigrated), false)) {
        // "agent" used to be the default: move those installations to auto once.
        m_defaultAgentMode = AiAgentMode::autoMode;
        storage.setByKey(modeKey, QStringLiteral("auto"));
        // Once this flag is stored, a stored "agent" is taken as the user's own choice and goes
        // through the other branch.
        storage.setByKey(modeMigrated, true);
    } else {
        m_defaultAgentMode = AiAgentModeX::fromId(storedMode);
    }
    m_agentMode = m_defaultAgentMode;
    if (m_agentMode == AiAgentMode::autoMode)
        m_effectiveAgentMode = AiAgentMode::autoMode;

    const QVariant storedModel = storage.getByKey(modelKey);
    // A missing or non-string value becomes the default model's id, so `raw` always has something
    // to migrate and look up.
    const QString raw = storedModel.typeId() == QMetaType::QString ? storedModel.toString()
                                                                  : AiModelCatalog::defaultModel().id;
    QString model = AiModelCatalog::migrateModelId(raw);
    if (!AiModelCatalog::findById(model))
        model = AiModelCatalog::defaultModel().id;
    // Writes back only when migration or the fallback to the default model changed the id, so an
    // ordinary start does not touch this key.
    if (model != raw)
        storage.setByKey(modelKey, model);
    m_selectedModelId = model;

    m_autoModel = flagOr(storage.getByKey(autoModelKey), true);
    m_maxMode = flagOr(storage.getByKey(maxModeKey), false);
    m_fastMode = flagOr(storage.getByKey(fastModeKey), false);
    m_thinkingEnabled = flagOr(storage.getByKey(thinkingKey), true);
    m_modelEffort = AiModelEffortX::fromId(storage.getByKey(effortKey).toString());
    m_selectedModelId = AiModelCatalog::normalizeSelectedModelId(m_selectedModelId);
    // Must follow the stored flags, which it overrides for members, and precede the recent-models
    // step, which reads them. For a member, auto and MAX are both off from here on, so a missing
    // recent list is started with the selected model.
    applyMemberComposerDefaultsIfNeeded();

    m_recentModelIds.clear();
    const QVariant recent = storage.getByKey(recentModelsKey);
    // A stored list counts even when it is empty: the recents then stay empty. The seeding below,
    // from the selected model and the extra-models key, is only for a store without such a list.
    if (recent.typeId() == QMetaType::QVariantList) {
        appendKnownModels(m_recentModelIds, recent, maxRecentModels);
    } else {
        if (!m_autoModel && !m_maxMode)
            m_recentModelIds.append(m_selectedModelId);
        appendKnownModels(m_recentModelIds, storage.getByKey(extra), maxRecentModels);
    }
    // With auto on, MAX off, no stored flag and no recents this is false; a single recent model,
    // or a model picked with auto and MAX both off, makes it true.
    m_recentModelsCustomized = flagOr(storage.getByKey(recentCustomized), false) || !m_recentModelIds.isEmpty() ||
                              (!m_autoModel && !m_maxMode);
    refreshEffectiveSkill(false);
}

// Writes every key on each call, so a caller must have finished updating all related members
// first. The mode stored is the preferred one, not m_agentMode, which may come from the selected
// chat alone.
void AiAssistantComposer::persistSettings()
{
    GetStorageHelper& storage = appContainer().read(localKeyValueStore);
    storage.setByKey(modeKey, AiAgentModeX::id(m_defaultAgentMode));
    storage.setByKey(modelKey, m_selectedModelId);
    storage.setByKey(autoModelKey, m_autoModel);
    storage.setByKey(maxModeKey, m_maxMode);
    storage.setByKey(fastModeKey, m_fastMode);
    storage.setByKey(thinkingKey, m_thinkingEnabled);
    storage.setByKey(effortKey, AiModelEffortX::name(m_modelEffort));
    // Converted because loadSettings() tests for exactly a QVariantList; a QStringList in the
    // variant has another type id and would fail that test.
    storage.setByKey(recentModelsKey, QVariantList(m_recentModelIds.cbegin(), m_recentModelIds.cend()));
    storage.setByKey(recentCustomized, m_recentModelsCustomized);
}

bool AiAssistantComposer::usesFullAiModelCatalog() const
{
    const std::optional<UserRole> role = m_host.userRole();
    // An unknown role is treated like a member: without a role the full catalog, auto and MAX are
    // withheld.
    return role && (*role == UserRole::dev || *role == UserRole::admin || *role == UserRole::superAdmin);
}

// Changes members only. It neither stores nor notifies, so a caller that needs either must do it
// afterwards.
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

// Runs after m_selectedModelId is set, since that id decides everything here. Thinking is switched
// on whenever the model offers the toggle, even if the user had it off; fast mode is only ever
// switched off.
void AiAssistantComposer::resetModelSpecificSettingsForActiveModel()
{
    // What the model itself offers, whatever MAX mode hides in the panel.
    const AiModelSettingsCapabilities capabilities = AiModelCatalog::settingsCapabilitiesFor(false, m_selectedModelId);
    m_thinkingEnabled = capabilities.supportsThinkingToggle;
    if (capabilities.showEffort()) {
        // Keeps the current effort when the model offers it. With max held and a model that offers
        // medium but not max, the result is medium; without medium it is the first level listed.
        // first() needs a non-empty list, so this relies on showEffort() holding only when there
        // are levels.
        if (!capabilities.effortLevels.contains(m_modelEffort))
            m_modelEffort = capabilities.effortLevels.contains(AiModelEffort::medium) ? AiModelEffort::medium
                                                                                    : capabilities.effortLevels.first();
    } else {
        m_modelEffort = AiModelEffort::medium;
    }
    if (!capabilities.supportsFast)
        m_fastMode = false;
}

// Outside MAX this is the user's own setting. In MAX that setting is ignored and thinking is on
// exactly when the model offers it; with auto on, the catalog's default model is asked in place of
// the selected one. Passing false asks about the model itself, without what MAX hides.
bool AiAssistantComposer::thinkingEnabled() const
{
    if (!m_maxMode)
        return m_thinkingEnabled;
    if (m_autoModel)
        return AiModelCatalog::supportsThinkingToggleFor(false, AiModelCatalog::defaultModel().id);
    return AiModelCatalog::supportsThinkingToggleFor(false, m_selectedModelId);
}

AiModelEffort AiAssistantComposer::modelEffort() const
{
    // MAX forces the top effort only for an explicitly selected model that supports effort. With
    // auto on as well, a stored medium is still returned as medium.
    const bool forced = m_maxMode && !m_autoModel && AiModelCatalog::supportsEffortFor(false, m_selectedModelId);
    return forced ? AiModelEffort::max : m_modelEffort;
}

QString AiAssistantComposer::resolvedFirebaseModelId() const
{
    return AiModelCatalog::resolveFirebaseModelId(m_autoModel, m_selectedModelId);
}

QStringList AiAssistantComposer::effectiveSkillIds() const
{
    QStringList ids;
    if (!m_primarySkillId.isEmpty())
        ids << m_primarySkillId;
    // The primary skill, when there is one, comes first, followed by the add-ons in their stored
    // order.
    return ids + m_addonSkillIds;
}

// Recomputes the skills from the project type, the skill switch and the enabled custom folders, so
// it has to run after any of them changes.
void AiAssistantComposer::refreshEffectiveSkill(bool notify)
{
    const std::optional<QString> typeId = selectedProjectTypeId();
    QString primary;
    QStringList addons;
    // Without a project, or with the switch off, there is no primary skill and no default add-on,
    // but enabled custom skills are still added below.
    if (m_orvaneSkillEnabled && typeId) {
        primary = AiSkillCatalog::primarySkillIdForProject(*typeId);
        addons = AiSkillCatalog::defaultAddonSkillIdsForProject(*typeId);
    }
    for (const QString& folderId : std::as_const(m_enabledCustomSkillFolderIds)) {
        const QString skillId = AiCustomSkillHelper::toSkillId(folderId);
        if (m_discoveredCustomSkillIds.contains(skillId))
            addons << skillId;
    }
    // The same result leaves the revision alone, so repeated refreshes do not mark context data
    // stale for nothing. It also means that `notify` has an effect only when the skills changed.
    if (primary == m_primarySkillId && addons == m_addonSkillIds)
        return;
    m_primarySkillId = primary;
    m_addonSkillIds = addons;
    ++m_contextRevision; // stands for the context caches being invalidated
    if (notify)
        m_host.notifyUi();
}

void AiAssistantComposer::refreshDiscoveredCustomSkills(const QString& projectRoot, bool notify)
{
    m_discoveredCustomSkills = AiCustomSkillHelper::discover(projectRoot);
    m_discoveredCustomSkillIds.clear();
    for (const AiCustomSkill& skill : std::as_const(m_discoveredCustomSkills))
        m_discoveredCustomSkillIds.append(AiCustomSkillHelper::toSkillId(skill.folderName));
    // An enabled folder that is no longer discovered loses its enabled state, so it does not come
    // back enabled by itself when the folder reappears. The discovered ids must be rebuilt before
    // this, and the refresh must follow it, because both read them.
    m_enabledCustomSkillFolderIds.removeIf([this](const QString& folder) {
        return !m_discoveredCustomSkillIds.contains(AiCustomSkillHelper::toSkillId(folder));
    });
    refreshEffectiveSkill(false);
    // Notifies even when the effective skills stayed the same, since the discovered list also
    // feeds skillDisplayLabel().
    if (notify)
        m_host.notifyUi();
}

QString AiAssistantComposer::skillDisplayLabel() const
{
    const std::optional<QString> typeId = selectedProjectTypeId();
    return AiSkillAutoInfo::composerLabel(m_discoveredCustomSkills, m_enabledCustomSkillFolderIds,
                                          m_orvaneSkillEnabled && typeId.has_value(), typeId.value_or(QString()));
}

std::optional<QString> AiAssistantComposer::selectedProjectTypeId() const
{
    const std::optional<ProjectModel> project = m_host.selectedProject();
    if (!project)
        return std::nullopt;
    return project->typeId;
}

// --- Changing the choices ------------------------------------------------------

std::optional<ChatSessionModel> AiAssistantComposer::selectedChat() const
{
    // No neighbours, no selected id and an empty id all give no chat, so callers have a single
    // case to handle.
    if (!m_neighbours)
        return std::nullopt;
    const std::optional<QString> chatId = m_neighbours->selectedChatId();
    if (!chatId || chatId->isEmpty())
        return std::nullopt;
    return m_neighbours->chatById(*chatId);
}

void AiAssistantComposer::setAgentMode(AiAgentMode mode)
{
    // Compares with the mode shown now, not the preferred one. If auto is preferred and the chat
    // brought in ask, choosing ask again returns here and auto stays preferred.
    if (mode == m_agentMode)
        return;
    m_agentMode = mode;
    m_defaultAgentMode = mode;
    m_effectiveAgentMode = mode;
    persistSettings();
    persistAgentModeToSelectedChat();
    refreshEffectiveSkill();
    m_host.notifyUi();
}

void AiAssistantComposer::persistAgentModeToSelectedChat()
{
    const std::optional<ChatSessionModel> chat = selectedChat();
    const QString modeId = AiAgentModeX::id(m_agentMode);
    // Writes only on a real difference. A chat found here also means that m_neighbours is set,
    // because selectedChat() gives none without it.
    if (chat && chat->agentModeId != modeId)
        m_neighbours->updateChatAgentMode(chat->uid, modeId);
}

void AiAssistantComposer::applyAgentModeForChat(const QString& chatId)
{
    const std::optional<ChatSessionModel> chat = m_neighbours ? m_neighbours->chatById(chatId) : std::nullopt;
    QString modeId = chat ? chat->agentModeId : QString();
    // Chats stored before auto became the default follow the preferred mode.
    if (modeId == QLatin1String("agent") && m_defaultAgentMode == AiAgentMode::autoMode)
        modeId.clear();
    const AiAgentMode mode = modeId.isEmpty() ? m_defaultAgentMode : AiAgentModeX::fromId(modeId);
    if (mode == m_agentMode && (mode == AiAgentMode::autoMode || mode == m_effectiveAgentMode))
        return;
    m_agentMode = mode;
    // Auto takes the mode last routed for this chat, or stays auto when none was recorded; a
    // concrete mode is its own effective mode. The preferred mode is not touched, so visiting a
    // chat does not change what new settings are stored.
    m_effectiveAgentMode = mode == AiAgentMode::autoMode ? m_routeModes.value(chatId, AiAgentMode::autoMode) : mode;
    refreshEffectiveSkill(false);
}

void AiAssistantComposer::resetAgentModes()
{
    m_agentMode = m_defaultAgentMode;
    m_effectiveAgentMode = m_defaultAgentMode;
}

void AiAssistantComposer::setMaxMode(bool on)
{
    if (!usesFullAiModelCatalog() || on == m_maxMode)
        return;
    // Taken before the flag changes, because the snapshot includes a budget computed from the
    // flags. Taken later, it would describe the new choice as the old one.
    const ModelChoice previous = currentChoice();
    m_maxMode = on;
    if (on) {
        // What MAX forces for the model becomes the user's own setting too.
        if (thinkingEnabled())
            m_thinkingEnabled = true;
        // modelEffort() already sees MAX on here. With medium stored, auto off and a model that
        // supports effort, it returns max, max is stored, and it remains after MAX is switched off
        // again.
        if (modelEffort() == AiModelEffort::max)
            m_modelEffort = AiModelEffort::max;
    }
    persistSettings();
    m_host.notifyUi();
    reconcileBudgetLater(previous, &AiAssistantComposer::m_maxMode, on);
}

void AiAssistantComposer::setAutoModel(bool on)
{
    if (!usesFullAiModelCatalog() || on == m_autoModel)
        return;
    const ModelChoice previous = currentChoice();
    m_autoModel = on;
    persistSettings();
    m_host.notifyUi();
    reconcileBudgetLater(previous, &AiAssistantComposer::m_autoModel, on);
}

// The budget is computed from the current members and the selected chat, so this must be called
// before a setter changes any of them.
AiAssistantComposer::ModelChoice AiAssistantComposer::currentChoice() const
{
    return {m_autoModel, m_maxMode, m_selectedModelId, contextTokenBudget()};
}

// Puts the reconciliation off until the current work is done, after the toggle has been stored and
// shown. Switching on and then off before it runs skips the first call, whose value no longer
// matches; the second runs with the "on" choice as its previous one.
void AiAssistantComposer::reconcileBudgetLater(const ModelChoice& previous, bool AiAssistantComposer::*flag, bool value)
{
    // Skipped when a later toggle has changed the flag back before it runs.
    runAfterCurrentWork(nullptr, [this, alive = m_lifetime.token(), previous, flag, value] {
        // The lifetime token is tested first: the composer may be gone by now, and reading the
        // flag through `this` would then touch a destroyed object.
        if (!alive || this->*flag != value)
            return;
        ++m_contextRevision; // the context caches are stale
        reconcileBudget(previous);
    });
}

void AiAssistantComposer::reconcileBudget(const ModelChoice& previous)
{
    if (!m_neighbours)
        return;
    const std::optional<ChatSessionModel> chat = selectedChat();
    // A positive budget on the chat wins; otherwise the one in force before the change is used.
    // With 0 on the chat and 200000 before, 200000 is passed on.
    const qint64 chatBudget = chat && chat->contextTokenBudget > 0 ? chat->contextTokenBudget : previous.budget;
    m_neighbours->reconcileContextBudgetAfterModelChange(previous.autoModel, previous.maxMode, previous.modelId,
                                                         chatBudget);
}

// Has no check for an unchanged id: picking the same model again still resets its settings and
// moves it to the front of the recents. Auto is switched off, while MAX stays as it was.
void AiAssistantComposer::setSelectedModelId(const QString& modelId)
{
    const ModelChoice previous = currentChoice();
    m_autoModel = false;
    m_selectedModelId = AiModelCatalog::normalizeSelectedModelId(modelId);
    m_recentModelsCustomized = true;
    resetModelSpecificSettingsForActiveModel();
    // Comes before persistSettings() so that the new order of recents is stored with the model.
    recordRecentModel(modelId);
    persistSettings();
    ++m_contextRevision;
    m_host.notifyUi();
    // Runs at once, unlike the auto and MAX toggles, which put this step off.
    reconcileBudget(previous);
}

void AiAssistantComposer::setMemberModelTier(AiMemberModelTier tier)
{
    setSelectedModelId(AiMemberModelTierCatalog::modelIdFor(tier));
}

AiMemberModelTier AiAssistantComposer::memberModelTier() const
{
    // The tier is not stored. It is read back from the selected model id, so the two cannot drift
    // apart.
    return AiMemberModelTierCatalog::tierForModelId(m_selectedModelId);
}

void AiAssistantComposer::recordRecentModel(const QString& modelId)
{
    const QString id = AiModelCatalog::normalizeSelectedModelId(modelId);
    // An id the catalog does not know leaves the list as it is.
    if (!AiModelCatalog::findById(id))
        return;
    // Removing before prepending moves a known model instead of repeating it: with A, B, C held,
    // recording C gives C, A, B. Only a new model can push the oldest one off the end.
    m_recentModelIds.removeAll(id);
    m_recentModelIds.prepend(id);
    while (m_recentModelIds.size() > maxRecentModels)
        m_recentModelIds.removeLast();
}

bool AiAssistantComposer::supportsEffort() const
{
    // Passes the real MAX flag, so this answers what the panel may offer now. The model-specific
    // reset and the MAX getters pass false to learn what the model itself can do.
    return AiModelCatalog::supportsEffortFor(m_maxMode, m_selectedModelId);
}

bool AiAssistantComposer::supportsThinkingToggle() const
{
    return AiModelCatalog::supportsThinkingToggleFor(m_maxMode, m_selectedModelId);
}

bool AiAssistantComposer::supportsFast() const
{
    return AiModelCatalog::supportsFastFor(m_maxMode, m_selectedModelId);
}

void AiAssistantComposer::setModelEffort(AiModelEffort effort)
{
    // The gate is evaluated at the time of the call, so an effort sent while the setting is not
    // offered is dropped without a store write or a notification.
    if (changeBehindGate(supportsEffort(), m_modelEffort, effort))
        persistAndNotify();
}

void AiAssistantComposer::setThinkingEnabled(bool on)
{
    if (changeBehindGate(supportsThinkingToggle(), m_thinkingEnabled, on))
        persistAndNotify();
}

void AiAssistantComposer::setFastMode(bool on)
{
    if (changeBehindGate(supportsFast(), m_fastMode, on))
        persistAndNotify();
}

void AiAssistantComposer::persistAndNotify()
{
    persistSettings();
    m_host.notifyUi();
}

QString AiAssistantComposer::modelDisplayLabel() const
{
    return AiModelCatalog::displayLabel(m_autoModel, m_maxMode, !usesFullAiModelCatalog(), m_selectedModelId);
}

int AiAssistantComposer::contextTokenBudget() const
{
    const std::optional<ChatSessionModel> chat = selectedChat();
    // Clamped before narrowing to int: a negative budget becomes 0 and 3000000000 becomes
    // 2147483647 instead of wrapping. No chat gives 0 too.
    const int chatBudget = chat ? int(std::clamp<qint64>(chat->contextTokenBudget, 0, INT_MAX)) : 0;
    return AiModelCatalog::effectiveContextBudget(m_autoModel, m_maxMode, m_selectedModelId, chatBudget);
}

// --- Routing and notices ---------------------------------------------------------

std::optional<AiAgentMode> AiAssistantComposer::routeModeForChat(const QString& chatId) const
{
    const auto found = m_routeModes.constFind(chatId);
    // No value means that the chat was never routed, which differs from a recorded auto.
    return found == m_routeModes.cend() ? std::nullopt : std::optional(found.value());
}

void AiAssistantComposer::setRouteModeForChat(const QString& chatId, AiAgentMode mode)
{
    // Replaces any earlier route of the chat. The effective mode is not changed here;
    // applyAgentModeForChat() reads the entry when it applies the chat's mode.
    m_routeModes.insert(chatId, mode);
}

void AiAssistantComposer::showEffectiveModeNotice(bool composerIsAuto, AiAgentMode previous, AiAgentMode next,
                                                  bool suggestOnly)
{
    QString text;
    // The order of the tests decides: a suggestion wins over auto, and auto over the ask case.
    // With auto off and ask as the next mode, the text names the previous mode as the one not
    // switched to.
    if (suggestOnly)
        text = QStringLiteral("Agent suggests Plan mode");
    else if (composerIsAuto)
        text = QStringLiteral("Auto → ") + AiAgentModeX::label(next);
    else if (next == AiAgentMode::ask)
        text = QStringLiteral("Skipped switch to ") + AiAgentModeX::label(previous) + QStringLiteral(" Mode");
    else
        text = QStringLiteral("Switched to ") + AiAgentModeX::label(next) + QStringLiteral(" Mode");
    if (!m_modeNoticeTimer)
        m_modeNoticeTimer = AppClock::instance().createTimer();
    // Ends the countdown of an earlier notice, so that the new one gets its full duration.
    m_modeNoticeTimer->stop();
    m_modeNotice = text;
    m_modeNoticeTimer->start(modeNoticeDuration, false, [this, text] {
        if (m_modeNotice != text)
            return; // a newer notice owns the text
        m_modeNotice.reset();
        m_host.notifyUi();
    });
    m_host.notifyUi();
}

void AiAssistantComposer::showComposerNotice()
{
    // The sink is optional; without one the notice is dropped.
    if (m_noticeSink)
        m_noticeSink(worktreeNotice);
}

void AiAssistantComposer::initFirebaseForComposer()
{
    // Passes the id that auto and the selected model resolve to at the time of the call.
    m_contextTokens.bindModelId(resolvedFirebaseModelId());
}

void AiAssistantComposer::cancelModeNoticeTimer()
{
    // Ends only the countdown: the notice text stays set and the host is not told.
    if (m_modeNoticeTimer)
        m_modeNoticeTimer->stop();
}

AiAgentMode AiAssistantComposer::modeForTurn(const AiActiveTurnSession& turn) const
{
    // A mode fixed on the turn wins, so switching the composer or the chat does not change it for
    // that turn; the composer's effective mode is used only when the turn has none.
    return turn.effectiveAgentModeForTurn().value_or(m_effectiveAgentMode);
}
