/*
 * Stands in for everything around an agent turn, from the key check through the run to the finish
 * and the stored chat. Side effects that real steps would have on a chat's session are supplied by
 * hooks such as onRun and onCheck, called after the call is noted and before it returns. The
 * agent, runner and budget fakes can write to one log, which shows their order across objects. The
 * key check is the one coroutine that can be held open; the others finish or throw at once. Task
 * messages are still built by the real builder, so their text can be checked.
 */
#pragma once
// Fakes of the agent turn start's neighbours (ai_turn_start_neighbours.h), of
// the finish steps it calls (ai_turn_road.h) and of the context budget's
// neighbours (ai_context_budget_neighbours.h). Each records what it was asked,
// as short lines where the order matters, and answers from fields a test sets.

#include "controller/ai_assistant_controller/context/ai_context_budget_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "controller/ai_assistant_controller/turn/ai_turn_start_neighbours.h"
#include "infra/async/shared_future.h"
#include "services/ai/context/ai_cursor_verify_orchestrator.h"
#include "services/project/orvane_stack_meta_helper.h"
#include "services/project/integration_binding_helper.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace turn_start_test {

class FakeTurnAgent final : public AiTurnAgentAccess {
public:
    // The arguments of one prepareTurn call. It is filled by position, so the field order must
    // match the braces there.
    struct Prepare {
        bool fullContext = false;
        QString folder;
        AiSkillTurnSignals signals;
        QStringList skillIds;
        int skillBudget = 0;
    };

    std::optional<QString> keyFailure;
    // While set and open, the key check waits for it.
    std::optional<SharedFuture<bool>> keyGate;
    QString privateText = QStringLiteral("private standards");
    // When set, prepareTurn throws with this text as its message.
    std::optional<QString> prepareThrows;
    QList<Prepare> prepares;
    QStringList attached;
    // Mutable because buildTaskMessage is const and still has to record its options.
    mutable QList<AiCursorTaskMessageOptions> messageOptions;
    // Not owned and may stay null, which turns logging off. Give the agent, runner and budget
    // fakes the same list to see their steps interleaved; the list must outlive its use by them.
    QStringList* log = nullptr;

    QCoro::Task<std::optional<QString>> validateApiKey() override
    {
        // Noted before the gate, so a test can tell that the check has begun while it is still
        // held.
        note(QStringLiteral("key check"));
        if (keyGate) {
            // A copy in the coroutine frame, so the wait does not depend on keyGate if the test
            // resets or replaces it meanwhile.
            const SharedFuture<bool> gate = *keyGate;
            auto waiting = gate.wait();
            co_await waiting;
        }
        // Read after the wait, so a test may hold the check open, set keyFailure and then settle
        // the gate to get that failure. Unset, the answer is an empty optional.
        const std::optional<QString> answer = keyFailure;
        co_return answer;
    }
    QCoro::Task<OrvaneCursorSkillContext> prepareTurn(bool fullContext, QString folder, QString, AiSkillTurnSignals signals,
                                                      QStringList skillIds, int skillBudget,
                                                      std::optional<AiTurnPlan>) override
    {
        note(QStringLiteral("prepare skills"));
        // The second text and the plan are not recorded. The entry is made before a possible
        // throw, so a failed preparation is listed too.
        prepares.append({fullContext, folder, signals, skillIds, skillBudget});
        if (prepareThrows)
            throw std::runtime_error(prepareThrows->toStdString());
        // The requested skill ids come back unchanged with privateText, as if each of them had
        // been loaded.
        const OrvaneCursorSkillContext context{privateText, skillIds};
        co_return context;
    }
    void attachWorkspaceToUi(const QString& folder) override { attached << folder; }
    // The real builder, so a test sees the message the agent would get.
    QString buildTaskMessage(int budget, const QString& request, const OrvaneCursorSkillContext& skillContext,
                             const AiCursorTaskMessageOptions& options) const override
    {
        // Recorded as the caller passed them, before the private text is put in, so a test can
        // tell the caller's options from what is added here.
        messageOptions.append(options);
        // The private text goes into a copy because the options are const. It replaces whatever
        // orvanePrivateContext the caller had set.
        AiCursorTaskMessageOptions withContext = options;
        withContext.orvanePrivateContext = skillContext.privateText;
        return AiCursorVerifyOrchestrator::buildUserTaskMessage(budget, request, withContext);
    }

private:
    void note(const QString& line)
    {
        if (log)
            *log << line;
    }
};

class FakeTurnRunner final : public AiTurnRunner {
public:
    struct Run {
        QString chatId;
        QString taskMessage;
        QString modelId;
        QString folder;
        QVariantList images;
    };
    // One entry per send, so the size tells how often the agent was started, a repeated run
    // included.
    QList<Run> runs;
    // What the agent does to the chat's session during the run.
    std::function<void(const QString& chatId)> onRun;
    QStringList* log = nullptr;

    QCoro::Task<void> runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage, QString modelId,
                                         QString, QString folder, std::optional<AiCursorTurnModelParams>) override
    {
        if (log)
            *log << QStringLiteral("run");
        // The images go last here although they are the second argument, because Run is filled in
        // its field order. The parameters without a name are dropped.
        runs.append({chatId, taskMessage, modelId, folder, images});
        // Called after the run is recorded and before the task completes, so when the caller goes
        // on the session already looks as the agent left it.
        if (onRun)
            onRun(chatId);
        co_return;
    }
};

class FakeTurnStopPath final : public AiTurnStopPath {
public:
    // Shows by which way a turn ended. A transport check adds "transport", but only when it ends
    // the turn.
    QStringList exits; // "stop: text", "fail: text", "aborted"
    bool transportEnded = false;

    QCoro::Task<void> stopStreaming(AiTurnContext, QString message) override
    {
        exits << QStringLiteral("stop: ") + message;
        co_return;
    }
    QCoro::Task<void> finishCursorTurnAfterFailure(AiTurnContext, QString failure) override
    {
        exits << QStringLiteral("fail: ") + failure;
        co_return;
    }
    void finalizeAbortedOutgoingPipeline(const QString&) override { exits << QStringLiteral("aborted"); }
    QCoro::Task<bool> abortTurnOnCursorStreamTransportFailure(AiTurnContext, QString, QString) override
    {
        // A check that answers false leaves no line, so an empty exits list does not prove that
        // the check was not made.
        if (transportEnded)
            exits << QStringLiteral("transport");
        co_return transportEnded;
    }
};

class FakeTurnWorkspace final : public AiTurnWorkspace {
public:
    // One worktree for every chat. With "/w/c1" set, agentCwdForChat answers "/w/c1" whatever root
    // it is given; unset, it answers that root.
    std::optional<QString> worktree;
    QList<AiAnalyzerProblem> problems;
    std::optional<QString> terminalSection;
    int fileCount = 20;
    std::optional<OrvaneStackMetaModel> meta;
    // Holds the three coroutine steps in call order. The plain getters are not recorded.
    QStringList calls; // "stack <folder>", "worktree pending", "reload disk"
    std::optional<QString> reloadThrows;

    QString agentCwdForChat(const QString&, const QString& root) override { return worktree.value_or(root); }
    QList<AiAnalyzerProblem> analyzerProblems() override { return problems; }
    std::optional<QString> agentTerminalFilesSection() override { return terminalSection; }
    AiLinkedProjects dashboardProjects() override { return {}; }
    QStringList contextChipPaths() override { return {}; }
    int projectFileCount() override { return fileCount; }
    QCoro::Task<void> markWorktreePendingAfterTurn(AiTurnContext, QString, QString) override
    {
        calls << QStringLiteral("worktree pending");
        co_return;
    }
    QCoro::Task<void> reloadDiskFileModels() override
    {
        calls << QStringLiteral("reload disk");
        // Follows the record, so "reload disk" is listed for a failed reload as well. The text of
        // reloadThrows becomes the exception's message.
        if (reloadThrows)
            throw std::runtime_error(reloadThrows->toStdString());
        co_return;
    }
    QCoro::Task<void> prepareStackInfrastructure(QString folder, QString) override
    {
        calls << QStringLiteral("stack ") + folder;
        co_return;
    }
    std::optional<OrvaneStackMetaModel> stackMeta() override { return meta; }
    std::optional<IntegrationBindingModel> linkedFirebaseBinding() override { return std::nullopt; }
};

// Answers what a turn start asks about the earlier conversation. The chat id is ignored
// throughout, so all chats share the same answers, and no call is recorded.
class FakeTurnConversation final : public AiTurnConversation {
public:
    QStringList editedFiles;
    std::optional<QString> workingMemory;
    QList<AiRecentTurn> recentTurns;
    std::optional<QString> summary;
    std::optional<QString> historyPath;
    std::optional<QString> agentId;
    bool freshAgent = false;

    QStringList chatEditedFilePaths(const QString&) override { return editedFiles; }
    std::optional<QString> workingMemorySection(const QString&) override { return workingMemory; }
    QList<AiRecentTurn> recentConversationTurns(const QString&) override { return recentTurns; }
    std::optional<QString> conversationSummary(const QString&) override { return summary; }
    std::optional<QString> conversationHistoryPath(const QString&) override { return historyPath; }
    std::optional<QString> rememberedAgentId(const QString&) override { return agentId; }
    bool startsFreshAgent(const QString&) override { return freshAgent; }
};

class FakeTurnBudget final : public AiTurnContextBudget {
public:
    int budget = 128000;
    // The answer of the budget check. It is separate from onCheck: a test of a refusal sets this
    // to false and lets the hook put the error on the turn.
    bool fits = true;
    // What the check does to the chat's turn (a refusal sets its composer error).
    std::function<void(const QString& chatId)> onCheck;
    QHash<QString, int> skillTokens;
    int persisted = 0;
    QStringList* log = nullptr;

    int contextTokenBudget() override { return budget; }
    QStringList agentToolNames(const QString&) override { return {}; }
    // Insert replaces an earlier value, so each chat keeps its latest token count.
    void setSkillPromptTokens(const QString& chatId, int tokens) override { skillTokens.insert(chatId, tokens); }
    void invalidateContextUsageReport() override {}
    QCoro::Task<void> persistContextUsageForChat(QString) override
    {
        ++persisted;
        co_return;
    }
    QCoro::Task<bool> finalizeContextBudgetForCursorSend(AiTurnContext context, QString, AiTurnBudgetSide&) override
    {
        if (log)
            *log << QStringLiteral("budget check");
        // Runs before fits is read, so the hook can also change the answer, for example to refuse
        // a second check after a first one passed.
        if (onCheck)
            onCheck(context.chatId);
        co_return fits;
    }
};

// Counts the critic passes and lets onRun act on the chat as a fix would. The flag passed along is
// not recorded.
class FakeCriticPass final : public AiTurnCriticPass {
public:
    int runs = 0;
    std::function<void(const QString& chatId)> onRun;

    QCoro::Task<void> runCursorHarnessCriticAndFix(AiTurnContext context, bool) override
    {
        ++runs;
        // The count is raised first, so the hook can read runs to behave differently on a second
        // pass.
        if (onRun)
            onRun(context.chatId);
        co_return;
    }
};

class FakeFinishSteps final : public AiTurnFinishSteps {
public:
    QStringList calls;
    // Answered as it stands for each turn. Asking for it adds no line to calls, and neither does
    // it change the list.
    QStringList openTodos;
    // The number of writes the revert claims to have undone. No file is touched, and "revert" is
    // recorded even when this is 0.
    int reverted = 0;

    QCoro::Task<void> refreshWorkspaceAfterCursorTurn(AiTurnContext, QString) override
    {
        calls << QStringLiteral("refresh");
        co_return;
    }
    QCoro::Task<int> revertAskModeUnauthorizedWrites(AiTurnContext) override
    {
        calls << QStringLiteral("revert");
        const int count = reverted;
        co_return count;
    }
    void noteCursorTurnPathsForCloudSync(const AiTurnContext&) override { calls << QStringLiteral("cloud sync"); }
    void storePlanBodyAfterTurn(const AiTurnContext&, const QString&) override { calls << QStringLiteral("plan body"); }
    QStringList openHarnessTodosForTurn(const AiTurnContext&) override { return openTodos; }
    QCoro::Task<void> persistHarnessCheckpointAfterTurn(AiTurnContext, QStringList) override
    {
        calls << QStringLiteral("checkpoint");
        co_return;
    }
    QCoro::Task<void> clearHarnessCheckpoint(AiTurnContext) override
    {
        calls << QStringLiteral("clear checkpoint");
        co_return;
    }
    QCoro::Task<void> finishAgentStream(AiTurnContext, QString, QString text, bool succeeded) override
    {
        // Outcome and text share one line: text "done" gives "finish ok: done" on success and
        // "finish failed: done" otherwise.
        calls << (succeeded ? QStringLiteral("finish ok: ") : QStringLiteral("finish failed: ")) + text;
        co_return;
    }
};

// Answers usage reports in two stages, so a test can see whether the exclusions were synced before
// the report was read again. The switch is one way: after the first sync this object stays in the
// second stage.
class FakeContextUsage final : public AiContextBudgetSource {
public:
    AiContextUsageReport report;
    // The report after the exclusions were brought into the window.
    std::optional<AiContextUsageReport> reportAfterSync;
    QString root;
    QStringList calls;

    AiContextUsageReport contextUsageReport(bool) override
    {
        // Both conditions are needed. Before the sync, or when no second report was set, the
        // answer is report, so a test where the sync frees nothing can leave reportAfterSync
        // unset. Reading a report adds no line to calls.
        return synced && reportAfterSync ? *reportAfterSync : report;
    }
    void dropCachedUsageReport() override { calls << QStringLiteral("drop report"); }
    void invalidateContextCaches() override { calls << QStringLiteral("invalidate"); }
    void raiseContextRevision() override { calls << QStringLiteral("revision"); }
    void syncContextExclusionsToWindow() override
    {
        // Dropping the cached report does not undo this, so a test that needs the first stage
        // again needs a new fake.
        synced = true;
        calls << QStringLiteral("sync exclusions");
    }
    QCoro::Task<void> prepareContextCompactionForSend() override
    {
        calls << QStringLiteral("compaction");
        co_return;
    }
    QString workspaceRoot() override { return root; }
    void refreshUsageChipNow() override { calls << QStringLiteral("chip now"); }
    void scheduleUsageChipRefresh(bool full) override
    {
        // The flag is kept in the line, so a full refresh can be told from a light one, and both
        // from "chip now".
        calls << (full ? QStringLiteral("chip later full") : QStringLiteral("chip later"));
    }

private:
    bool synced = false;
};

class FakeChatDocuments final : public AiChatDocumentStore {
public:
    QList<ChatSessionModel> updates;
    // Holds the fields of each merge alone; the two texts before them are dropped, so a test
    // cannot tell from here which document was meant.
    QList<QVariantMap> merges;
    std::optional<QString> mergeFailure;

    QCoro::Task<void> updateChatSession(ChatSessionModel chat) override
    {
        updates << chat;
        co_return;
    }
    QCoro::Task<std::optional<QString>> mergeChatFields(QString, QString, QVariantMap fields) override
    {
        // Recorded before the answer is chosen, so a merge that reports mergeFailure is listed
        // too, and a retry shows up as a second entry.
        merges << fields;
        const std::optional<QString> failure = mergeFailure;
        co_return failure;
    }
};

} // namespace turn_start_test
