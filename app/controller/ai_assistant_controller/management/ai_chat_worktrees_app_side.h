#pragma once
// The chat worktrees' side in the running program: the IDE session's project
// folder, the apply as a visible IDE task, the assistant's file copy and the
// cloud sync and IDE session told about the applied files.

#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"

class AiAssistantContextParts;

class ApplicationChatWorktreesSide final : public AiChatWorktreesSide {
public:
    // The controller's file copy is read only once the controller is made.
    explicit ApplicationChatWorktreesSide(AiAssistantContextParts& contextParts) : m_contextParts(contextParts) {}

    std::optional<QString> projectFolder() const override;
    QCoro::Task<AiWorktreeApplyResult>
    runApplyTask(std::function<QCoro::Task<AiWorktreeApplyResult>()> apply) override;
    QCoro::Task<void> reloadDiskFileModels() override;
    void noteAppliedPath(const QString& path, const QString& projectId) override;
    void notifyLocalDiskWrite() override;

private:
    AiAssistantContextParts& m_contextParts;
};
