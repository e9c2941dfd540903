#pragma once
// Least form of the conversation summarizer until the summary helper and the
// recoverable history file land: no model request is made (the summary is the
// deterministic digest, without usage), and the folded messages stay in the
// chat's transcript only (no history file is written).

#include "controller/ai_assistant_controller/ai_context_window_neighbours.h"

class AiConversationSummaryLeast final : public AiConversationSummarizer {
public:
    // The digest's limits: a message line and the whole summary.
    static constexpr qsizetype lineLimit = 400;
    static constexpr qsizetype summaryLimit = 12000;

    QCoro::Task<std::optional<AiConversationSummaryResult>>
    summarizeIncrementally(QString previousSummary, QList<MessageModel> messages, QString modelId,
                           QString workspaceRoot, AiCursorTurnModelParams params) override;
    AiConversationSummaryResult compactDeterministic(const QString& previousSummary,
                                                     const QList<MessageModel>& messages) override;
    QCoro::Task<void> appendFoldedTurns(QString chatId, QList<MessageModel> messages) override;
};
