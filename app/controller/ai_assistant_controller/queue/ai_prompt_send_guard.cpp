/*
 * Turns the state behind the gate into one refusal text or none. The checks run in a fixed order
 * and stop at the first that fails, so with several blocks at once the user sees a single reason.
 */
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"

#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"

namespace AiPromptSendGuard {

std::optional<QString> openConversationRefusal(const AiSendGate& gate)
{
    if (!gate.hasOpenChatTab())
        return noConversation;
    return std::nullopt;
}

std::optional<QString> workspaceRefusal(const AiSendGate& gate)
{
    if (!gate.mayEditProject())
        return viewOnly;
    if (std::optional<QString> reason = gate.indexSendBlockReason())
        return reason;
    // A missing id and an empty id both count as no selection.
    if (gate.selectedChatId().value_or(QString()).isEmpty())
        return noConversation;
    return std::nullopt;
}

std::optional<QString> turnStartRefusal(const AiSendGate& gate)
{
    if (std::optional<QString> refusal = openConversationRefusal(gate))
        return refusal;
    return workspaceRefusal(gate);
}

} // namespace AiPromptSendGuard
