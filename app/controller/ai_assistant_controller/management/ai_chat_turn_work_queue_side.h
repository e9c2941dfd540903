#pragma once
// A chat's turn work as the tabs see it: its prompt queue is the prompt
// queue's, its artifact back-fill the generated artifacts'; whether it works
// in an isolated worktree is the chat worktrees'.

#include "controller/ai_assistant_controller/project/ai_chat_worktrees.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/chats/ai_chat_list_neighbours.h"
#include "controller/ai_assistant_controller/artifacts/ai_generated_artifacts.h"

class AiChatTurnWorkQueueSide final : public AiChatTurnWorkSide {
public:
    AiChatTurnWorkQueueSide(AiAssistantPromptQueue& queue, AiGeneratedArtifacts& artifacts,
                            const AiChatWorktrees& worktrees)
        : m_queue(queue), m_artifacts(artifacts), m_worktrees(worktrees)
    {
    }
    bool dropPromptQueue(const QString& chatId) override { return m_queue.dropPromptQueue(chatId); }
    void prunePromptQueuesForClosedTabs(const QStringList& openTabIds) override
    {
        m_queue.prunePromptQueuesForClosedTabs(openTabIds);
    }
    void markPromptQueuesChanged() override { m_queue.markPromptQueuesChanged(); }
    bool worktreeIsolatedForChat(const QString& chatId) const override { return m_worktrees.worktreeIsolatedForChat(chatId); }
    void forgetArtifactBackfill(const QString& chatId) override { m_artifacts.forgetBackfill(chatId); }

private:
    AiAssistantPromptQueue& m_queue;
    AiGeneratedArtifacts& m_artifacts;
    const AiChatWorktrees& m_worktrees;
};
