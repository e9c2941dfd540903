#pragma once
// A chat's turn work as the tabs see it: its prompt queue is the prompt
// queue's; until the per-chat worktrees and the artifact back-fills land, no
// chat works in an isolated worktree and none waits for a back-fill.

#include "controller/ai_assistant_controller/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/ai_chat_list_neighbours.h"

class AiChatTurnWorkQueueSide final : public AiChatTurnWorkSide {
public:
    explicit AiChatTurnWorkQueueSide(AiAssistantPromptQueue& queue) : m_queue(queue) {}
    bool dropPromptQueue(const QString& chatId) override { return m_queue.dropPromptQueue(chatId); }
    void prunePromptQueuesForClosedTabs(const QStringList& openTabIds) override
    {
        m_queue.prunePromptQueuesForClosedTabs(openTabIds);
    }
    void markPromptQueuesChanged() override { m_queue.markPromptQueuesChanged(); }
    bool worktreeIsolatedForChat(const QString&) const override { return false; }
    void forgetArtifactBackfill(const QString&) override {}

private:
    AiAssistantPromptQueue& m_queue;
};
