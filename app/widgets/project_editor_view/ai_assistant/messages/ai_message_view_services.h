#pragma once
// The neighbours every message view of the chat reaches: the chat shown and
// its project, the delivery state and actions of its messages, the display
// cache, the workbench and the remembered unfolding (for the work log), the
// plan keeping (for the plan card), the file-change cards' side and the editor
// a tapped diagram opens in. Held by reference; they outlive the views.

#include "widgets/project_editor_view/ai_assistant/cards/ai_file_diff_cards.h"

class AiChatMessageActionsHost;
class AiChatMessageDisplaySource;
class AiMermaidDiagramOpener;
class AiMessageDisplayCache;
class AiPlanCanvasHost;
class AiQuestionAnswers;
class AiResponseFeedbackHost;
class AiWorkLogExpansionStore;
class AiWorkLogWorkspace;

struct AiMessageViewServices {
    AiChatMessageDisplaySource& display;
    AiChatMessageActionsHost& actions;
    AiMessageDisplayCache& cache;
    AiWorkLogWorkspace& workspace;
    AiWorkLogExpansionStore& workLogExpansions;
    AiPlanCanvasHost& planHost;
    // Where a question card's answers go.
    AiQuestionAnswers& answers;
    // The file-change cards' neighbours and palette.
    AiFileDiffCards fileDiffs;
    AiMermaidDiagramOpener& diagrams;
    // The feedback row under the newest answer; without it no feedback is asked.
    AiResponseFeedbackHost* feedback = nullptr;
};
