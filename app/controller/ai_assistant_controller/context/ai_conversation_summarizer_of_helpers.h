#pragma once
// The context window's summarizer in the application: the conversation
// summary helper over a one-shot generation, and the chat's recoverable
// history file for the folded messages.

#include "controller/ai_assistant_controller/context/ai_context_window_neighbours.h"
#include "services/ai/agent/ai_conversation_summary_helper.h"

#include <memory>

class AiConversationSummarizerOfHelpers final : public AiConversationSummarizer {
public:
    // The generation of the sidecar when none is given.
    explicit AiConversationSummarizerOfHelpers(AiSummaryGeneration* generation = nullptr);

    QCoro::Task<std::optional<AiConversationSummaryResult>>
    summarizeIncrementally(QString previousSummary, QList<MessageModel> messages, QString modelId,
                           QString workspaceRoot, AiCursorTurnModelParams params) override;
    QCoro::Task<AiConversationSummaryResult> compactDeterministic(QString previousSummary,
                                                                  QList<MessageModel> messages) override;
    QCoro::Task<void> appendFoldedTurns(QString chatId, QList<MessageModel> messages) override;

private:
    std::unique_ptr<AiSummaryGeneration> m_ownGeneration;
    AiConversationSummaryHelper m_helper;
};
