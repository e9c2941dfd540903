/*
 * Three coroutines that answer without awaiting anything: preflight ignores its text and returns
 * the notice, regenerate yields no text, and confirm declines.
 */
#include "widgets/project_editor_view/ai_assistant/ai_prompt_optimization_least.h"

namespace AiPromptOptimizationLeast {

QCoro::Task<AiAssistantPanelAssistant::OptimizationPreflight> preflight(QString)
{
    co_return AiAssistantPanelAssistant::OptimizationPreflight{notAvailableText, std::nullopt};
}

QCoro::Task<std::optional<QString>> regenerate()
{
    co_return std::nullopt;
}

QCoro::Task<bool> confirm(QString)
{
    co_return false;
}

} // namespace AiPromptOptimizationLeast
