/*
 * Holds the state changes of one chat's turn that are too long for the inline operations: stopping
 * and failing, tool and edit bookkeeping, streamed text and billing resets. Streamed text collects
 * in a buffer, and a read copies it into a cached string only when a dirty flag says the buffer
 * has moved on. Starting a turn clears nothing by itself, so failure, tool, edit and billing state
 * each have their own reset to call. Nothing here locks, so calls on one session must not overlap
 * across threads.
 */
#include "services/ai/turn/ai_active_turn_session.h"

#include "services/ai/billing/ai_cursor_usage_billing_helper.h"
#include "services/ai/tools/ai_edit_baseline_paths.h"

namespace {

// The local time 1970-01-01 00:00:00, which stands for "never".
QDateTime never()
{
    // A default-constructed QDateTime is invalid, and Qt reports a difference of 0 to an invalid
    // time; a valid old date makes the elapsed time large instead.
    return QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
}

} // namespace

AiActiveTurnSession::AiActiveTurnSession(QString chat)
    : m_chatId(std::move(chat))
{
    m_display.lastStreamUiNotifyAt = never();
    m_display.lastStreamDisplayFullParseAt = never();
    m_display.lastLiveProcessLogPatchAt = never();
    m_display.lastThinkingTipPatchAt = never();
    m_workBlocks.lastLiveShellPatchAt = never();
    // The chain starts out settled, the same state beginBilling() gives it, so it is not left open
    // before a first turn is billed.
    m_billing.billingChain.settle(true);
}

void AiActiveTurnSession::begin()
{
    m_isStreaming = true;
    m_isActiveTurn = true;
}

void AiActiveTurnSession::stop()
{
    m_isStreaming = false;
    m_isActiveTurn = false;
}

std::optional<SharedFuture<bool>> AiActiveTurnSession::finish()
{
    // Once the completer is taken and the flags are down, only a pending billing settlement can
    // keep isBusy() true. A second call returns nothing, so the completer is handed out once.
    std::optional<SharedFuture<bool>> completer = takeAgentTurnCompleter();
    stop();
    return completer;
}

void AiActiveTurnSession::failWithCode(std::optional<QString> code, const QString& text)
{
    // The code is overwritten even when none is given, so a code from an earlier failure cannot
    // stay beside the new text; fail() leaves it as it was.
    m_composerErrorCode = std::move(code);
    m_composerError = text;
}

void AiActiveTurnSession::clearFailure()
{
    m_composerError.reset();
    m_composerErrorCode.reset();
}

void AiActiveTurnSession::cancelTimers()
{
    for (std::unique_ptr<AppTimer>* timer : {&m_display.streamNotifyTimer, &m_display.liveProcessLogPatchTimer,
                                              &m_display.thinkingTipPatchTimer}) {
        if (*timer)
            (*timer)->stop();
        timer->reset();
    }
}

QCoro::Task<void> AiActiveTurnSession::cancelStreamSubscription()
{
    // This local reference keeps the subscription alive while the coroutine is suspended, even if
    // takeStreamSubscription() empties the member meanwhile. The session itself must outlive the
    // wait, because the member is read again afterwards.
    std::shared_ptr<AiStreamSubscription> subscription = m_streamSubscription;
    if (!subscription)
        co_return;
    auto cancelling = subscription->cancel();
    co_await cancelling;
    // followStream() may have set a new subscription during the wait; that one must stay, so only
    // the cancelled one is cleared.
    if (m_streamSubscription == subscription)
        m_streamSubscription.reset();
}

void AiActiveTurnSession::resetToolState()
{
    m_shellThrashCount = 0;
    m_pendingShellNotice.reset();
    m_shellCommandRepeats.clear();
    m_shellThrashNoted.clear();
    m_activeToolCallIds.clear();
    m_shellCompletionCounts.clear();
    m_liveCommandSessions.clear();
}

void AiActiveTurnSession::noteToolCall(const QString& callId, bool running)
{
    if (running)
        m_activeToolCallIds.insert(callId);
    else
        m_activeToolCallIds.remove(callId);
}

bool AiActiveTurnSession::noteShellCall(const QString& callId)
{
    if (m_shellThrashNoted.contains(callId))
        return false;
    m_shellThrashNoted.insert(callId);
    return true;
}

void AiActiveTurnSession::countShellCommand(const QString& commandClass, bool countsTowardsLimit)
{
    // The repeat count grows either way. Three commands of one class flagged true, false, true
    // leave its repeats at 3 and the thrash count at 2.
    if (countsTowardsLimit)
        ++m_shellThrashCount;
    ++m_shellCommandRepeats[commandClass];
}

void AiActiveTurnSession::clearPlanAndLookup()
{
    m_activeTurnPlan.reset();
    m_activeReferenceLookup.reset();
}

void AiActiveTurnSession::dropContextMessage(const QString& messageId)
{
    // Without captured messages there is nothing to do. Removing the last message leaves an empty
    // list, which is still distinct from no capture.
    if (m_agentContextMessages)
        m_agentContextMessages->removeIf([&](const MessageModel& item) { return item.uid == messageId; });
}

void AiActiveTurnSession::holdWorktreeForApply(const QString& worktreePath)
{
    m_worktreePendingApply = true;
    m_agentWorktreePath = worktreePath;
}

void AiActiveTurnSession::releaseWorktree()
{
    m_worktreePendingApply = false;
    m_agentWorktreePath.reset();
}

QString AiActiveTurnSession::currentStreamText() const
{
    materializeStreamingLegText();
    return m_streamText;
}

QString AiActiveTurnSession::streamingLegText() const
{
    materializeStreamingLegText();
    return m_streamText;
}

void AiActiveTurnSession::appendStreamingChunk(const QString& text)
{
    // The last read shares the buffer's data: drop it first, so that the
    // append grows the buffer in place instead of copying it.
    if (!m_streamingLegTextDirty)
        m_streamText = QString();
    m_streamingLegBuffer += text;
    m_streamingLegTextDirty = true;
}

void AiActiveTurnSession::materializeStreamingLegText() const
{
    if (!m_streamingLegTextDirty)
        return;
    // Qt strings share their data, so this assignment copies no characters; the cost would come at
    // the next append if this reference were still held.
    m_streamText = m_streamingLegBuffer;
    m_streamingLegTextDirty = false;
}

void AiActiveTurnSession::rewriteStreamingText(const QString& text)
{
    // The last read needs no release here, since the buffer is replaced rather than grown in
    // place.
    m_streamingLegBuffer = text;
    m_streamingLegTextDirty = true;
}

void AiActiveTurnSession::editStreamingText(qsizetype start, qsizetype end, const QString& replacement)
{
    // As for an append: the last read lets go of the buffer's data first.
    if (!m_streamingLegTextDirty)
        m_streamText = QString();
    // QString::replace takes a length, hence the subtraction. With "hello world", start 6, end 11
    // and "Qt", five characters go and "hello Qt" remains; equal start and end insert.
    m_streamingLegBuffer.replace(start, end - start, replacement);
    m_streamingLegTextDirty = true;
}

void AiActiveTurnSession::appendContextMessage(const MessageModel& message)
{
    QList<MessageModel> messages = m_agentContextMessages.value_or(QList<MessageModel>());
    messages.append(message);
    m_agentContextMessages = messages;
}

bool AiActiveTurnSession::existedEmptyBeforeTurn(const QString& path) const
{
    // Until the set has been noted the answer is false, which also covers "not known yet".
    if (!m_emptyFilesBeforeTurn)
        return false;
    return m_emptyFilesBeforeTurn->contains(path) || m_emptyFilesBeforeTurn->contains(AiEditBaselinePaths::normalize(path));
}

void AiActiveTurnSession::recordBaseline(const QString& path, const QString& before)
{
    m_streamBaselineFiles.insert(path, before);
}

void AiActiveTurnSession::recordEdit(const QString& path, const QString& cardBlock)
{
    m_editedPaths.insert(path);
    m_streamAppliedFilePaths.insert(path);
    m_appliedFileDiffBlocks.insert(path, cardBlock);
}

void AiActiveTurnSession::recordLastTouch(const AiContextLastTouch& touch)
{
    // Removing before appending moves a file to the end: touches of a, b, a leave b, a.
    m_cursorEditedPaths.removeIf([&touch](const AiContextLastTouch& entry) { return entry.path == touch.path; });
    m_cursorEditedPaths.append(touch);
}

void AiActiveTurnSession::scrubEditedPaths(const std::function<bool(const QString&)>& scrubbed)
{
    m_cursorEditedPaths.removeIf([&](const AiContextLastTouch& touch) { return scrubbed(touch.path); });
    m_editedPaths.removeIf(scrubbed);
}

void AiActiveTurnSession::clearEdits()
{
    m_streamAppliedFilePaths.clear();
    m_streamBaselineFiles = FileBaselines();
}

void AiActiveTurnSession::clearAppliedEditsAndTouches()
{
    m_streamAppliedFilePaths.clear();
    m_cursorEditedPaths.clear();
}

void AiActiveTurnSession::resetEditTracking()
{
    // An id still waiting is dropped here along with the baselines, so a flush that is still
    // wanted must be taken before this call.
    m_pendingBaselineFlushUserMessageId.reset();
    m_streamBaselineFiles.clear();
    m_emptyFilesBeforeTurn.reset();
    m_streamAppliedFilePaths.clear();
    invalidateDisplayBaselines();
}

void AiActiveTurnSession::cacheDisplayBaselines(const FileBaselines& baselines, qint64 appliedSignature)
{
    m_cachedStreamBaselinesForDisplay = baselines;
    m_cachedStreamBaselinesAppliedSignature = appliedSignature;
}

void AiActiveTurnSession::invalidateDisplayBaselines()
{
    m_cachedStreamBaselinesForDisplay.reset();
    // The signature describes the cached baselines, so both are dropped together.
    m_cachedStreamBaselinesAppliedSignature = 0;
}

void AiActiveTurnSession::beginBilling()
{
    m_billing.pendingLegVertexUsage.reset();
    AiCursorUsageBillingHelper::resetTurn(
        m_billing.mergedRunUsageKeys, m_billing.billedVertexUsageKeys,
        [this](bool billed) { m_billing.vertexUsageBilled = billed; },
        [this](bool merged) { m_billing.runUsageMerged = merged; });
    // A new future replaces the old chain instead of settling it, so holders of the old one are
    // not signalled from here.
    SharedFuture<bool> completed;
    completed.settle(true);
    m_billing.billingChain = completed;
    m_billing.estimateBillableFloor = 0;
    m_billing.estimatedContextTokens = 0;
    m_billing.billedVertexUsageTotal = 0;
    m_billing.floorDebitApplied = false;
    m_billing.usesPersonalAgentKey = false;
}

void AiActiveTurnSession::beginBillingLeg()
{
    // Only the two flags are handed over. The merged and billed keys and the pending usage stay,
    // so a run merged in an earlier leg is still on record.
    AiCursorUsageBillingHelper::resetLeg([this](bool billed) { m_billing.vertexUsageBilled = billed; },
                                         [this](bool merged) { m_billing.runUsageMerged = merged; });
}

bool AiActiveTurnSession::mergeRunUsage(const std::optional<QString>& runId, const AiVertexUsage& usage)
{
    const auto legMerged = [this] { return m_billing.runUsageMerged; };
    const auto setLegMerged = [this](bool merged) { m_billing.runUsageMerged = merged; };
    // The check receives the key set and the flag setter as well, so it must run before the usage
    // is added; a refusal leaves the pending usage unchanged.
    if (!AiCursorUsageBillingHelper::shouldMergeRunUsage(legMerged, runId, m_billing.mergedRunUsageKeys, setLegMerged))
        return false;
    // The first merge of a turn starts from an empty usage, since beginBilling() leaves none.
    m_billing.pendingLegVertexUsage = m_billing.pendingLegVertexUsage.value_or(AiVertexUsage{}).merge(usage);
    return true;
}
