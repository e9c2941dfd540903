// The context window's summarizer in the application.
#include "controller/ai_assistant_controller/context/ai_conversation_summarizer_of_helpers.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "services/ai/context/ai_context_history_file_helper.h"

namespace {

// Usage of 1200 input, 300 output and 800 cache-read tokens becomes {1200, 300, 800, 0, 0}; the
// last two figures are not taken from the summary. Missing usage stays none, so it can be told
// from a request that used zero tokens.
AiConversationSummaryResult resultOf(const AiConversationSummary& summary)
{
    std::optional<AiCursorUsage> usage;
    if (summary.usage)
        usage = AiCursorUsage{summary.usage->inputTokens, summary.usage->outputTokens, summary.usage->cacheReadTokens,
                              0, 0};
    return {summary.summary, summary.throughMessageId, usage};
}

// The agent runtime's generation, looked up when a summary is asked for.
class SummaryGenerationOfAgentRuntime final : public AiSummaryGeneration {
public:
    QCoro::Task<CursorMetaGenerateResult> generate(QString agentMode, QString modelId, QString workspaceRoot,
                                                   QString systemPrompt, QString userPrompt,
                                                   AiCursorTurnModelParams params,
                                                   std::chrono::milliseconds timeout) override
    {
        // The runtime is read on each call, so constructing the summarizer does not touch it. The
        // wrapper is a local of this coroutine and lives until the await below is done.
        AiSummaryGenerationOfSidecar generation(appContainer().read(cursorAgentRuntime).metaGenerate());
        auto generating = generation.generate(std::move(agentMode), std::move(modelId), std::move(workspaceRoot),
                                              std::move(systemPrompt), std::move(userPrompt), std::move(params), timeout);
        co_return co_await generating;
    }
};

// A given generation is only borrowed and must outlive the summarizer; `own` then stays null.
// Otherwise `own` keeps the new object alive behind the returned reference.
AiSummaryGeneration& generationOr(std::unique_ptr<AiSummaryGeneration>& own, AiSummaryGeneration* given)
{
    if (given)
        return *given;
    own = std::make_unique<SummaryGenerationOfAgentRuntime>();
    return *own;
}

} // namespace

// `m_ownGeneration` is filled while `m_helper` is being initialized, so it must stay declared
// before `m_helper`. With the order swapped, the assignment would reach a pointer not yet
// constructed.
AiConversationSummarizerOfHelpers::AiConversationSummarizerOfHelpers(AiSummaryGeneration* generation)
    : m_helper(generationOr(m_ownGeneration, generation))
{
}

QCoro::Task<std::optional<AiConversationSummaryResult>>
AiConversationSummarizerOfHelpers::summarizeIncrementally(QString previousSummary, QList<MessageModel> messages,
                                                          QString modelId, QString workspaceRoot,
                                                          AiCursorTurnModelParams params)
{
    // The task runs on `m_helper`, so this summarizer must stay alive until the task completes.
    auto summarizing = m_helper.summarizeIncrementally(std::move(previousSummary), std::move(messages),
                                                       std::move(modelId), std::move(workspaceRoot), std::move(params));
    const std::optional<AiConversationSummary> summary = co_await summarizing;
    if (!summary)
        co_return std::nullopt;
    co_return resultOf(*summary);
}

QCoro::Task<AiConversationSummaryResult>
AiConversationSummarizerOfHelpers::compactDeterministic(QString previousSummary, QList<MessageModel> messages)
{
    // A static helper call: neither `m_helper` nor a generation takes part, and unlike the model
    // request it has no "none" outcome.
    auto digesting =
        AiConversationSummaryHelper::compactDeterministicInBackground(std::move(previousSummary), std::move(messages));
    const AiConversationSummary digest = co_await digesting;
    co_return resultOf(digest);
}

QCoro::Task<void> AiConversationSummarizerOfHelpers::appendFoldedTurns(QString chatId, QList<MessageModel> messages)
{
    // Nothing is caught here, so an exception from the append reaches whoever awaits this task.
    auto appending = AiContextHistoryFileHelper::appendFoldedTurns(std::move(chatId), std::move(messages));
    co_await appending;
}
