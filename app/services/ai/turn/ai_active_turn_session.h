#pragma once
// The turn state of one chat: whether it runs, the text streamed so far, the
// display refresh, the file baselines of its edits, the agent run it follows,
// its tool bookkeeping, the captured context and its billing figures. The
// state is private: readers get it through accessors, and it changes only
// through the operations named for what happens to the turn (begin, stop,
// finish, fail, recordEdit, ...). Three groups are the own state of one
// writer each: the blocks the stream handler builds, the display refresh of
// the stream display and the figures of the turn billing. The assistant's
// turn registry keeps one session per chat that has or had turn work, plus an
// idle session (empty chat id) that readers get when no chat applies, so a
// reader always has a session.

#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_agent_mode.h"
#include "model/ai/ai_context_last_touch.h"
#include "model/ai/ai_live_command_session.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"
#include "services/ai/context/ai_reference_lookup_helper.h"
#include "services/ai/core/ai_turn_plan.h"
#include "model/ai/ai_vertex_usage.h"
#include "services/ai/billing/ai_turn_billing_accumulator.h"
#include "infra/async/shared_future.h"
#include "infra/clock/app_timer.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The subscription to an agent run's event stream; cancelling waits until the
// stream has stopped.
class AiStreamSubscription {
public:
    virtual ~AiStreamSubscription() = default;
    virtual QCoro::Task<void> cancel() = 0;
};

struct AiActiveTurnSession {
    explicit AiActiveTurnSession(QString chat = {});

    // --- Identity and busy state
    const QString& chatId() const { return m_chatId; }
    bool isStreaming() const { return m_isStreaming; }
    bool isActiveTurn() const { return m_isActiveTurn; }
    // Open while an agent turn is in flight; settled when the turn ends.
    const std::optional<SharedFuture<bool>>& agentTurnCompleter() const { return m_agentTurnCompleter; }
    bool billingSettlementPending() const { return m_billingSettlementPending; }
    // The user-facing text and the code of this turn's last failure: kept per
    // turn so one chat's failure never decides another chat's outcome.
    const std::optional<QString>& composerError() const { return m_composerError; }
    const std::optional<QString>& composerErrorCode() const { return m_composerErrorCode; }

    // The turn begins: it streams and is its chat's active turn.
    void begin();
    // An agent turn is in flight from now until its completer is taken;
    // answers the new completer.
    SharedFuture<bool> openAgentTurn() { return *(m_agentTurnCompleter = SharedFuture<bool>()); }
    // The completer of the agent turn in flight, if any; the turn is no
    // longer in flight. The caller settles it.
    std::optional<SharedFuture<bool>> takeAgentTurnCompleter() { return std::exchange(m_agentTurnCompleter, std::nullopt); }
    void setStreaming(bool streaming) { m_isStreaming = streaming; }
    void setActiveTurn(bool active) { m_isActiveTurn = active; }
    // The turn neither streams nor is the active turn any more.
    void stop();
    // The turn is over: stopped, and the completer of its agent turn taken
    // (the caller settles it).
    std::optional<SharedFuture<bool>> finish();
    // A settlement of the turn's billing runs (or has ended).
    void setBillingSettlementPending(bool pending) { m_billingSettlementPending = pending; }
    // The turn failed with this text for the user (its code is kept).
    void fail(const QString& text) { m_composerError = text; }
    // The turn failed with this raw code (none when empty) and this text.
    void failWithCode(std::optional<QString> code, const QString& text);
    // The turn starts over without a failure.
    void clearFailure();

    // --- Stream text
    const std::shared_ptr<AiStreamSubscription>& streamSubscription() const { return m_streamSubscription; }
    const std::optional<QDateTime>& streamStartedAt() const { return m_streamStartedAt; }
    // The turn follows this subscription to its run's events.
    void followStream(std::shared_ptr<AiStreamSubscription> subscription) { m_streamSubscription = std::move(subscription); }
    // The subscription the turn followed; it follows none now.
    std::shared_ptr<AiStreamSubscription> takeStreamSubscription() { return std::exchange(m_streamSubscription, nullptr); }
    void markStreamStarted(const QDateTime& at) { m_streamStartedAt = at; }
    void clearStreamStart() { m_streamStartedAt.reset(); }

    // --- Display refresh: the stream display's own state (AiAssistantStreamDisplay writes it)
    struct Display {
        std::optional<ParsedAiChatDisplay> streamDisplayCache;
        // The status line of the running turn ("Planning turn…", tool labels).
        std::optional<QString> cachedStreamingStatusLabel;
        std::optional<QString> lastStreamDisplayFingerprint;
        std::unique_ptr<AppTimer> streamNotifyTimer;
        QDateTime lastStreamUiNotifyAt;
        QDateTime lastStreamDisplayFullParseAt;
        qint64 streamDisplayParseGeneration = 0;
        bool streamDisplayParseInFlight = false;
        bool streamDisplayRefreshQueued = false;
        std::optional<QString> lastStreamDisplayParsedText;
        std::unique_ptr<AppTimer> liveProcessLogPatchTimer;
        QDateTime lastLiveProcessLogPatchAt;
        std::unique_ptr<AppTimer> thinkingTipPatchTimer;
        QDateTime lastThinkingTipPatchAt;
        AiFileDiffCache streamFileDiffCache;
        bool cursorOrchestrationDisplayActive = false;
    };
    const Display& display() const { return m_display; }
    // The status line shows this label (none: the display's own).
    void showStatus(std::optional<QString> label) { m_display.cachedStreamingStatusLabel = std::move(label); }
    // The display shows this parse of the stream until the next refresh.
    void showDisplay(ParsedAiChatDisplay display) { m_display.streamDisplayCache = std::move(display); }
    // The shown display's status line says this label (nothing without a display).
    void relabelDisplay(const QString& label)
    {
        if (m_display.streamDisplayCache)
            m_display.streamDisplayCache->streamingStatusLabel = label;
    }
    // The next refresh parses the stream anew.
    void dropDisplay() { m_display.streamDisplayCache.reset(); }
    void forgetDisplayFingerprint() { m_display.lastStreamDisplayFingerprint.reset(); }
    void forgetParsedDisplayText() { m_display.lastStreamDisplayParsedText.reset(); }
    // The display shows the orchestration's status steps while the turn is prepared and runs.
    void setOrchestrationDisplayActive(bool active) { m_display.cursorOrchestrationDisplayActive = active; }

    // --- Edit baselines
    // The user message whose file baselines wait to be stored until the turn is idle.
    const std::optional<QString>& pendingBaselineFlushUserMessageId() const { return m_pendingBaselineFlushUserMessageId; }
    const std::optional<FileBaselines>& cachedStreamBaselinesForDisplay() const { return m_cachedStreamBaselinesForDisplay; }
    qint64 cachedStreamBaselinesAppliedSignature() const { return m_cachedStreamBaselinesAppliedSignature; }
    const QSet<QString>& streamAppliedFilePaths() const { return m_streamAppliedFilePaths; }
    // The card block of each file's last edit that went through, by path: a
    // later failed edit of the file puts it back in place of its own card.
    const QHash<QString, QString>& appliedFileDiffBlocks() const { return m_appliedFileDiffBlocks; }
    const FileBaselines& streamBaselineFiles() const { return m_streamBaselineFiles; }
    // The project's files that existed with no text before the agent's writes
    // were read back (set once per turn, by that read): an empty baseline of
    // one of them is an empty file, not a file the turn created.
    const std::optional<QSet<QString>>& emptyFilesBeforeTurn() const { return m_emptyFilesBeforeTurn; }
    bool existedEmptyBeforeTurn(const QString& path) const;
    // Project paths the agent's file tools reported edited this turn.
    const QSet<QString>& editedPaths() const { return m_editedPaths; }
    // The files the agent's tools touched, each once, in the order of last touch.
    const QList<AiContextLastTouch>& cursorEditedPaths() const { return m_cursorEditedPaths; }

    // The file's text before the turn's first edit of it (a later one keeps the first).
    void recordBaseline(const QString& path, const QString& before);
    // An edit of the file went through, shown by this card block.
    void recordEdit(const QString& path, const QString& cardBlock);
    // The file was written by the turn (tests and reads back of a write).
    void recordAppliedFile(const QString& path) { m_streamAppliedFilePaths.insert(path); }
    // The agent's file tools reported the path edited.
    void recordEditedPath(const QString& path) { m_editedPaths.insert(path); }
    // The tool's last touch of its file; an earlier touch of the same file goes.
    void recordLastTouch(const AiContextLastTouch& touch);
    // The edit was taken back: the file is no longer the turn's write.
    void forgetAppliedFile(const QString& path) { m_streamAppliedFilePaths.remove(path); }
    // Neither the edited paths nor the last touches keep the scrubbed files.
    void scrubEditedPaths(const std::function<bool(const QString&)>& scrubbed);
    // The turn's writes and baselines are forgotten (a stop, a reply without a run, the finish).
    void clearEdits();
    // The turn's writes and last touches are forgotten (every write was taken back).
    void clearAppliedEditsAndTouches();
    void clearLastTouches() { m_cursorEditedPaths.clear(); }
    // A new turn starts tracking its edits from nothing.
    void resetEditTracking();
    void resetBaselines() { m_streamBaselineFiles = FileBaselines(); }
    void replaceBaselines(FileBaselines baselines) { m_streamBaselineFiles = std::move(baselines); }
    void cacheDisplayBaselines(const FileBaselines& baselines, qint64 appliedSignature);
    void invalidateDisplayBaselines();
    void noteEmptyFilesBeforeTurn(const QSet<QString>& paths) { m_emptyFilesBeforeTurn = paths; }
    void forgetEmptyFilesBeforeTurn() { m_emptyFilesBeforeTurn.reset(); }
    // The message's baselines are stored once the turn is idle.
    void awaitBaselineFlush(const QString& userMessageId) { m_pendingBaselineFlushUserMessageId = userMessageId; }
    std::optional<QString> takePendingBaselineFlush() { return std::exchange(m_pendingBaselineFlushUserMessageId, std::nullopt); }

    // --- Agent run
    const std::optional<QString>& cursorAgentId() const { return m_cursorAgentId; }
    const std::optional<QString>& cursorRunId() const { return m_cursorRunId; }
    qint64 lastOrvaneSeq() const { return m_lastOrvaneSeq; }
    bool resumeFromDurableCheckpoint() const { return m_resumeFromDurableCheckpoint; }
    const std::optional<AiCursorTurnModelParams>& cursorTurnModelParams() const { return m_cursorTurnModelParams; }
    const std::optional<QString>& turnModelId() const { return m_turnModelId; }
    const std::optional<QString>& turnModelLabel() const { return m_turnModelLabel; }
    bool turnHasAttachments() const { return m_turnHasAttachments; }
    bool sawToolCall() const { return m_sawToolCall; }
    const std::optional<QString>& agentSummaryText() const { return m_agentSummaryText; }
    qint64 streamedTokenCount() const { return m_streamedTokenCount; }
    const std::optional<QString>& capturedPlanBody() const { return m_capturedPlanBody; }
    const std::optional<QString>& pendingSdkModeSwitch() const { return m_pendingSdkModeSwitch; }

    // The agent (its conversation) the turn talks to.
    void followAgent(const QString& agentId) { m_cursorAgentId = agentId; }
    // The run the turn follows; none once it has ended.
    void followRun(const QString& runId) { m_cursorRunId = runId; }
    void forgetRun() { m_cursorRunId.reset(); }
    // The run's events up to this number were applied.
    void raiseLastSeq(qint64 seq) { m_lastOrvaneSeq = std::max(m_lastOrvaneSeq, seq); }
    // The next run resumes the stored run instead of starting one.
    void setResumeFromDurableCheckpoint(bool resume) { m_resumeFromDurableCheckpoint = resume; }
    void useModel(std::optional<QString> modelId) { m_turnModelId = std::move(modelId); }
    void setTurnModelLabel(std::optional<QString> label) { m_turnModelLabel = std::move(label); }
    void setCursorTurnModelParams(std::optional<AiCursorTurnModelParams> params) { m_cursorTurnModelParams = std::move(params); }
    void setTurnHasAttachments(bool attachments) { m_turnHasAttachments = attachments; }
    void noteToolCallSeen() { m_sawToolCall = true; }
    void setAgentSummary(const QString& text) { m_agentSummaryText = text; }
    void addStreamedTokens(qint64 tokens) { m_streamedTokenCount += tokens; }
    void capturePlanBody(const QString& body) { m_capturedPlanBody = body; }
    // The agent asked to switch the composer's mode; applied once at the turn's end.
    void requestSdkModeSwitch(const QString& mode) { m_pendingSdkModeSwitch = mode; }
    std::optional<QString> takePendingSdkModeSwitch() { return std::exchange(m_pendingSdkModeSwitch, std::nullopt); }

    // --- Blocks built while the agent works: the stream handler's own state.
    struct WorkBlocks {
        bool thinkingFenceOpen = false;
        std::optional<qint64> thinkingFenceStart;
        // The reasoning time the agent reported for the open thinking block.
        std::optional<qint64> thinkingDurationMs;
        QStringList exploreLines;
        QSet<QString> exploreKeys;
        // Task lines by key in first-seen order (keys in taskFenceOrder).
        QStringList taskFenceOrder;
        QHash<QString, QString> taskFences;
        std::optional<QString> liveShellCallId;
        QHash<QString, AiCommandActivity> liveShellActivities;
        // At most liveShellOutputLimit characters per call.
        QHash<QString, QString> liveShellOutput;
        QDateTime lastLiveShellPatchAt;
    };
    const WorkBlocks& workBlocks() const { return m_workBlocks; }

    // --- Tool and shell bookkeeping
    qint64 shellThrashCount() const { return m_shellThrashCount; }
    const QHash<QString, qint64>& shellCommandRepeats() const { return m_shellCommandRepeats; }
    const QSet<QString>& activeToolCallIds() const { return m_activeToolCallIds; }
    // The notice the next task message carries about the agent's shell use.
    const std::optional<QString>& pendingShellNotice() const { return m_pendingShellNotice; }
    const QHash<QString, AiLiveCommandSession>& liveCommandSessions() const { return m_liveCommandSessions; }
    // A tool call runs, or no longer does.
    void noteToolCall(const QString& callId, bool running);
    // Answers false for a shell call already noted.
    bool noteShellCall(const QString& callId);
    // One more shell command of this class; a thrashing one counts to the limit too.
    void countShellCommand(const QString& commandClass, bool countsTowardsLimit);
    // How many times this command line has finished, this one included.
    qint64 countShellCompletion(const QString& commandLine) { return ++m_shellCompletionCounts[commandLine]; }
    void setPendingShellNotice(std::optional<QString> notice) { m_pendingShellNotice = std::move(notice); }
    std::optional<QString> takePendingShellNotice() { return std::exchange(m_pendingShellNotice, std::nullopt); }

    // --- Plan and reference lookup
    const std::optional<AiTurnPlan>& activeTurnPlan() const { return m_activeTurnPlan; }
    const std::optional<AiReferenceLookupResult>& activeReferenceLookup() const { return m_activeReferenceLookup; }
    void setTurnPlan(std::optional<AiTurnPlan> plan) { m_activeTurnPlan = std::move(plan); }
    void setReferenceLookup(std::optional<AiReferenceLookupResult> lookup) { m_activeReferenceLookup = std::move(lookup); }
    void clearPlanAndLookup();

    // --- Routing and context
    const std::optional<AiAgentMode>& effectiveAgentModeForTurn() const { return m_effectiveAgentModeForTurn; }
    const std::optional<QList<MessageModel>>& agentContextMessages() const { return m_agentContextMessages; }
    // The turn runs in the mode it was routed to.
    void routeTo(AiAgentMode mode) { m_effectiveAgentModeForTurn = mode; }
    // The agent's context no longer holds the message.
    void dropContextMessage(const QString& messageId);

    // --- Worktree
    const std::optional<QString>& agentWorktreePath() const { return m_agentWorktreePath; }
    bool worktreePendingApply() const { return m_worktreePendingApply; }
    // The turn works in this folder (none: in the project folder itself).
    void workIn(std::optional<QString> worktreePath) { m_agentWorktreePath = std::move(worktreePath); }
    // The chat's worktree holds changes that wait for an apply.
    void markWorktreePendingApply() { m_worktreePendingApply = true; }
    void holdWorktreeForApply(const QString& worktreePath);
    // The worktree was applied or discarded.
    void releaseWorktree();

    // --- The user message the turn answers, and the model tier it is billed at
    const std::optional<QString>& pendingTurnUserMessageId() const { return m_pendingTurnUserMessageId; }
    const std::optional<QString>& pendingTurnModelTier() const { return m_pendingTurnModelTier; }
    void answerUserMessage(std::optional<QString> userMessageId) { m_pendingTurnUserMessageId = std::move(userMessageId); }
    void billAtModelTier(std::optional<QString> tier) { m_pendingTurnModelTier = std::move(tier); }

    // --- Billing: the turn billing's own state (AiAssistantBilling writes it)
    struct Billing {
        std::optional<qint64> pendingTurnTokenPerCent;
        std::optional<qint64> pendingTurnInputTokenPerCent;
        std::optional<qint64> pendingTurnOutputTokenPerCent;
        std::optional<qint64> pendingTurnCacheReadTokenPerCent;
        std::optional<AiVertexUsage> pendingLegVertexUsage;
        QSet<QString> mergedRunUsageKeys;
        bool runUsageMerged = false;
        QSet<QString> billedVertexUsageKeys;
        bool vertexUsageBilled = false;
        SharedFuture<bool> billingChain;
        qint64 estimateBillableFloor = 0;
        qint64 estimatedContextTokens = 0;
        bool floorDebitApplied = false;
        qint64 billedVertexUsageTotal = 0;
        bool billingSettled = false;
        std::optional<AiTurnBillingWorkSnapshot> billingWorkSnapshot;
        std::optional<QString> billingIntentId;
        std::optional<QString> billingTurnId;
        std::optional<QString> runToken;    // a secret: never logged or shown
        std::optional<QString> turnAgentKey; // a secret: never logged or shown
        qint64 reservedBillable = 0;
        bool usesPersonalAgentKey = false;
        bool streamBillingHalted = false;
        AiTurnBillingAccumulator turnBillingAccumulator;
    };
    const Billing& billing() const { return m_billing; }
    // A new turn's billing starts: no usage merged or billed, the chain settled, no floor.
    void beginBilling();
    // A new leg (run) of the turn: its usage is neither merged nor billed yet.
    void beginBillingLeg();
    // Adds a run's usage to the leg's, once per run; answers whether it was added.
    bool mergeRunUsage(const std::optional<QString>& runId, const AiVertexUsage& usage);
    // The turn no longer holds an estimate floor.
    void dropEstimateFloor() { m_billing.estimateBillableFloor = 0; }
    // The work a stop captured for the settlement.
    void holdWorkSnapshot(std::optional<AiTurnBillingWorkSnapshot> snapshot) { m_billing.billingWorkSnapshot = std::move(snapshot); }

    bool isBusy() const
    {
        return m_isStreaming || m_isActiveTurn || m_agentTurnCompleter.has_value() || m_billingSettlementPending;
    }
    void cancelTimers();
    QCoro::Task<void> cancelStreamSubscription();
    class Testing;
    void resetToolState();
    // The text streamed so far: the turn's whole text and the text of its
    // current leg. Appends only grow a buffer, so a reply that arrives in many
    // small pieces is not copied once per piece; reading brings the text up to
    // date with every append before it.
    QString currentStreamText() const;
    QString streamingLegText() const;
    void appendStreamingChunk(const QString& text);
    // Replaces the whole text.
    void rewriteStreamingText(const QString& text);
    // Replaces `[start, end)` of the stream text with `replacement`, in the
    // buffer itself.
    void editStreamingText(qsizetype start, qsizetype end, const QString& replacement);
    void appendContextMessage(const MessageModel& message);
    void captureContextMessages(const QList<MessageModel>& messages) { m_agentContextMessages = messages; }

private:
    void materializeStreamingLegText() const;

    QString m_chatId;
    bool m_isStreaming = false;
    bool m_isActiveTurn = false;
    std::optional<SharedFuture<bool>> m_agentTurnCompleter;
    bool m_billingSettlementPending = false;
    std::optional<QString> m_composerError;
    std::optional<QString> m_composerErrorCode;

    std::shared_ptr<AiStreamSubscription> m_streamSubscription;
    std::optional<QDateTime> m_streamStartedAt;

    qint64 m_shellThrashCount = 0;
    QHash<QString, qint64> m_shellCommandRepeats;
    QSet<QString> m_shellThrashNoted;
    QSet<QString> m_activeToolCallIds;
    QHash<QString, qint64> m_shellCompletionCounts;
    std::optional<QString> m_pendingShellNotice;
    QHash<QString, AiLiveCommandSession> m_liveCommandSessions;

    std::optional<AiTurnPlan> m_activeTurnPlan;
    std::optional<AiReferenceLookupResult> m_activeReferenceLookup;

    std::optional<AiAgentMode> m_effectiveAgentModeForTurn;
    std::optional<QList<MessageModel>> m_agentContextMessages;

    std::optional<QString> m_agentWorktreePath;
    bool m_worktreePendingApply = false;

    std::optional<QString> m_pendingBaselineFlushUserMessageId;
    std::optional<FileBaselines> m_cachedStreamBaselinesForDisplay;
    qint64 m_cachedStreamBaselinesAppliedSignature = 0;
    QSet<QString> m_streamAppliedFilePaths;
    QHash<QString, QString> m_appliedFileDiffBlocks;
    FileBaselines m_streamBaselineFiles;
    std::optional<QSet<QString>> m_emptyFilesBeforeTurn;
    QSet<QString> m_editedPaths;
    QList<AiContextLastTouch> m_cursorEditedPaths;

    std::optional<QString> m_cursorAgentId;
    std::optional<QString> m_cursorRunId;
    qint64 m_lastOrvaneSeq = 0;
    bool m_resumeFromDurableCheckpoint = false;
    std::optional<AiCursorTurnModelParams> m_cursorTurnModelParams;
    std::optional<QString> m_turnModelId;
    std::optional<QString> m_turnModelLabel;
    bool m_turnHasAttachments = false;
    bool m_sawToolCall = false;
    std::optional<QString> m_agentSummaryText;
    qint64 m_streamedTokenCount = 0;
    std::optional<QString> m_capturedPlanBody;
    std::optional<QString> m_pendingSdkModeSwitch;

    std::optional<QString> m_pendingTurnUserMessageId;
    std::optional<QString> m_pendingTurnModelTier;
    // Written by the stream display alone, apart from the operations above.
    friend class AiAssistantStreamDisplay;
    Display m_display;

    // Written by the turn billing alone.
    friend class AiAssistantBilling;
    Billing m_billing;

    // Written by the stream handler alone, as it builds the turn's blocks.
    friend class AiStreamHandler;
    WorkBlocks m_workBlocks;

    QString m_streamingLegBuffer;
    // The buffer as last read; behind it while m_streamingLegTextDirty.
    mutable QString m_streamText;
    mutable bool m_streamingLegTextDirty = false;
};

// Tests set up whole collections that the turn's operations build piece by piece.
class AiActiveTurnSession::Testing {
public:
    explicit Testing(AiActiveTurnSession& session) : m_session(session) {}
    QSet<QString>& streamAppliedFilePaths() { return m_session.m_streamAppliedFilePaths; }
    FileBaselines& streamBaselineFiles() { return m_session.m_streamBaselineFiles; }
    std::optional<QSet<QString>>& emptyFilesBeforeTurn() { return m_session.m_emptyFilesBeforeTurn; }
    QList<AiContextLastTouch>& cursorEditedPaths() { return m_session.m_cursorEditedPaths; }
    QSet<QString>& editedPaths() { return m_session.m_editedPaths; }
    qint64& streamedTokenCount() { return m_session.m_streamedTokenCount; }
    std::optional<QString>& pendingBaselineFlushUserMessageId() { return m_session.m_pendingBaselineFlushUserMessageId; }
    Billing& billing() { return m_session.m_billing; }
    Display& display() { return m_session.m_display; }

private:
    AiActiveTurnSession& m_session;
};
