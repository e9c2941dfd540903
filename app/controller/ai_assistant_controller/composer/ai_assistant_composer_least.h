#pragma once
// The composer's settings and passes that have not landed, with least
// behaviour: no prompt is being rewritten (the prompt optimisation), the
// project-skills setting is on, and nothing of the skills follows the signed-in
// account (the project skill settings).

namespace AiAssistantComposerLeast {
inline bool isOptimizingPrompt()
{
    return false;
}
inline bool projectSkillsEnabled()
{
    return true;
}
inline void reconcileSkillForAccount() {}
} // namespace AiAssistantComposerLeast
