#pragma once
// The seams of one prompt's road through the assistant:
//
//   send (the composer's prompt, saved as the user message)
//     -> AiAgentTurnStarter: the agent turn start (key check, billing begin,
//        plan, task message, budget, the run)
//     -> AiTurnFinishSteps: the after-stream workspace steps and the finish
//        (assistant message, file writes, share, reset)
//     -> AiPromptQueueDrain: the chat's next queued prompt.
//
// Each side is built by its own piece of the controller; the pieces reach each
// other only through these interfaces, so each is tested with fakes of the
// others.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/message/message_attachment_model.h"
#include "services/ai/conversations/ai_chat_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The user's request as the composer sent it. It travels typed to the agent's
// task message, which writes its heading once, at the end; nothing reads it
// back out of text.
struct AiUserRequest {
    QString text;
    QList<MessageAttachmentModel> attachments;
    // What the agent is told of the attachments (the pictures it sees, where
    // staged files went); empty without attachments.
    std::optional<QString> notes;
};

// What a launched prompt hands the turn start.
struct AiAgentTurnStartRequest {
    QString chatId;
    AiUserRequest user;
    // The images for the agent ({"data", "mimeType"} maps, base64 data).
    QVariantList images;
    QString projectId;
};

class AiAgentTurnStarter {
public:
    virtual ~AiAgentTurnStarter() = default;
    // Call inside work bound to the chat. Ends when the turn has ended by any
    // of its exits (finished, stopped or failed); the chat's agent-turn
    // completer is settled by then.
    virtual QCoro::Task<void> startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request) = 0;
};

class AiTurnFinishSteps {
public:
    virtual ~AiTurnFinishSteps() = default;
    // Scrub, relocate and refresh the project after a turn that worked in the
    // project folder itself; never fails.
    virtual QCoro::Task<void> refreshWorkspaceAfterCursorTurn(AiTurnContext context, QString projectRoot) = 0;
    // Writes an Ask-mode turn was not allowed to make are taken back; answers
    // how many paths were reverted.
    virtual QCoro::Task<int> revertAskModeUnauthorizedWrites(AiTurnContext context) = 0;
    virtual void noteCursorTurnPathsForCloudSync(const AiTurnContext& context) = 0;
    virtual void storePlanBodyAfterTurn(const AiTurnContext& context, const QString& responseText) = 0;
    // The labels of the turn's open status steps.
    virtual QStringList openHarnessTodosForTurn(const AiTurnContext& context) = 0;
    virtual QCoro::Task<void> persistHarnessCheckpointAfterTurn(AiTurnContext context, QStringList openTodos) = 0;
    virtual QCoro::Task<void> clearHarnessCheckpoint(AiTurnContext context) = 0;
    // The finish proper: the assistant message, file writes, share, reset and
    // the next queued prompt.
    virtual QCoro::Task<void> finishAgentStream(AiTurnContext context, QString projectId, QString responseText,
                                                bool markTurnSucceeded) = 0;
};

// Ends a send whose user stopped it while it was still being prepared.
class AiOutgoingPipelineEnd {
public:
    virtual ~AiOutgoingPipelineEnd() = default;
    virtual void finalizeAbortedOutgoingPipeline(const QString& chatId) = 0;
};

class AiPromptQueueDrain {
public:
    virtual ~AiPromptQueueDrain() = default;
    // Sends the chat's next queued prompt when its guards allow; never waits
    // for that send and never fails.
    virtual void processNextQueuedPrompt(const QString& chatId) = 0;
};

// The project's cloud share after AI turns, deferred until no chat has turn
// work pending.
class AiDeferredShare {
public:
    virtual ~AiDeferredShare() = default;
    // A finished turn saved files: the next flush shares the project.
    virtual void markShareDeferred() = 0;
    // Shares once when a share is deferred and no turn work is pending.
    virtual QCoro::Task<void> maybeFlush() = 0;
};
