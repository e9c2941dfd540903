// The context window's summarizer in the application.
#include "controller/ai_assistant_controller/context/ai_conversation_summarizer_of_helpers.h"

#include "services/ai/context/ai_context_history_file_helper.h"

namespace {

AiConversationSummaryResult resultOf(const AiConversationSummary& summary)
{
    std::optional<AiCursorUsage> usage;
    if (summary.usage)
        usage = AiCursorUsage{summary.usage->inputTokens, summary.usage->outputTokens, summary.usage->cacheReadTokens,
                              0, 0};
    return {summary.summary, summary.throughMessageId, usage};
}

AiSummaryGeneration& generationOr(std::unique_ptr<AiSummaryGeneration>& own, AiSummaryGeneration* given)
{
    if (given)
        return *given;
    own = std::make_unique<AiSummaryGenerationOfSidecar>();
    return *own;
}

} // namespace

AiConversationSummarizerOfHelpers::AiConversationSummarizerOfHelpers(AiSummaryGeneration* generation)
    : m_helper(generationOr(m_ownGeneration, generation))
{
}

QCoro::Task<std::optional<AiConversationSummaryResult>>
AiConversationSummarizerOfHelpers::summarizeIncrementally(QString previousSummary, QList<MessageModel> messages,
                                                          QString modelId, QString workspaceRoot,
                                                          AiCursorTurnModelParams params)
{
    auto summarizing = m_helper.summarizeIncrementally(std::move(previousSummary), std::move(messages),
                                                       std::move(modelId), std::move(workspaceRoot), std::move(params));
    const std::optional<AiConversationSummary> summary = co_await summarizing;
    if (!summary)
        co_return std::nullopt;
    co_return resultOf(*summary);
}

AiConversationSummaryResult AiConversationSummarizerOfHelpers::compactDeterministic(const QString& previousSummary,
                                                                                  const QList<MessageModel>& messages)
{
    return resultOf(AiConversationSummaryHelper::compactDeterministic(previousSummary, messages));
}

QCoro::Task<void> AiConversationSummarizerOfHelpers::appendFoldedTurns(QString chatId, QList<MessageModel> messages)
{
    auto appending = AiContextHistoryFileHelper::appendFoldedTurns(std::move(chatId), std::move(messages));
    co_await appending;
}
