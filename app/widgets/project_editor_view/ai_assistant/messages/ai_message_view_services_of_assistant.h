#pragma once
// The message views' neighbours over the assistant and session controllers
// the screen hands down: the chat shown, its messages' delivery state and
// actions, the plan keeping, the response feedback, the question answers,
// the work log's workbench, the editor tab a diagram opens in and the running
// turn, with the file-change cards' side the screen hands down as it is. The
// holder owns them; the views it serves hold them by reference, so it
// outlives them.

#include "widgets/project_editor_view/ai_assistant/messages/ai_message_view_services.h"

#include <memory>

class AiMermaidDiagramOpener;
class AiStreamingTurnSource;
class ControllerAiAssistant;
class ControllerIdeSession;

// The running turn of the assistant's selected chat.
std::unique_ptr<AiStreamingTurnSource> assistantStreamingTurn(ControllerAiAssistant& assistant);
// Opens a diagram in the session's editor tab for it.
std::unique_ptr<AiMermaidDiagramOpener> sessionDiagramOpener(ControllerIdeSession& session);

class AiMessageViewServicesOfAssistant {
public:
    AiMessageViewServicesOfAssistant(ControllerAiAssistant& assistant, ControllerIdeSession& session,
                                     AiFileDiffCards fileDiffs);
    ~AiMessageViewServicesOfAssistant();
    AiMessageViewServicesOfAssistant(const AiMessageViewServicesOfAssistant&) = delete;
    AiMessageViewServicesOfAssistant& operator=(const AiMessageViewServicesOfAssistant&) = delete;

    AiMessageViewServices services() const;
    AiStreamingTurnSource& turn() const { return *m_turn; }

private:
    AiMessageDisplayCache& m_cache;
    AiWorkLogExpansionStore& m_workLogExpansions;
    std::unique_ptr<AiChatMessageDisplaySource> m_display;
    std::unique_ptr<AiChatMessageActionsHost> m_actions;
    std::unique_ptr<AiWorkLogWorkspace> m_workspace;
    std::unique_ptr<AiPlanCanvasHost> m_planHost;
    std::unique_ptr<AiQuestionAnswers> m_answers;
    std::unique_ptr<AiResponseFeedbackHost> m_feedback;
    std::unique_ptr<AiMermaidDiagramOpener> m_diagrams;
    AiFileDiffCards m_fileDiffs;
    std::unique_ptr<AiStreamingTurnSource> m_turn;
};
