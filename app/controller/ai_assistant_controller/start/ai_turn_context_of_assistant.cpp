/*
 * Passes context requests on to the context window and the generated artifacts, both looked up at
 * the time of the call.
 */
#include "controller/ai_assistant_controller/start/ai_turn_context_of_assistant.h"

#include "controller/ai_assistant_controller/context/ai_assistant_context_window.h"
#include "controller/ai_assistant_controller/artifacts/ai_generated_artifacts.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_parts.h"
#include "infra/crash/guarded_scope.h"

void AiTurnContextOfAssistant::invalidateContextCaches()
{
    m_assistant.contextWindow().invalidateContextCaches();
}

// The back-fill is a task, and GuardedScope takes it over so that this plain function can return
// at once.
void AiTurnContextOfAssistant::maybeBackfillArtifactsFromHistory()
{
    GuardedScope::start(m_assistant.generatedArtifacts().maybeBackfillArtifactsFromHistory());
}

void AiTurnContextOfAssistant::endTranscriptHydrate()
{
    m_assistant.contextWindow().endTranscriptHydrate();
}
