#pragma once
// Between the saved user message and the agent turn's start, the turn's
// context is prepared: the mode the turn runs in is routed, an editing turn
// gets its folder (an isolated worktree when another editing turn works in
// the project), the context caches are dropped, the estimator follows the
// selected model, compaction folds old history into the summary, and the
// projects or files the message refers to are looked up. What it leaves is
// state on the controller and on the chat's turn; the plan it yields is
// empty.
//
// Bounds: the whole preparation 45 s, the lookup 12 s. A bound that passes
// only stops the wait: the work runs on to its end in the background, and
// the send goes on in every case (an error is printed, never shown).

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "model/ai/ai_agent_mode.h"
#include "services/ai/conversations/ai_chat_records.h"
#include "services/ai/context/ai_reference_lookup_helper.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class AiAssistantComposer;
class AiAssistantComposerDraft;
class AiAssistantConversationContext;
class AiAssistantHost;
class AiAssistantTurns;
class AiAssistantChats;
struct AiActiveTurnSession;
struct MessageModel;

// What preparation yields; empty (nothing of it is read by the launch yet).
struct AiContextPlan {
    bool operator==(const AiContextPlan&) const = default;
};

// The context window's side: its caches, the estimator, compaction and the usage report.
class AiOutgoingContextSide {
public:
    virtual ~AiOutgoingContextSide() = default;
    virtual void invalidateContextCaches() = 0;
    virtual void bindEstimatorModel(const QString& modelId) = 0;
    // Brings the user's exclusions into the window and the summary up to date; may fail.
    virtual QCoro::Task<void> prepareContextCompactionForSend(QString chatId) = 0;
    virtual void refreshContextUsageReport() = 0;

protected:
    AiOutgoingContextSide() = default;
    AiOutgoingContextSide(const AiOutgoingContextSide&) = default;
    AiOutgoingContextSide& operator=(const AiOutgoingContextSide&) = default;
};

// The workbench as preparation reads it, and the lookup on disk.
class AiOutgoingWorkspaceSide {
public:
    virtual ~AiOutgoingWorkspaceSide() = default;
    // The analyzer reports at least one error now.
    virtual bool hasAnalyzerErrors() const = 0;
    // The codebase index's workspace folder, none when it is not set.
    virtual std::optional<QString> indexWorkspaceFolder() const = 0;
    virtual std::optional<QString> ideProjectFolder() const = 0;
    // The projects the dashboard shows now: (name, local folder) each.
    virtual AiLinkedProjects dashboardProjects() const = 0;
    virtual QCoro::Task<AiReferenceLookupResult> lookup(QStringList chipPaths, QStringList editedPaths,
                                                        AiLinkedProjects projects, QString root,
                                                        QString message) = 0;

protected:
    AiOutgoingWorkspaceSide() = default;
    AiOutgoingWorkspaceSide(const AiOutgoingWorkspaceSide&) = default;
    AiOutgoingWorkspaceSide& operator=(const AiOutgoingWorkspaceSide&) = default;
};

// A chat's isolated worktree.
class AiAgentWorktrees {
public:
    virtual ~AiAgentWorktrees() = default;
    // The folder the editing turn works in; none when it cannot be isolated
    // while another editing turn works in the project folder itself.
    virtual QCoro::Task<std::optional<QString>> ensureAgentWorktreeForTurn(AiTurnContext context, QString projectId,
                                                                           QString projectFolder) = 0;
    // The folder of the chat's worktree that waits for an apply.
    virtual std::optional<QString> pendingApplyFolder(const QString& chatId, const QString& projectId) const = 0;

protected:
    AiAgentWorktrees() = default;
    AiAgentWorktrees(const AiAgentWorktrees&) = default;
    AiAgentWorktrees& operator=(const AiAgentWorktrees&) = default;
};

class AiAssistantOutgoingContext {
public:
    static constexpr std::chrono::seconds preparationBound{45};
    static constexpr std::chrono::seconds lookupBound{12};
    static constexpr int relevanceMessageCount = 12;
    static inline const QString worktreeRefusal = QStringLiteral(
        "Another agent is editing this project. Apply or discard its isolated changes, or wait for it to finish.");

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantComposer& composer;
        AiAssistantComposerDraft& draft;
        AiAssistantConversationContext& conversation;
    };
    AiAssistantOutgoingContext(Pieces pieces, AiOutgoingContextSide& side, AiOutgoingWorkspaceSide& workspace,
                               AiAgentWorktrees& worktrees);
    AiAssistantOutgoingContext(const AiAssistantOutgoingContext&) = delete;
    AiAssistantOutgoingContext& operator=(const AiAssistantOutgoingContext&) = delete;

    // The bounded preparation; always yields a plan (an empty one after a
    // time-out, a failure or a stop). Call inside work bound to the chat.
    QCoro::Task<AiContextPlan> prepareContextForOutgoingTurn(AiTurnContext context, QString message);
    QCoro::Task<AiContextPlan> prepareContextForOutgoingTurnBody(AiTurnContext context, QString message);
    QCoro::Task<void> routeModeForTurn(AiTurnContext context, QString message);
    QCoro::Task<void> refreshReferenceLookupForOutgoingTurn(AiTurnContext context, QString message);

    // The contents of the last 12 messages of the agent context.
    QStringList conversationTextsForRelevance();
    void refreshContextUsageReport() { m_side.refreshContextUsageReport(); }
    // Shows a preparation phase on the chat's status line while it streams.
    static void patchOutgoingPrepDisplay(AiActiveTurnSession& session, const QString& phase);

    // Called by a stop: ends the half-sent turn of the chat.
    void setAbortedPipelineFinisher(AiOutgoingPipelineEnd& finisher) { m_finishAbortedPipeline = &finisher; }

private:
    bool aborted(const AiTurnContext& context) const;
    bool shouldLookUp(const AiTurnContext& context, const QString& message);

    Pieces m_pieces;
    AiOutgoingContextSide& m_side;
    AiOutgoingWorkspaceSide& m_workspace;
    AiAgentWorktrees& m_worktrees;
    AiOutgoingPipelineEnd* m_finishAbortedPipeline = nullptr;
};
