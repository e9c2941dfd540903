#pragma once
// The neighbours every message view of the chat reaches: the chat shown and
// its project, the delivery state and actions of its messages, the display
// cache, the workbench and the remembered unfolding (for the work log) and the
// plan keeping (for the plan card). Held by reference; they outlive the views.

class AiChatMessageActionsHost;
class AiChatMessageDisplaySource;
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
    // The feedback row under the newest answer; without it no feedback is asked.
    AiResponseFeedbackHost* feedback = nullptr;
};
