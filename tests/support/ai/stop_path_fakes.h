/*
 * Lets a test drive a stop step by step and read back what was asked for as short text lines. Most
 * coroutines here finish at once. The ones that can stay suspended are the settlement wait, which
 * follows chain, a cancel for a run without an answer, and a recycle or a save whose gate is set.
 * Where a record is written before such a wait a test can see the request while it is held, and
 * where it is written after, the record shows that the wait has ended. Fakes share no state, so
 * order is kept per fake.
 */
#pragma once
// Fakes of the stop path's neighbours (ai_stop_path_neighbours.h) and of the
// agent questions' prompt send and queue. Each records what it was asked and
// answers from fields a test sets; a cancel or a save can be held open with a
// SharedFuture the test settles, or never answered at all.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/async/shared_future.h"
#include "services/ai/turn/ai_active_turn_session.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>

namespace stop_path_test {

class FakeStopBilling final : public AiStopBilling {
public:
    // One list for all the billing calls, so their relative order can be checked, for example
    // "capture c1", "persist c1", "settle c1 with snapshot".
    QStringList calls;
    // Settled by the test: the settlements scheduled so far have run.
    SharedFuture<bool> chain;

    AiTurnBillingWorkSnapshot captureWorkSnapshot(const AiActiveTurnSession& session) override
    {
        calls << QStringLiteral("capture ") + session.chatId();
        // The same fixed floor for each session, which gives a test a known value to look for
        // wherever the snapshot ends up.
        return {.estimateBillableFloor = 7};
    }
    void persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot&, const AiActiveTurnSession& session) override
    {
        calls << QStringLiteral("persist ") + session.chatId();
    }
    void scheduleSettlement(const QString& chatId, std::optional<AiTurnBillingWorkSnapshot> snapshot) override
    {
        // Records whether a snapshot came along, not what it holds: without one, chat "c1" gives
        // just "settle c1".
        calls << QStringLiteral("settle ") + chatId + (snapshot ? QStringLiteral(" with snapshot") : QString());
    }
    void clearPendingTurnBilling(AiActiveTurnSession& session) override
    {
        calls << QStringLiteral("clear pending ") + session.chatId();
    }
    QCoro::Task<void> flushStreamBilling(QString chatId) override
    {
        calls << QStringLiteral("flush ") + chatId;
        co_return;
    }
    void clearTurnCredentials(AiActiveTurnSession& session) override
    {
        calls << QStringLiteral("credentials ") + session.chatId();
        // Besides recording, this changes the session: the run token is really reset, so code that
        // looks at it after the stop finds none.
        AiActiveTurnSession::Testing(session).billing().runToken.reset();
    }
    QCoro::Task<void> waitForSettlementChain() override
    {
        calls << QStringLiteral("wait chain");
        // The two lines bracket the wait: "wait chain" without "chain done" means the caller is
        // still held. The named local keeps the awaited object in the coroutine frame while it is
        // suspended.
        auto waiting = chain.wait();
        co_await waiting;
        calls << QStringLiteral("chain done");
    }
    void persistOpenTurnIntents(const QString& projectId) override { calls << QStringLiteral("persist open ") + projectId; }
    QCoro::Task<void> recoverOpenIntents() override
    {
        calls << QStringLiteral("recover");
        co_return;
    }
};

class FakeStopSidecar final : public AiStopSidecar {
public:
    // Run id → answer; a run without an entry never answers.
    QHash<QString, bool> cancelAnswers;
    // Filled as soon as a cancel is asked for, so it also lists runs whose cancel never answers.
    QStringList cancelled;
    bool wedged = true;
    QStringList recycles;
    QSet<QString> freshAgents;
    // Held open until the test settles it.
    std::optional<SharedFuture<bool>> recycleGate;

    QCoro::Task<bool> cancelRun(QString runId) override
    {
        cancelled << runId;
        // The key is looked up first because value() on a missing key would give false, which is
        // an answer. The future below is local and nobody can settle it, so the caller stays
        // suspended and has to rely on its own timeout or other way on.
        if (!cancelAnswers.contains(runId)) {
            const SharedFuture<bool> never;
            auto waiting = never.wait();
            co_await waiting;
            co_return false;
        }
        co_return cancelAnswers.value(runId);
    }
    QCoro::Task<bool> appearsWedgedOrBusy() override { co_return wedged; }
    QCoro::Task<void> forceRecycle(QString cause) override
    {
        // Recorded before the gate, so the cause can be checked while the recycle is still held.
        // With recycleGate unset the recycle ends at once.
        recycles << cause;
        if (recycleGate) {
            auto waiting = recycleGate->wait();
            co_await waiting;
        }
    }
    // A set, so asking twice for the same chat leaves one entry.
    void forceFreshAgent(const QString& chatId) override { freshAgents.insert(chatId); }
};

class FakeStopMessageStore final : public AiStopMessageStore {
public:
    QList<MessageModel> saved;
    QStringList deletedAgain;
    QSet<QString> deletedIds;
    // Holds a save open while set. Every save waits on the same gate, and none of them shows up in
    // saved before it is settled.
    std::optional<SharedFuture<bool>> saveGate;
    std::optional<QString> overflowLink;

    std::optional<QString> messagesPathForChat(const QString& chatId) override
    {
        return QStringLiteral("projects/p/chats/") + chatId + QStringLiteral("/messages");
    }
    QCoro::Task<std::optional<MessageModel>> saveMessage(QString, MessageModel message) override
    {
        if (saveGate) {
            auto waiting = saveGate->wait();
            co_await waiting;
        }
        // Recorded after the gate, unlike a recycle's cause, so an entry means that the save went
        // through.
        saved << message;
        // The stored entry keeps the message as it was handed over, and only the returned copy
        // carries overflowLink. A caller that goes on with its own message instead of the answer
        // does not see the link.
        co_return message.copyWith({.overflowNextPartId = overflowLink, .updateOverflowNextPartId = true});
    }
    bool isDeleted(const QString& messageId) override { return deletedIds.contains(messageId); }
    QCoro::Task<void> deleteMessage(QString, MessageModel message) override
    {
        // The link comes from the message passed in: "m1" linked to "m2" gives "m1 overflow m2",
        // and without a link the line ends in "overflow " with its trailing space.
        deletedAgain << message.uid + QStringLiteral(" overflow ") + message.overflowNextPartId.value_or(QString());
        co_return;
    }
};

class FakeStopQuestions final : public AiStopQuestions {
public:
    QStringList calls;
    void cancelPendingAskWaiters(const QString& reason, const QString& chatId) override
    {
        calls << QStringLiteral("cancel ") + reason + QLatin1Char(' ') + chatId;
    }
    void rebindStreamingQuestionAnswers(const QString&) override { calls << QStringLiteral("rebind"); }
    void bindLastPlanMessageId(const QString&, const QString& chatId) override
    {
        calls << QStringLiteral("plan ") + chatId;
    }
};

class FakeStopComposer final : public AiStopComposer {
public:
    QStringList shown; // "chat: error"
    // The third argument is not recorded, so a test sees the chat and the error text alone.
    void showComposerError(const QString& chatId, const QString& error, const std::optional<QString>&) override
    {
        shown << chatId + QStringLiteral(": ") + error;
    }
    void invalidateContextCaches() override {}
};

class FakeStopTurnSteps final : public AiStopTurnSteps {
public:
    QStringList editedFiles;
    int modeSwitches = 0;
    void applyPendingSdkModeSwitch(const AiTurnContext&) override { ++modeSwitches; }
    QStringList chatEditedFilePaths(const QString&) override { return editedFiles; }
};

class FakeAnswerSender final : public AiAnswerPromptSender {
public:
    QStringList sent;
    // Answered for every prompt until the test changes it. The prompt is listed in sent even when
    // a failure is answered.
    std::optional<QString> failure;
    QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) override
    {
        sent << prompt;
        co_return failure;
    }
};

class FakeQueueDrain final : public AiPromptQueueDrain {
public:
    QStringList drained;
    // Records the request without sending or calling anything, so draining stops here.
    void processNextQueuedPrompt(const QString& chatId) override { drained << chatId; }
};

} // namespace stop_path_test
