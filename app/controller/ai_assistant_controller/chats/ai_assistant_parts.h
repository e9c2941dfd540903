#pragma once
// The assistant's parts as the neighbours the controller makes before the
// parts they use reach them: each takes the role interface of what it reads
// and reaches a part when it is used, not when it is made (the composer's
// neighbours come before the context window and the budget, the context
// sources before the project's files). ControllerAiAssistant implements both
// privately: the screens never see them, and tests reach them through
// ControllerAiAssistant::Testing. Every piece made after its parts is handed
// those parts themselves instead.

#include <optional>

class AiAssistantBilling;
class AiAssistantChatList;
class AiAssistantChats;
class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantContextBudget;
class AiAssistantContextWindow;
class AiAssistantLiveDraft;
class AiAssistantProjectFiles;
class AiAssistantSession;
class AiAssistantStreamEvents;
class AiAssistantTurns;
struct ProjectModel;

// The chats, the composer and the running turns, with the assistant's change
// notification and the open project.
class AiAssistantChatParts {
public:
    virtual ~AiAssistantChatParts() = default;

    virtual void notifyUi() = 0;
    virtual void notifyUiImmediate() = 0;
    virtual void notifyUsageChip() = 0;
    virtual std::optional<ProjectModel> selectedProject() const = 0;

    virtual AiAssistantChats& chats() = 0;
    virtual AiAssistantChatList& chatList() = 0;
    virtual AiAssistantSession& session() = 0;
    virtual AiAssistantLiveDraft& liveDraft() = 0;
    virtual AiAssistantComposer& composer() = 0;
    virtual AiAssistantComposerDraft& composerDraft() = 0;
    virtual AiAssistantTurns& turns() = 0;
    virtual AiAssistantStreamEvents& streamEvents() = 0;
    virtual AiAssistantBilling& billing() = 0;
};

// The context of turns: the window, the budget and the project's files as
// the assistant holds them.
class AiAssistantContextParts {
public:
    virtual ~AiAssistantContextParts() = default;

    virtual AiAssistantContextWindow& contextWindow() = 0;
    virtual AiAssistantContextBudget& contextBudget() = 0;
    virtual AiAssistantProjectFiles& projectFiles() = 0;
};
