/*
 * Gathers the finished turn's answer, prompt, paths, plan and composer chips into one outcome and
 * folds it into the stored working memory.
 */
#include "controller/ai_assistant_controller/context/ai_turn_context_after_app.h"

#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "services/ai/context/ai_context_working_memory_helper.h"

std::optional<QVariantMap> AiTurnContextAfterTurnOfWindow::workingMemoryAfterTurn(const AiTurnMemoryInput& input)
{
    AiContextWorkingMemoryHelper::TurnOutcome turn;
    turn.assistantSummary = AiContextWorkingMemoryHelper::summarizeAssistantForMemory(input.responseText);
    turn.composerChips = m_draft.composerContextChips();
    turn.chatEditedPaths = input.editedPaths;
    turn.openFilePath = input.openFilePath;
    // The plan pointer refers into the input, so the outcome must not outlive this call.
    turn.plan = input.plan ? &*input.plan : nullptr;
    turn.turnTouches = input.lastTouches;
    turn.userMessage = input.userPrompt;
    const AiContextWorkingMemory next = AiContextWorkingMemoryHelper::updateFromTurn(
        AiContextWorkingMemory::fromMap(input.currentMemory), turn);
    // An empty memory is reported as none, not as an empty map.
    if (next.isEmpty())
        return std::nullopt;
    return next.toMap();
}
