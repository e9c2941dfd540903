#pragma once
// The assistant's context as the transcript loader, the project files, the
// file revert, the turn finish and the stop path reach it: the context
// window's caches and the usage-chip refresh deferred for a transcript load,
// and the artifact back-fill once a transcript was rebuilt from the document
// store.

#include "controller/ai_assistant_controller/chats/ai_assistant_session_neighbours.h"

class AiAssistantParts;

class AiTurnContextOfAssistant final : public AiTurnContextNeighbour {
public:
    // The pieces are reached when called (they are made after this).
    explicit AiTurnContextOfAssistant(AiAssistantParts& assistant) : m_assistant(assistant) {}

    void invalidateContextCaches() override;
    // Starts the back-fill; nobody waits for it.
    void maybeBackfillArtifactsFromHistory() override;
    void endTranscriptHydrate() override;

private:
    AiAssistantParts& m_assistant;
};
