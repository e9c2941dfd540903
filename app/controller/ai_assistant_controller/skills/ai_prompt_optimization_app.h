#pragma once
// The prompt optimisation's neighbours in the program: the assistant's chats,
// composer and billing, the signed-in account and the editor's open tabs.

#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"

class AiAssistantParts;

class AiPromptOptimizationApp final : public AiPromptOptimizationNeighbours {
public:
    explicit AiPromptOptimizationApp(AiAssistantParts& assistant) : m_assistant(assistant) {}

    bool hasOpenChatTab() const override;
    bool isSelectedChatBusy() const override;
    bool isSignedInUser() const override;
    QString promptText() const override;
    void setPromptText(const QString& text) override;
    AiAgentMode agentMode() const override;
    bool includeWorkspaceContext() const override;
    QStringList projectPaths() const override;
    QStringList openTabPaths() const override;
    std::optional<QString> activeFilePath() const override;
    QStringList attachmentFileNames() const override;
    std::optional<QString> insufficientTokensMessage(const QString& first, const QString& second) override;
    QString chargeSummary(const QString& first, const QString& second) override;
    QCoro::Task<std::pair<std::optional<QString>, QString>> billedCall(QString second, QString first) override;
    void notifyUi() override;

private:
    AiAssistantParts& m_assistant;
};
