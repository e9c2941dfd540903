#pragma once
// The composer toolbar's source as the application has it: the composer's
// choices of ControllerAiAssistant, its billing settings and context budget,
// and the project folder of the workbench session.

#include "widgets/project_editor_view/ai_assistant/composer/ai_composer_toolbar_source.h"

class ControllerAiAssistant;
class ControllerIdeSession;
struct AiSkillSettingsInputs;

class AiComposerToolbarSourceAdapter final : public AiComposerToolbarSource {
    Q_OBJECT
public:
    // Without a session there is no project folder to watch.
    AiComposerToolbarSourceAdapter(ControllerAiAssistant& assistant, ControllerIdeSession* session,
                                   QObject* parent = nullptr);

    AiAgentMode agentMode() const override;
    QString modelDisplayLabel() const override;
    QString skillDisplayLabel() const override;
    bool canOpenSkillMenu() const override;
    AiBillingSettings billingSettings() const override;
    AiComposerModelState modelState() const override;
    void setAgentMode(AiAgentMode mode) override;
    void setAutoModel(bool on) override;
    void setMaxMode(bool on) override;
    void setSelectedModelId(const QString& modelId) override;
    void setMemberModelTier(AiMemberModelTier tier) override;
    void setContextBudgetTier(const QString& tierId) override;
    void setFastMode(bool on) override;
    void setThinkingEnabled(bool on) override;
    void setModelEffort(AiModelEffort effort) override;
    QString projectRootPath() const override;
    int diskRevision() const override;
    void refreshCustomSkills() override;
    QCoro::Task<void> openSkillSettings(QWidget* anchor) override;

    // What the guidance panel shows of the assistant.
    AiSkillSettingsInputs skillSettingsInputs() const;

private:
    ControllerAiAssistant& m_assistant;
    ControllerIdeSession* m_session;
};
