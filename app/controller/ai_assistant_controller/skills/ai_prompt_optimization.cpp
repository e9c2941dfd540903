/*
 * Checks whether a composer draft may be rewritten, prices the rewrite and runs it as one billed
 * model call. Both entry points use the same guard and build the request the same way, so an
 * unchanged draft and context are quoted on the texts that are later sent. The preflight changes
 * no state, while the rewrite holds m_optimizing across its suspended call.
 */
#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"

#include "services/ai/context/ai_composer_mention_formatter.h"
#include "services/ai/turn/ai_prompt_regeneration_helper.h"

#include <QDebug>

#include <exception>

namespace {

PromptOptimizationRequest requestFor(AiPromptOptimizationNeighbours& n, const QString& draft)
{
    return AiPromptRegenerationHelper::composeRequest(n.agentMode(), n.includeWorkspaceContext(), draft,
                                                      n.openTabPaths(), n.projectPaths(), n.activeFilePath());
}

} // namespace

// The order decides which text the user sees: a missing chat tab comes before an empty draft, and
// a busy state hides the sign-in hint. A null result has two meanings, so callers test skip next:
// true means stop silently, false means go on.
std::optional<QString> AiPromptOptimization::guard(const QString& draft, bool& skip) const
{
    skip = false;
    if (!m_neighbours.hasOpenChatTab())
        return noChatText;
    if (draft.trimmed().isEmpty())
        return emptyDraftText;
    if (m_optimizing || m_neighbours.isSelectedChatBusy()) {
        skip = true;
        return std::nullopt;
    }
    if (!m_neighbours.isSignedInUser())
        return signInText;
    return std::nullopt;
}

QCoro::Task<AiPromptOptimization::Preflight> AiPromptOptimization::preflight(QString draft)
{
    bool skip = false;
    if (const std::optional<QString> refusal = guard(draft, skip))
        co_return Preflight{refusal, std::nullopt};
    if (skip)
        co_return Preflight{};
    try {
        const PromptOptimizationRequest request = requestFor(m_neighbours, draft.trimmed());
        if (const std::optional<QString> low =
                m_neighbours.insufficientTokensMessage(request.systemPrompt, request.userText))
            co_return Preflight{low, std::nullopt};
        co_return Preflight{std::nullopt, m_neighbours.chargeSummary(request.systemPrompt, request.userText)};
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.preflightPromptOptimization:" << error.what();
    }
    co_return Preflight{failedText, std::nullopt};
}

QCoro::Task<std::optional<QString>> AiPromptOptimization::regenerate()
{
    const QString draft = m_neighbours.promptText().trimmed();
    bool skip = false;
    if (const std::optional<QString> refusal = guard(draft, skip))
        co_return refusal;
    if (skip)
        co_return std::nullopt;
    // Set before the first suspension, so a second request arriving meanwhile ends in guard with
    // skip.
    m_optimizing = true;
    m_neighbours.notifyUi();
    std::optional<QString> result;
    try {
        const PromptOptimizationRequest request = requestFor(m_neighbours, draft);
        if (const std::optional<QString> low =
                m_neighbours.insufficientTokensMessage(request.systemPrompt, request.userText)) {
            result = low;
        } else {
            // The user text goes first and the system prompt second, the reverse of the two
            // pricing calls. Both are QString, so a swap would still compile.
            auto calling = m_neighbours.billedCall(request.userText, request.systemPrompt);
            const auto [billingError, answer] = co_await calling;
            if (billingError) {
                result = billingError;
            } else if (const std::optional<QString> cleaned = AiPromptRegenerationHelper::parseOptimizedResponse(answer)) {
                m_neighbours.setPromptText(AiComposerMentionFormatter::normalizeKnownPaths(
                    m_neighbours.attachmentFileNames(), m_neighbours.projectPaths(), *cleaned));
            } else {
                result = failedText;
            }
        }
    } catch (const std::exception& error) {
        qWarning().noquote() << "ControllerAiAssistant.regeneratePromptWithAi:" << error.what();
        result = failedText;
    }
    // Caught exceptions arrive here too; a flag left true would make guard skip later requests.
    m_optimizing = false;
    m_neighbours.notifyUi();
    co_return result;
}
