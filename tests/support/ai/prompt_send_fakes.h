/*
 * The fakes answer from fields that a test may set before or during a send. The `during...` hooks
 * run before a gate is looked at and before the outcome is chosen, so a hook can still change
 * either. A gate suspends a call on a shared future, and the outcome fields are read after it
 * settles, so a test can decide the result while the call waits. FakeSendGate and FakeTurnStarter
 * work on the controller's own chats and turns by reference, which must outlive them.
 */
#pragma once
// Fakes of a prompt send's neighbours: a gate with each guard's input, a chat
// list side, stores whose uploads and message save a test can hold or fail,
// an account, a turn starter that records its requests and ends the turn (or
// holds it), the context window's and the workspace's sides, worktrees, and
// the prompt queue's side.

#include "support/ai/fake_deferred_share.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/context/ai_assistant_conversation_context.h"
#include "controller/ai_assistant_controller/context/ai_assistant_outgoing_context.h"
#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/async/shared_future.h"

#include <QHash>
#include <QStringList>

#include <functional>

class FakeSendGate final : public AiSendGate {
public:
    explicit FakeSendGate(const AiAssistantChats& chats) : m_chats(chats) {}
    bool openTab = true;
    bool mayEdit = true;
    std::optional<QString> indexReason;
    bool hasOpenChatTab() const override { return openTab; }
    bool mayEditProject() const override { return mayEdit; }
    std::optional<QString> indexSendBlockReason() const override { return indexReason; }
    // Taken from the real chats and not from a field, so the gate follows a selection that changes
    // during the send.
    std::optional<QString> selectedChatId() const override { return m_chats.selectedChatId(); }

private:
    const AiAssistantChats& m_chats;
};

class FakeSendChatSide final : public AiPromptSendChatSide {
public:
    QSet<QString> drafts;
    bool persistSucceeds = true;
    std::optional<QString> created;
    QList<std::pair<QString, std::optional<QString>>> touches;
    bool isDraftChat(const QString& chatId) const override { return drafts.contains(chatId); }
    QCoro::Task<bool> persistDraftChat(QString chatId) override
    {
        // Saving a draft ends its draft state, so isDraftChat answers false from then on. A failed
        // save keeps the id in `drafts`, and a second attempt sees a draft again.
        if (persistSucceeds)
            drafts.remove(chatId);
        co_return persistSucceeds;
    }
    QCoro::Task<std::optional<QString>> createChat() override { co_return created; }
    void touchChat(const QString& chatId, const std::optional<QString>& title) override
    {
        touches.append({chatId, title});
    }
};

class FakeSendStores final : public AiPromptSendStores {
public:
    QHash<QString, QByteArray> localFiles;
    // The match is on the end of the whole path, so "a.png" fails "chat/a.png" and "chat/data.png"
    // alike; add a leading slash to hit one file name.
    QStringList failUploadsOf; // storage paths ending with one of these fail
    QStringList uploads;
    int downloads = 0;
    QHash<QString, QByteArray> cloudFiles;
    std::optional<QString> saveError;
    // While set, a save waits until it is settled.
    std::optional<SharedFuture<bool>> saveGate;
    std::function<void()> duringUpload;
    QList<MessageModel> saved;

    std::optional<QByteArray> readLocalBytes(const QString& path) override
    {
        const auto it = localFiles.constFind(path);
        // A missing file gives nullopt, while a file stored with empty bytes gives an empty array,
        // so the two cases stay apart.
        return it == localFiles.constEnd() ? std::nullopt : std::optional(*it);
    }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray, QString, QString storagePath) override
    {
        // Recorded before the outcome is known, so `uploads` lists attempts, failed ones included.
        uploads << storagePath;
        // Runs between the record and the failure check, so a hook may add to `failUploadsOf` and
        // fail the very upload that called it.
        if (duringUpload)
            duringUpload();
        for (const QString& failing : failUploadsOf)
            if (storagePath.endsWith(failing))
                co_return std::nullopt;
        co_return QStringLiteral("https://files.test/") + storagePath;
    }
    QCoro::Task<std::optional<QByteArray>> downloadBytes(QString storagePath) override
    {
        // Counts attempts; a path absent from `cloudFiles` counts too.
        ++downloads;
        const auto it = cloudFiles.constFind(storagePath);
        co_return it == cloudFiles.constEnd() ? std::nullopt : std::optional(*it);
    }
    std::function<void()> duringSave;
    QCoro::Task<std::optional<QString>> saveUserMessage(QString, MessageModel message) override
    {
        // Runs before `saveGate` is tested, so the hook can install the gate that holds this same
        // save.
        if (duringSave)
            duringSave();
        if (saveGate) {
            // Copies the handle into the coroutine, so the test may reset or replace `saveGate`
            // while this save is still waiting. The bool that the future settles with is not used.
            const SharedFuture<bool> gate = *saveGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // `saveError` is read after the wait, so a held save can still be made to fail. A failed
        // save leaves `saved` unchanged.
        if (!saveError)
            saved.append(message);
        co_return saveError;
    }
};

class FakeSendAccount final : public AiPromptSendAccount {
public:
    bool signedIn = true;
    std::optional<QString> insufficient;
    QStringList boundRates;
    bool isSignedInMember() const override { return signedIn; }
    std::optional<QString> insufficientTokensMessage(const QString&) override { return insufficient; }
    // A fixed model with two different ids, so a test can tell which of them a caller passed on.
    AiModelOption billingExecutionModel() const override
    {
        AiModelOption model;
        model.id = QStringLiteral("billed");
        model.firebaseModelId = QStringLiteral("billed-firebase");
        return model;
    }
    // Keeps the chat id and drops the model, so a test can check for which chats rates were bound
    // and how often, but not the rates.
    void bindTurnBillingRates(const QString& chatId, const AiModelOption&) override { boundRates << chatId; }
    void clearPendingTurnBilling(const QString&) override {}
};

class FakeInstantReplies final : public AiInstantComposerReplies {
public:
    bool answers = false;
    QStringList delivered;
    // Ignores its arguments: `answers` alone decides whether a prompt takes the instant road.
    bool answersWithoutAgent(bool, bool, const QString&) override { return answers; }
    QCoro::Task<void> deliverInstantComposerReply(AiTurnContext, QString rawText) override
    {
        delivered << rawText;
        co_return;
    }
};

// Records each start; ends the chat's turn at once unless `holdTurns`, in
// which case the turn stays open until the test completes it.
class FakeTurnStarter final : public AiAgentTurnStarter {
public:
    explicit FakeTurnStarter(AiAssistantTurns& turns) : m_turns(turns) {}
    QList<AiAgentTurnStartRequest> requests;
    bool holdTurns = false;
    std::function<void(const AiTurnContext&)> duringStart;
    QCoro::Task<void> startAgentStream(AiTurnContext context, AiAgentTurnStartRequest request) override
    {
        requests.append(request);
        // The request is already recorded and the turn not yet completed by this fake, so the hook
        // can look at or change the chat's state in mid-turn. It may also flip `holdTurns`, which
        // is read afterwards.
        if (duringStart)
            duringStart(context);
        if (!holdTurns)
            m_turns.completeAgentTurn(context.chatId);
        // The task finishes even with `holdTurns` set: awaiting the start does not wait for the
        // turn. A test that holds turns must call completeAgentTurn for the chat itself.
        co_return;
    }

private:
    AiAssistantTurns& m_turns;
};

class FakeOutgoingContextSide final : public AiOutgoingContextSide {
public:
    int invalidations = 0;
    QStringList boundModels;
    bool compactionFails = false;
    std::optional<SharedFuture<bool>> compactionGate;
    void invalidateContextCaches() override { ++invalidations; }
    void bindEstimatorModel(const QString& modelId) override { boundModels << modelId; }
    std::function<void()> duringCompaction;
    QCoro::Task<void> prepareContextCompactionForSend(QString) override
    {
        if (duringCompaction)
            duringCompaction();
        if (compactionGate) {
            // The local copy keeps this wait tied to the gate it began with, whatever the test
            // does to `compactionGate` in the meantime.
            const SharedFuture<bool> gate = *compactionGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // Checked after the gate, so a test can hold the compaction and then let it break. The
        // exception reaches the sender when it awaits the task.
        if (compactionFails)
            throw std::runtime_error("compaction broke");
    }
    void refreshContextUsageReport() override {}
};

class FakeOutgoingWorkspace final : public AiOutgoingWorkspaceSide {
public:
    std::optional<QString> indexFolder;
    std::optional<QString> projectFolder = QStringLiteral("/work/p");
    AiLinkedProjects projects;
    std::optional<AiReferenceLookupResult> result;
    std::optional<SharedFuture<bool>> lookupGate;
    int lookups = 0;
    bool hasAnalyzerErrors() const override { return false; }
    std::optional<QString> indexWorkspaceFolder() const override { return indexFolder; }
    std::optional<QString> ideProjectFolder() const override { return projectFolder; }
    AiLinkedProjects dashboardProjects() const override { return projects; }
    QCoro::Task<AiReferenceLookupResult> lookup(QStringList, QStringList, AiLinkedProjects, QString,
                                                QString) override
    {
        // Counted before the gate, so a test can see that a lookup has begun while it is still
        // held.
        ++lookups;
        if (lookupGate) {
            const SharedFuture<bool> gate = *lookupGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // With no `result` set, the caller gets a default-constructed lookup result and no error.
        co_return result.value_or(AiReferenceLookupResult{});
    }
};

class FakeAgentWorktrees final : public AiAgentWorktrees {
public:
    bool isolates = true;
    int asked = 0;
    std::optional<QString> pending;
    QCoro::Task<std::optional<QString>> ensureAgentWorktreeForTurn(AiTurnContext, QString,
                                                                   QString projectFolder) override
    {
        ++asked;
        // An isolated turn gets the project folder itself back as its worktree, so no second
        // directory is needed. With `isolates` false the answer is nullopt, and `asked` still goes
        // up.
        co_return isolates ? std::optional(projectFolder) : std::nullopt;
    }
    std::optional<QString> pendingApplyFolder(const QString&, const QString&) const override { return pending; }
};

class FakeConversationSide final : public AiConversationContextSide {
public:
    QList<MessageModel> window;
    std::optional<QString> projectFolder;
    QStringList knownPaths;
    std::optional<QString> pendingWorktree;
    std::optional<QString> userId = QStringLiteral("u");
    // Equal to `userId` by default, so the lock belongs to the signed-in user. Give it another id,
    // or nullopt, to test a lock held by someone else or by nobody.
    std::optional<QString> lockUserId = QStringLiteral("u");
    bool lockAllowsEdit = true;
    QList<MessageModel> contextWindow() override { return window; }
    std::optional<QString> ideProjectFolder() const override { return projectFolder; }
    QStringList projectFilePathsSync() const override { return knownPaths; }
    std::optional<QString> pendingApplyWorktreeFolder(const QString&, const QString&) const override
    {
        return pendingWorktree;
    }
    std::optional<QString> signedInUserId() const override { return userId; }
    std::optional<QString> editorLockUserId() const override { return lockUserId; }
    bool editorLockAllowsEdit() const override { return lockAllowsEdit; }
};

class FakePromptQueueSide final : public AiPromptQueueSide {
public:
    bool unansweredQuestion = false;
    bool orphanUserTurn = false;
    QStringList interrupted;
    std::function<void(const QString&)> onInterrupt;
    bool hasUnansweredQuestionsInSelectedChat() const override { return unansweredQuestion; }
    bool selectedChatHasOrphanUserTurn() const override { return orphanUserTurn; }
    QCoro::Task<void> abortTurnForUserInterrupt(QString chatId) override
    {
        // Logged before the hook runs. The fake ends no turn on its own, so a test that needs the
        // turn gone must complete it in `onInterrupt`.
        interrupted << chatId;
        if (onInterrupt)
            onInterrupt(chatId);
        co_return;
    }
};


class FakeProjectLoadSide final : public AiProjectLoadSide {
public:
    QStringList keptIntentsFor;
    QStringList cancelledRuns;
    QStringList cancelledAsks;
    AiCursorRunLifecycle lifecycle = AiCursorRunLifecycle::running;
    std::optional<SharedFuture<bool>> probeGate;
    std::optional<QString> failedMessageId;
    QStringList retried;
    std::optional<QString> retryError;
    QStringList resumeLog;
    int fileLoads = 0;
    void keepOpenBillingIntents(const QString& projectId) override { keptIntentsFor << projectId; }
    void cancelOrphanRun(const QString& runId) override { cancelledRuns << runId; }
    void cancelPendingAskWaiters(const QString& reason) override { cancelledAsks << reason; }
    QCoro::Task<AiCursorRunLifecycle> probeRunLifecycle(QString) override
    {
        if (probeGate) {
            // Same pattern as the other gates: the copy survives a reset of `probeGate`, and
            // `lifecycle` is read once the wait is over, so a run can change state while it is
            // being probed.
            const SharedFuture<bool> gate = *probeGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        co_return lifecycle;
    }
    std::optional<QString> latestFailedUserMessageId() const override { return failedMessageId; }
    QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) override
    {
        // The retry is recorded whether or not `retryError` makes it fail.
        retried << userMessageId;
        co_return retryError;
    }
    QCoro::Task<void> loadProjectFiles() override
    {
        ++fileLoads;
        co_return;
    }
    QCoro::Task<bool> restoreLostTurn(QString) override { co_return false; }
    void logResume(const QString& outcome, const std::optional<QString>& detail) override
    {
        // An entry is the outcome, a space and the detail; an outcome "kept" without detail is
        // logged as "kept none".
        resumeLog << outcome + QLatin1Char(' ') + detail.value_or(QStringLiteral("none"));
    }
};
