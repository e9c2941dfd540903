#pragma once
// The prompt optimisation's neighbours in the program: the assistant's chats,
// composer and billing, the signed-in account and the editor's open tabs.

#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"

class AiAssistantBilling;
class AiAssistantChatList;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantHost;
class AiAssistantProjectFiles;
class AiAssistantTurns;

class AiPromptOptimizationApp final : public AiPromptOptimizationNeighbours {
public:
    // The chat list, the selected chat's turn, the composer and its draft, the project's files and the billing the
    // optimisation reads and charges, and the change notification.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChatList& chatList;
        AiAssistantComposer& composer;
        AiAssistantComposerDraft& composerDraft;
        AiAssistantTurns& turns;
        AiAssistantBilling& billing;
        AiAssistantProjectFiles& projectFiles;
    };

    explicit AiPromptOptimizationApp(Pieces pieces) : m_pieces(pieces) {}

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
    Pieces m_pieces;
};
