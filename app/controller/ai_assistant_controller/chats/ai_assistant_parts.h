#pragma once
// The assistant's parts as the controller's own files that compose them see
// each other: the adapters and pieces of the sub-folders (billing, stop,
// start, road, management, recovery, skills, artifacts) take this in their
// constructor instead of the controller, and include the header of each part
// they use. ControllerAiAssistant implements it privately: the screens never
// see it, and tests reach the parts through ControllerAiAssistant::Testing.
//
// A part is reached when it is used, not when its user is made: some of them
// are made after the adapters that use them (the turn start's parts after the
// stream display's sides).

#include <optional>

class AiAssistantAgentQuestions;
class AiAssistantAgentRun;
class AiAssistantBilling;
class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantContextBudget;
class AiAssistantContextWindow;
class AiAssistantConversationContext;
class AiAssistantDelivery;
class AiAssistantLiveDraft;
class AiAssistantOutgoingContext;
class AiAssistantProjectFiles;
class AiAssistantPromptQueue;
class AiAssistantProjectLoad;
class AiAssistantPromptSend;
class AiAssistantSession;
class AiAssistantStopPath;
class AiAssistantStreamDisplay;
class AiAssistantStreamEvents;
class AiAssistantTranscriptLoader;
class AiAssistantTurnFinish;
class AiAssistantTurns;
class AiChatMessageEdits;
class AiChatMessageState;
class AiGeneratedArtifacts;
class AiPromptQueueDrain;
class AiSaveCoordinator;
class AiSurfaceNotifier;
class QObject;
struct ProjectModel;

class AiAssistantParts {
public:
    virtual ~AiAssistantParts() = default;

    // The change notification of the whole assistant and of its surfaces.
    virtual void notifyUi() = 0;
    virtual void notifyUiImmediate() = 0;
    virtual AiSurfaceNotifier& streamSurface() = 0;
    virtual void notifyUsageChip() = 0;
    virtual std::optional<ProjectModel> selectedProject() const = 0;
    // The object whose life bounds the parts' deferred work (the controller).
    virtual QObject& lifetime() = 0;

    // What the controller itself answers over its parts.
    virtual bool isOptimizingPrompt() const = 0;
    virtual bool appliesProjectArtifacts() = 0;
    // Reads the project's files from disk again (a failure is logged).
    virtual void reloadDiskFileModels() = 0;

    // The parts.
    virtual AiAssistantChats& chats() = 0;
    virtual AiAssistantChatList& chatList() = 0;
    virtual AiAssistantComposer& composer() = 0;
    virtual AiAssistantComposerDraft& composerDraft() = 0;
    virtual AiAssistantTurns& turns() = 0;
    virtual AiAssistantDelivery& delivery() = 0;
    virtual AiAssistantBilling& billing() = 0;
    virtual AiAssistantStreamEvents& streamEvents() = 0;
    virtual AiAssistantStreamDisplay& streamDisplay() = 0;
    virtual AiAssistantAgentRun& agentRun() = 0;
    virtual AiAssistantContextBudget& contextBudget() = 0;
    virtual AiAssistantStopPath& stopPath() = 0;
    virtual AiAssistantAgentQuestions& agentQuestions() = 0;
    virtual AiAssistantTranscriptLoader& transcript() = 0;
    virtual AiAssistantLiveDraft& liveDraft() = 0;
    virtual AiAssistantSession& session() = 0;
    virtual AiAssistantProjectFiles& projectFiles() = 0;
    virtual AiAssistantTurnFinish& turnFinish() = 0;
    virtual AiAssistantConversationContext& conversationContext() = 0;
    virtual AiAssistantOutgoingContext& outgoingContext() = 0;
    virtual AiAssistantPromptSend& promptSend() = 0;
    virtual AiAssistantPromptQueue& promptQueue() = 0;
    virtual AiPromptQueueDrain& promptQueueDrain() = 0;
    virtual AiAssistantProjectLoad& projectLoad() = 0;
    virtual AiAssistantContextWindow& contextWindow() = 0;
    virtual AiSaveCoordinator& saveCoordinator() = 0;
    virtual AiChatMessageState& messageState() = 0;
    virtual AiChatMessageEdits& messageEdits() = 0;
    virtual AiGeneratedArtifacts& generatedArtifacts() = 0;
};
