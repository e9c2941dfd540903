#pragma once
// What applying an agent's stream event needs of the turn's other parts: its
// billing, the stream surface's refresh, the context usage report and the
// agent's questions. Each is addressed by the chat the event belongs to.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/ai/ai_cursor_usage.h"
#include "model/ai/ai_vertex_usage.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CursorStreamEvent;

// The turn's incremental billing.
class AiRunBillingQueue {
public:
    virtual ~AiRunBillingQueue() = default;
    // The chat's floor debit for billable work, queued on its billing chain.
    virtual void queueBillableWorkFloorDebit(const AiTurnContext& context) = 0;
    // Bills a run's merged usage once (per run id, else per leg).
    virtual void queueRunBilling(const AiTurnContext& context, const std::optional<QString>& runId,
                                 const AiVertexUsage& usage) = 0;
};

// The stream surface of a running turn: patches and notifications are
// scheduled or throttled there, never done per event.
class AiStreamDisplayRefresh {
public:
    virtual ~AiStreamDisplayRefresh() = default;
    virtual void scheduleThinkingTipPatch(const AiTurnContext& context) = 0;
    // `now`: at once (file edits, explore and shell tools), else scheduled.
    virtual void patchLiveProcessLog(const AiTurnContext& context, bool now) = 0;
    virtual void rebuildStreamDisplayCache(const AiTurnContext& context) = 0;
    virtual void requestThrottledStreamUiNotify(const AiTurnContext& context) = 0;
};

// The chat's context usage report and the agent's questions to the user.
class AiStreamTurnContextSink {
public:
    virtual ~AiStreamTurnContextSink() = default;
    // A "system" message announced the agent's tools (the cached report is stale).
    virtual void agentToolsAnnounced(const AiTurnContext& context, const QStringList& tools) = 0;
    // The usage merged for the chat: calibrate the estimate, persist, refresh the chip.
    virtual void usageMerged(const AiTurnContext& context, const AiCursorUsage& usage) = 0;
    // A tool call that may carry a question for the user (region, ask).
    virtual void maybeInjectQuestions(const AiTurnContext& context, const CursorStreamEvent& event) = 0;
};
