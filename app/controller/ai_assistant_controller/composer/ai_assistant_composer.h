#pragma once
// The composer's choices: agent mode, model (automatic or chosen), MAX, fast,
// thinking, effort and the recent models, stored across runs; the defaults
// forced on members; the values the turn engine derives from them; and the
// effective skills of the open project. Every change of a stored choice
// writes the whole set of keys at once; the composer mode follows the
// selected chat and is stored on the chat's document.

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/composer/ai_composer_settings_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "model/ai/ai_agent_mode.h"
#include "services/ai/context/ai_custom_skill_helper.h"
#include "services/ai/context/conversation_context_helper.h"
#include "services/ai/models/ai_model_catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AiActiveTurnSession;
class AppTimer;

class AiAssistantComposer {
public:
    static constexpr int maxRecentModels = 5;
    static constexpr std::chrono::seconds modeNoticeDuration{3};
    static inline const QString worktreeNotice =
        QStringLiteral("Initialized git for parallel agent editing in this project.");

    // Counts the context with `tokens`, which must outlive the composer.
    AiAssistantComposer(AiAssistantHost& host, AiTokenEstimator& tokens);
    ~AiAssistantComposer();
    // The chats, the chat document write and the budget (the controller's; tests set their own).
    void setSettingsNeighbours(AiComposerSettingsNeighbours* neighbours) { m_neighbours = neighbours; }
    AiAssistantComposer(const AiAssistantComposer&) = delete;
    AiAssistantComposer& operator=(const AiAssistantComposer&) = delete;

    // Reads the stored choices, migrating old values and forcing the member
    // defaults for the current role (at start; again after the role changed).
    void loadSettings();

    // --- Stored choices -------------------------------------------------------
    AiAgentMode agentMode() const { return m_agentMode; }
    AiAgentMode defaultAgentMode() const { return m_defaultAgentMode; }
    AiAgentMode effectiveAgentMode() const { return m_effectiveAgentMode; }
    // The mode a turn runs in: the one its routing chose, else the composer's.
    AiAgentMode modeForTurn(const AiActiveTurnSession& turn) const;
    const QString& selectedModelId() const { return m_selectedModelId; }
    // The token counts of the assistant's texts, by the composer's model.
    ConversationContextHelper& contextTokens() { return m_contextTokens; }
    const ConversationContextHelper& contextTokens() const { return m_contextTokens; }
    bool autoModel() const { return m_autoModel; }
    bool maxMode() const { return m_maxMode; }
    bool fastMode() const { return m_fastMode; }
    const QStringList& recentModelIds() const { return m_recentModelIds; }
    bool recentModelsCustomized() const { return m_recentModelsCustomized; }

    // --- Changing the choices (the mode menu and the model selector) ---------
    // Each notifies when it changed something.
    void setAgentMode(AiAgentMode mode);
    // The composer takes the mode of the chat that became the selected one; does not notify.
    void applyAgentModeForChat(const QString& chatId);
    // No chat is shown: the composer takes the preferred mode (an effective
    // mode of its own only with auto, which routes again). Does not notify.
    void resetAgentModes();
    void persistAgentModeToSelectedChat();
    // Staff only (the full catalog).
    void setMaxMode(bool on);
    void setAutoModel(bool on);
    void setSelectedModelId(const QString& modelId);
    void setMemberModelTier(AiMemberModelTier tier);
    AiMemberModelTier memberModelTier() const;
    void recordRecentModel(const QString& modelId);
    // Each acts only while its capability holds for the current MAX flag and model.
    void setModelEffort(AiModelEffort effort);
    void setThinkingEnabled(bool on);
    void setFastMode(bool on);
    bool supportsEffort() const;
    bool supportsThinkingToggle() const;
    bool supportsFast() const;
    QString modelDisplayLabel() const;

    // --- Routing and notices --------------------------------------------------
    // The last routed mode of a chat (set by the turn's routing).
    std::optional<AiAgentMode> routeModeForChat(const QString& chatId) const;
    void setRouteModeForChat(const QString& chatId, AiAgentMode mode);
    void setEffectiveAgentMode(AiAgentMode mode) { m_effectiveAgentMode = mode; }
    // The effective-mode notice, shown for 3 seconds; a newer one replaces it.
    void showEffectiveModeNotice(bool composerIsAuto, AiAgentMode previous, AiAgentMode next,
                                 bool suggestOnly = false);
    const std::optional<QString>& modeNotice() const { return m_modeNotice; }
    // The controller ends: the notice's timer is dropped.
    void cancelModeNoticeTimer();
    // Where the composer's short notices go (the panel sets it; none without a panel).
    void setNoticeSink(std::function<void(const QString&)> sink) { m_noticeSink = std::move(sink); }
    // The worktree set-up notice.
    void showComposerNotice();
    // Token estimates of the turn being prepared follow the composer's model.
    void initFirebaseForComposer();
    // The selected chat's effective context budget for the current choices.
    int contextTokenBudget() const;

    // --- Derived values -------------------------------------------------------
    // Staff see the whole model catalog; members the tier's models.
    bool usesFullAiModelCatalog() const;
    AiModelSettingsCapabilities modelSettingsCapabilities() const;
    // What a turn uses: MAX takes thinking and effort from the model.
    bool thinkingEnabled() const;
    AiModelEffort modelEffort() const;
    QString resolvedFirebaseModelId() const;

    // --- Skills ---------------------------------------------------------------
    bool canOpenSkillMenu() const { return selectedProjectTypeId().has_value(); }
    void refreshEffectiveSkill(bool notify = true);
    QStringList effectiveSkillIds() const;
    // Finds the custom skills of the project folder again; enabled folders
    // whose skill is gone are dropped from the enabled list.
    void refreshDiscoveredCustomSkills(const QString& projectRoot, bool notify = true);
    const QList<AiCustomSkill>& discoveredCustomSkills() const { return m_discoveredCustomSkills; }
    // The guidance in force, as the composer's guidance pill names it.
    QString skillDisplayLabel() const;
    // The project's skill choices: the built-in standards and the enabled custom folders.
    bool orvaneSkillEnabled() const { return m_orvaneSkillEnabled; }
    const QStringList& enabledCustomSkillFolderIds() const { return m_enabledCustomSkillFolderIds; }
    void setSkillChoices(bool orvaneSkillEnabled, const QStringList& enabledFolders)
    {
        m_orvaneSkillEnabled = orvaneSkillEnabled;
        m_enabledCustomSkillFolderIds = enabledFolders;
    }
    // Raised whenever what the agent's context is built from changed.
    qint64 contextRevision() const { return m_contextRevision; }
    // A turn's context is being prepared: the cached context figures are stale.
    void raiseContextRevision() { ++m_contextRevision; }

    // Choices a test sets directly, and the stored values behind the derived ones.
    class Testing;

private:
    // The choices a model change starts from.
    struct ModelChoice {
        bool autoModel;
        bool maxMode;
        QString modelId;
        int budget;
    };

    void persistSettings();
    void persistAndNotify();
    std::optional<ChatSessionModel> selectedChat() const;
    ModelChoice currentChoice() const;
    // After a MAX or automatic-model toggle, once the current work is done,
    // unless `flag` no longer holds `value` by then.
    void reconcileBudgetLater(const ModelChoice& previous, bool AiAssistantComposer::*flag, bool value);
    void reconcileBudget(const ModelChoice& previous);
    void applyMemberComposerDefaultsIfNeeded();
    void resetModelSpecificSettingsForActiveModel();
    std::optional<QString> selectedProjectTypeId() const;

    AiAssistantHost& m_host;
    ConversationContextHelper m_contextTokens;
    AiComposerSettingsNeighbours* m_neighbours = nullptr;
    std::function<void(const QString&)> m_noticeSink;
    AiAgentMode m_agentMode = AiAgentMode::autoMode;
    AiAgentMode m_defaultAgentMode = AiAgentMode::autoMode;
    AiAgentMode m_effectiveAgentMode = AiAgentMode::autoMode;
    QString m_selectedModelId;
    bool m_autoModel = true;
    bool m_maxMode = false;
    bool m_fastMode = false;
    bool m_thinkingEnabled = true;
    AiModelEffort m_modelEffort = AiModelEffort::medium;
    QStringList m_recentModelIds;
    bool m_recentModelsCustomized = false;
    bool m_orvaneSkillEnabled = true;
    QStringList m_enabledCustomSkillFolderIds;
    QStringList m_discoveredCustomSkillIds;
    QList<AiCustomSkill> m_discoveredCustomSkills;
    QString m_primarySkillId;
    QStringList m_addonSkillIds;
    qint64 m_contextRevision = 0;
    QHash<QString, AiAgentMode> m_routeModes;
    std::optional<QString> m_modeNotice;
    std::unique_ptr<AppTimer> m_modeNoticeTimer;
    // Deferred work checks that the composer still stands.
    LifetimeGuard m_lifetime;
};

class AiAssistantComposer::Testing {
public:
    explicit Testing(AiAssistantComposer& composer) : m_composer(composer) {}
    QString& selectedModelId() { return m_composer.m_selectedModelId; }
    bool& autoModel() { return m_composer.m_autoModel; }
    bool& maxMode() { return m_composer.m_maxMode; }
    // The user's own switch and effort, before MAX overrides them.
    bool& thinkingEnabled() { return m_composer.m_thinkingEnabled; }
    AiModelEffort& modelEffort() { return m_composer.m_modelEffort; }

private:
    AiAssistantComposer& m_composer;
};
