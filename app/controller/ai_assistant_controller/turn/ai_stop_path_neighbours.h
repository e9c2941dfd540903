#pragma once
// What the stop path of a turn needs beyond the turn registry, the chats and
// the delivery statuses, as small interfaces grouped by the neighbour each
// stands for: the turn's billing, the agent sidecar, the message store, the
// agent's waiting questions, the composer that shows a failure and the turn
// start's own after-run steps. The controller wires the application's
// (ai_stop_path_application.h); tests use fakes.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "model/message/message_model.h"
#include "services/ai/billing/ai_turn_billing_accumulator.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>

struct AiActiveTurnSession;

// The money side of a stopped turn.
class AiStopBilling {
public:
    virtual ~AiStopBilling() = default;
    virtual AiTurnBillingWorkSnapshot captureWorkSnapshot(const AiActiveTurnSession& session) = 0;
    virtual void persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                             const AiActiveTurnSession& session) = 0;
    // Puts the chat's settlement on the controller's settlement chain; the
    // caller does not wait for it.
    virtual void scheduleSettlement(const QString& chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot) = 0;
    virtual void clearPendingTurnBilling(AiActiveTurnSession& session) = 0;
    virtual QCoro::Task<void> flushStreamBilling(QString chatId) = 0;
    // The run token and the turn's agent key.
    virtual void clearTurnCredentials(AiActiveTurnSession& session) = 0;
    // Ends once every settlement scheduled so far has run.
    virtual QCoro::Task<void> waitForSettlementChain() = 0;
    virtual void persistOpenTurnIntents(const QString& projectId) = 0;
    virtual QCoro::Task<void> recoverOpenIntents() = 0;
};

// The agent sidecar.
class AiStopSidecar {
public:
    virtual ~AiStopSidecar() = default;
    // True when the sidecar cancelled the run; may take long or throw.
    virtual QCoro::Task<bool> cancelRun(QString runId) = 0;
    // A protected turn is in flight, or the health probe reports work or fails.
    virtual QCoro::Task<bool> appearsWedgedOrBusy() = 0;
    // Clears the protected sessions, logs the recycle, stops and starts the runtime.
    virtual QCoro::Task<void> forceRecycle(QString cause) = 0;
    // The chat's next send starts a fresh agent.
    virtual void forceFreshAgent(const QString& chatId) = 0;
};

// Where a chat's messages are stored.
class AiStopMessageStore {
public:
    virtual ~AiStopMessageStore() = default;
    // The message's documents path of the chat, else the controller's current one.
    virtual std::optional<QString> messagesPathForChat(const QString& chatId) = 0;
    // The saved message with its overflow link, none when the save did not
    // succeed; may throw.
    virtual QCoro::Task<std::optional<MessageModel>> saveMessage(QString messagesPath, MessageModel message) = 0;
    // The user deleted the message (perhaps while its save ran).
    virtual bool isDeleted(const QString& messageId) = 0;
    // Deletes the message and its overflow parts.
    virtual QCoro::Task<void> deleteMessage(QString messagesPath, MessageModel saved) = 0;
};

// The agent's questions waiting for the user.
class AiStopQuestions {
public:
    virtual ~AiStopQuestions() = default;
    // The chat's waiting ask requests (and those made without a chat) end
    // with the cancelled answer `reason`.
    virtual void cancelPendingAskWaiters(const QString& reason, const QString& chatId) = 0;
    // Answers given to the streaming message also belong to `messageId`.
    virtual void rebindStreamingQuestionAnswers(const QString& messageId) = 0;
    virtual void bindLastPlanMessageId(const QString& messageId, const QString& chatId) = 0;
};

// The composer of the chat panel and the context it shows.
class AiStopComposer {
public:
    virtual ~AiStopComposer() = default;
    // A turn of `chatId` ended with this failure; the composer of that chat
    // keeps showing it after the turn's session is gone.
    virtual void showComposerError(const QString& chatId, const QString& error, const std::optional<QString>& code) = 0;
    virtual void invalidateContextCaches() = 0;
};

// Steps of the turn start that a transport failure's finish reuses.
class AiStopTurnSteps {
public:
    virtual ~AiStopTurnSteps() = default;
    virtual void applyPendingSdkModeSwitch(const AiTurnContext& context) = 0;
    virtual QStringList chatEditedFilePaths(const QString& chatId) = 0;
};

// Marks of the visible message list that the stop path and the foreground
// resync share.
struct AiMessageListMarks {
    // A sealed message was stored for a chat that was not shown; the next
    // foreground resync restores its transcript.
    bool transcriptResyncPending = false;
    // Bumped to make the visible message list rebuild.
    qint64 messageListRevision = 0;
};

struct AiStopPathNeighbours {
    AiStopBilling& billing;
    AiStopSidecar& sidecar;
    AiStopMessageStore& messages;
    AiStopQuestions& questions;
    AiStopComposer& composer;
    AiStopTurnSteps& steps;
    AiMessageListMarks& marks;
};
