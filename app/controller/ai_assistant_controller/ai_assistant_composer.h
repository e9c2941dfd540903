#pragma once
// The composer's choices: agent mode, model (automatic or chosen), MAX, fast,
// thinking, effort and the recent models, stored across runs; the defaults
// forced on members; the values the turn engine derives from them; and the
// effective skills of the open project.
//
// Not built yet (least behaviour here): no draft or chips are kept, and no
// setting is changed from the composer, so nothing is written back except
// by the migrations of a load.

#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "model/ai/ai_agent_mode.h"
#include "services/ai/ai_model_catalog.h"

#include <QString>
#include <QStringList>

#include <optional>

class AiAssistantComposer {
public:
    static constexpr int maxRecentModels = 5;

    explicit AiAssistantComposer(AiAssistantHost& host);
    AiAssistantComposer(const AiAssistantComposer&) = delete;
    AiAssistantComposer& operator=(const AiAssistantComposer&) = delete;

    // Reads the stored choices, migrating old values and forcing the member
    // defaults for the current role (at start; again after the role changed).
    void loadSettings();

    // --- Stored choices -------------------------------------------------------
    AiAgentMode agentMode() const { return m_agentMode; }
    AiAgentMode defaultAgentMode() const { return m_defaultAgentMode; }
    AiAgentMode effectiveAgentMode() const { return m_effectiveAgentMode; }
    const QString& selectedModelId() const { return m_selectedModelId; }
    bool autoModel() const { return m_autoModel; }
    bool maxMode() const { return m_maxMode; }
    bool fastMode() const { return m_fastMode; }
    const QStringList& recentModelIds() const { return m_recentModelIds; }
    bool recentModelsCustomized() const { return m_recentModelsCustomized; }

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
    // Raised whenever what the agent's context is built from changed.
    qint64 contextRevision() const { return m_contextRevision; }

    // Choices a test sets directly, and the stored values behind the derived ones.
    class Testing;

private:
    void persistSettings();
    void applyMemberComposerDefaultsIfNeeded();
    void resetModelSpecificSettingsForActiveModel();
    std::optional<QString> selectedProjectTypeId() const;

    AiAssistantHost& m_host;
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
    QString m_primarySkillId;
    QStringList m_addonSkillIds;
    qint64 m_contextRevision = 0;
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
