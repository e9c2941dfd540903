/*
 * Turns the growing answer text of a streaming turn into the display the chat panel shows. Stream
 * events enter through throttled or coalesced calls, which either patch the cached display cheaply
 * or start a full parse on a runner. The state lives in the display part of each chat's turn
 * session: cached display, last parsed text, timers, parse generation and fingerprint. A finished
 * parse is merged into that cache, and the stream surface is notified when the fingerprint changed
 * and the chat is the selected one. When a turn ends, the live display can be sealed into the
 * finished row.
 */
#include "controller/ai_assistant_controller/context/ai_assistant_stream_display.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/context/ai_assistant_edit_baselines.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_stream_display_side.h"
#include "controller/ai_assistant_controller/turn/ai_surface_notifier.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/turn/ai_active_turn_session.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/tools/ai_command_block_state.h"
#include "services/ai/tools/ai_cursor_file_diff_helper.h"
#include "services/ai/turn/ai_cursor_turn_phase_helper.h"
#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/turn/ai_stream_activity_seal_helper.h"
#include "services/ai/display/ai_display_parse_runner.h"
#include "services/ai/display/ai_stream_display_fast_path.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <chrono>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Fallback status text, used when neither the turn nor its display offers something more specific
// to show.
const QString working = u"Working…"_s;

// An invalid time, meaning that the event never happened, counts as very long ago, so a first call
// passes its throttle window at once. Half of the maximum leaves room for callers to add to or
// subtract from the result. A clock that moved back gives a negative value, which is why callers
// clamp the delays they derive from it.
qint64 msSince(const QDateTime& at)
{
    if (!at.isValid())
        return std::numeric_limits<qint64>::max() / 2;
    return at.msecsTo(AppClock::instance().nowUtc());
}

bool isPending(const std::unique_ptr<AppTimer>& timer)
{
    return timer && timer->isActive();
}

void stopTimer(const std::unique_ptr<AppTimer>& timer)
{
    if (timer)
        timer->stop();
}

// The timer is created on first use and then reused, so a turn that never needs to wait holds
// none. It comes from AppClock, the same source as the timestamps it is compared with.
void armTimer(std::unique_ptr<AppTimer>& timer, qint64 delayMs, std::function<void()> fire)
{
    if (!timer)
        timer = AppClock::instance().createTimer();
    timer->start(std::chrono::milliseconds(delayMs), false, std::move(fire));
}

// The pointer refers to the plan held by the turn and is not owned by the caller. Use it at once
// and do not keep it beyond a change of the plan.
const AiTurnPlan* planOf(const AiActiveTurnSession& turn)
{
    return turn.activeTurnPlan() ? &*turn.activeTurnPlan() : nullptr;
}

// Patches at once when the window since the last patch has passed, else once
// at its end (a fired timer does nothing when the chat's session is gone).
template <class Patch>
void throttlePatch(AiAssistantTurns& turns, const QString& chatId, std::unique_ptr<AppTimer> AiActiveTurnSession::Display::*timer,
                   QDateTime AiActiveTurnSession::Display::*lastAt, qint64 windowMs, Patch patch,
                   AiActiveTurnSession::Display& (*displayOf)(AiActiveTurnSession&))
{
    if (chatId.isEmpty())
        return;
    AiActiveTurnSession& turn = turns.ensureTurn(chatId);
    // With a 100 ms window and a last patch 30 ms ago, elapsed is 30 and the timer below gets 70
    // ms. Had the clock moved back by 50 ms, 100 + 50 would be clamped to 100, so the wait never
    // exceeds one window.
    const qint64 elapsed = msSince(displayOf(turn).*lastAt);
    if (elapsed >= windowMs) {
        // The time is stamped before the patch runs, so calls made during the patch already see a
        // fresh window and arm the timer instead of patching again.
        displayOf(turn).*lastAt = AppClock::instance().nowUtc();
        stopTimer(displayOf(turn).*timer);
        patch();
        return;
    }
    // A waiting timer also covers this call: the patch reads the stream text when it fires, not
    // when it was scheduled, so later text is included.
    if (isPending(displayOf(turn).*timer))
        return;
    armTimer(displayOf(turn).*timer, std::clamp<qint64>(windowMs - elapsed, 1, windowMs), [&turns, chatId, lastAt, patch, displayOf] {
        // The session is looked up again by chat id because the turn seen while scheduling may be
        // gone by now. The reference from above must therefore not be captured.
        AiActiveTurnSession* fired = turns.turnOrNull(chatId);
        if (!fired)
            return;
        displayOf(*fired).*lastAt = AppClock::instance().nowUtc();
        patch();
    });
}

QString lastPathSegment(const QString& path)
{
    // For "src/ui/main.cpp" this gives "main.cpp". Without a slash lastIndexOf returns -1, so the
    // copy starts at 0 and the whole string is kept; a path ending in a slash gives an empty
    // string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

AiAssistantStreamDisplay::AiAssistantStreamDisplay(AiAssistantHost& host, AiAssistantChats& chats,
                                                   AiAssistantTurns& turns, AiAssistantEditBaselines& baselines,
                                                   Surfaces surfaces, AiStreamDisplaySide& side)
    : m_host(host), m_chats(chats), m_turns(turns), m_baselines(baselines), m_surfaces(surfaces), m_side(side)
{
}

// A runner set on this object takes precedence over the shared background one. The choice is made
// again on each call, so a replaced runner applies from the next full parse.
AiDisplayParseRunner& AiAssistantStreamDisplay::runner() const
{
    return m_runner ? *m_runner : AiDisplayParseRunner::background();
}

// --- What the stream events ask for -------------------------------------------

void AiAssistantStreamDisplay::scheduleThinkingTipPatch(const AiTurnContext& context)
{
    scheduleThinkingTipPatch(context.chatId);
}

// Both routes end in patchLiveProcessLogDisplay. The immediate one is only delayed to the next
// pass of the event loop, while the other obeys the process log's time window.
void AiAssistantStreamDisplay::patchLiveProcessLog(const AiTurnContext& context, bool now)
{
    if (now)
        flushLiveProcessLogPatchSoon(context.chatId);
    else
        scheduleLiveProcessLogPatch(context.chatId);
}

// The tool calls the work log shows at once (edits, reads, commands) come in
// bursts, many in one delivery of the stream; each patch reads the whole
// answer, so a burst is patched once, when the event loop is next free,
// not once per event.
void AiAssistantStreamDisplay::flushLiveProcessLogPatchSoon(const QString& chatId)
{
    if (chatId.isEmpty() || m_patchSoonChats.contains(chatId))
        return;
    m_patchSoonChats.insert(chatId);
    GuardedScope::post(QCoreApplication::instance(), [this, alive = m_lifetime.token(), chatId] {
        // The token is tested first, because the set belongs to this object and may no longer
        // exist. Removing the chat id claims the patch: if rebuildStreamDisplayCache has already
        // taken it out and patched, the posted call finds nothing and returns.
        if (!alive || !m_patchSoonChats.remove(chatId))
            return;
        flushLiveProcessLogPatch(chatId);
    });
}

void AiAssistantStreamDisplay::rebuildStreamDisplayCache(const AiTurnContext& context)
{
    // A patch still waiting for the event loop lands before the rebuild.
    if (m_patchSoonChats.remove(context.chatId))
        flushLiveProcessLogPatch(context.chatId);
    ++m_streamEndRefreshCount;
    refreshStreamDisplayCacheForChat(context.chatId);
}

void AiAssistantStreamDisplay::requestThrottledStreamUiNotify(const AiTurnContext& context)
{
    notifyStreamUiThrottled(context.chatId);
}

// --- Refresh ------------------------------------------------------------------

void AiAssistantStreamDisplay::notifyStreamUiThrottled(const QString& chatId)
{
    // An empty chat id stands for no chat; returning here keeps ensureTurn from being asked for a
    // session under an empty key.
    if (chatId.isEmpty())
        return;
    AiActiveTurnSession& turn = m_turns.ensureTurn(chatId);
    if (msSince(turn.m_display.lastStreamUiNotifyAt) >= refreshThrottleMs) {
        turn.m_display.lastStreamUiNotifyAt = AppClock::instance().nowUtc();
        stopTimer(turn.m_display.streamNotifyTimer);
        refreshStreamDisplayCacheForChat(chatId);
        return;
    }
    // The timer is shared with scheduleDeferredStreamDisplayRefresh, so a deferred refresh that is
    // already waiting serves this request too.
    if (isPending(turn.m_display.streamNotifyTimer))
        return;
    // Unlike throttlePatch, this waits a whole window from now, not just the remainder. If the
    // window were 100 ms and the last refresh 30 ms ago, the next one would come 130 ms after the
    // last.
    armTimer(turn.m_display.streamNotifyTimer, refreshThrottleMs, [this, chatId] { fireRefreshTimer(chatId); });
}

void AiAssistantStreamDisplay::fireRefreshTimer(const QString& chatId)
{
    AiActiveTurnSession* turn = m_turns.turnOrNull(chatId);
    if (!turn)
        return;
    // The stamp is set here as well, so an event arriving right after the timed refresh is
    // throttled against it.
    turn->m_display.lastStreamUiNotifyAt = AppClock::instance().nowUtc();
    refreshStreamDisplayCacheForChat(chatId);
}

void AiAssistantStreamDisplay::scheduleDeferredStreamDisplayRefresh(const QString& chatId, qint64 delayMs)
{
    if (chatId.isEmpty())
        return;
    AiActiveTurnSession& turn = m_turns.ensureTurn(chatId);
    // The first deadline wins: a waiting timer is neither shortened nor extended by a later
    // request. Restarting it on every event could push the refresh back for as long as the stream
    // keeps flowing.
    if (isPending(turn.m_display.streamNotifyTimer))
        return;
    armTimer(turn.m_display.streamNotifyTimer, delayMs, [this, chatId] { fireRefreshTimer(chatId); });
}

void AiAssistantStreamDisplay::refreshStreamDisplayCacheForChat(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    // Counts requests, not parses; many of them end early in runStreamDisplayRefresh. The catch-up
    // calls that method directly and is not counted.
    ++m_refreshCount;
    runStreamDisplayRefresh(chatId);
}

void AiAssistantStreamDisplay::runStreamDisplayRefresh(const QString& chatId)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        return;
    AiActiveTurnSession& turn = *session;
    // Busy without streaming is a gap within a turn, so the display is kept for what follows. Only
    // a turn that is neither streaming nor busy has its cache cleared.
    if (!turn.isStreaming()) {
        if (!turn.isBusy())
            clearStreamDisplayCache(turn);
        return;
    }
    const QString text = turn.currentStreamText();
    if (AiStreamDisplayRefreshDecision::shouldPreserveCachedDisplay(
            turn.m_display.streamDisplayCache, turn.m_display.cachedStreamingStatusLabel, text, turn.m_display.cursorOrchestrationDisplayActive))
        return;
    // The text was already taken in by a full parse or a live tip, so there is nothing new to
    // show. Process log patches do not record their text, and so they do not stop a later full
    // parse here.
    if (turn.m_display.streamDisplayCache && turn.m_display.lastStreamDisplayParsedText == text)
        return;
    // One full parse runs per turn at a time. Any number of requests made meanwhile collapse into
    // this single flag, and finishFullParse then starts one more round with the text as it stands
    // by then.
    if (turn.m_display.streamDisplayParseInFlight) {
        turn.m_display.streamDisplayRefreshQueued = true;
        return;
    }
    // The allowed interval between full parses depends on the length of the text. Between them,
    // decide picks a cheaper patch or nothing at all.
    const qint64 cadence = AiStreamDisplayRefreshDecision::fullParseCadenceMs(text.size());
    const qint64 sinceFullParse = msSince(turn.m_display.lastStreamDisplayFullParseAt);
    using Kind = AiStreamDisplayRefreshKind;
    const Kind kind = AiStreamDisplayRefreshDecision::decide(text, cadence, turn.m_display.streamDisplayCache.has_value(),
                                                             turn.m_display.lastStreamDisplayParsedText, sinceFullParse);
    if (kind == Kind::noop)
        return;
    // A patch needs an earlier display to build on, so without one every kind other than noop
    // falls through to the full parse.
    if (kind != Kind::fullParse && turn.m_display.streamDisplayCache) {
        const ParsedAiChatDisplay& display = *turn.m_display.streamDisplayCache;
        const ParsedAiChatDisplay patched =
            applyOrchestrationStatusSteps(turn, kind == Kind::processLogPatch
                                                    ? mergeProcessLogPatchDisplay(turn, display, text)
                                                    : AiStreamDisplayFastPath::applyLiveTip(display, text));
        turn.m_display.streamDisplayCache = patched;
        // A live tip counts as having handled this text. A process log patch is only provisional,
        // so a refresh is booked for the end of the cadence: with a cadence of 800 ms and 300 ms
        // since the last full parse, it comes in 500 ms. Recording the text in that case would
        // make the booked refresh return early as already parsed.
        if (kind == Kind::liveTip)
            turn.m_display.lastStreamDisplayParsedText = text;
        else
            scheduleDeferredStreamDisplayRefresh(chatId, std::clamp<qint64>(cadence - sinceFullParse, 1, cadence));
        commitStreamDisplayIfChanged(turn, patched);
        return;
    }
    startFullParse(chatId, turn, text);
}

void AiAssistantStreamDisplay::startFullParse(const QString& chatId, AiActiveTurnSession& turn, const QString& text)
{
    turn.m_display.streamDisplayParseInFlight = true;
    // Each parse gets its own number, and finishFullParse takes over a result only while that
    // number is still the newest. Clearing the cache also raises it, which makes a parse still
    // running stale.
    const qint64 generation = ++turn.m_display.streamDisplayParseGeneration;
    AiStreamDisplayParseRequest request;
    // Collecting the inputs can throw after the in-flight flag was set. Passing the error to
    // finishFullParse releases the flag; otherwise later refreshes of this turn would only be
    // queued and no parse would start.
    try {
        request.content = text;
        request.existingFiles = m_baselines.lightweightStreamBaselinesForParse(turn, text);
        // The parse gets the same list in both roles: as the files that exist and as the contents
        // that diffs are measured against.
        request.fileBaselines = request.existingFiles;
        request.projectTypeId = m_chats.selectedProjectTypeId();
        request.fileDiffCache = streamFileDiffCacheForParse(turn);
        request.isStreaming = true;
        request.slimForHistory = false;
    } catch (...) {
        finishFullParse(chatId, generation, text, std::nullopt, std::current_exception());
        return;
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    runner().run(std::move(request), [this, alive, chatId, generation, text](
                                         std::optional<AiStreamDisplayParseResult> result, std::exception_ptr failure) {
        // The callback may outlive this object, so the token is checked before any member is
        // touched. The turn is passed by chat id for the same reason, and the text travels along
        // because the stream may have grown since.
        if (alive)
            finishFullParse(chatId, generation, text, std::move(result), failure);
    });
}

void AiAssistantStreamDisplay::finishFullParse(const QString& chatId, qint64 generation, const QString& text,
                                               std::optional<AiStreamDisplayParseResult> result,
                                               std::exception_ptr failure)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        return;
    AiActiveTurnSession& turn = *session;
    // A result is dropped when the stream has ended, when a newer generation exists, or when an
    // internal phase runs without the orchestration display. Dropping skips only the takeover; the
    // release of the flag and the queued refresh below still happen.
    const bool dropped = !turn.isStreaming() || generation != turn.m_display.streamDisplayParseGeneration
                         || (m_turns.isInternalTurnPhase() && !turn.m_display.cursorOrchestrationDisplayActive);
    if (!dropped) {
        try {
            // An error from the worker is thrown again here so that it shares one logging path
            // with errors raised while merging. The cached display and the parse time are assigned
            // only after the merges succeeded, so a failure leaves the previous display in place.
            if (failure)
                std::rethrow_exception(failure);
            turn.m_display.streamFileDiffCache = result->fileDiffCache;
            // The cache may have been patched while the parse ran, so the result is merged with
            // the current cache instead of replacing it.
            ParsedAiChatDisplay display = applyOrchestrationStatusSteps(
                turn, AiStreamActivitySealHelper::mergeDisplay(result->display, turn.m_display.streamDisplayCache));
            // With the orchestration display off, the call above returned the display unchanged,
            // and this step supplies steps built from the cached label and the plan when the parse
            // found none.
            const QList<AiStatusStep> steps = orchestrationStatusSteps(turn, display.activities, display.statusSteps);
            if (steps != display.statusSteps) {
                display.statusSteps = steps;
                if (display.streamingStatusLabel.isEmpty())
                    display.streamingStatusLabel = turn.m_display.cachedStreamingStatusLabel.value_or(QString());
            }
            turn.m_display.streamDisplayCache = display;
            turn.m_display.lastStreamDisplayParsedText = text;
            turn.m_display.lastStreamDisplayFullParseAt = AppClock::instance().nowUtc();
            // While the orchestration display is active the label is set by the turn's phases, and
            // a label derived from the parsed text must not overwrite it.
            if (!turn.m_display.cursorOrchestrationDisplayActive)
                turn.m_display.cachedStreamingStatusLabel = statusLabelForDisplay(turn, result->display);
            commitStreamDisplayIfChanged(turn, display);
        } catch (...) {
            qCWarning(lcAi).noquote() << u"ControllerAiAssistant._runStreamDisplayRefresh: "_s
                                             + ErrorText::of(std::current_exception());
        }
    }
    turn.m_display.streamDisplayParseInFlight = false;
    if (!turn.m_display.streamDisplayRefreshQueued)
        return;
    turn.m_display.streamDisplayRefreshQueued = false;
    const qint64 cadence = AiStreamDisplayRefreshDecision::fullParseCadenceMs(turn.currentStreamText().size());
    // After a successful parse the stamp is fresh, so a cadence of 800 ms gives a delay of about
    // 800 ms. After a dropped or failed one the old stamp still counts; if that is 900 ms back,
    // 800 - 900 is clamped to 0 and the refresh runs at once.
    const qint64 delay =
        cadence > 0 ? std::clamp<qint64>(cadence - msSince(turn.m_display.lastStreamDisplayFullParseAt), 0, cadence) : 0;
    if (delay < 1)
        refreshStreamDisplayCacheForChat(chatId);
    else
        scheduleDeferredStreamDisplayRefresh(chatId, delay);
}

void AiAssistantStreamDisplay::commitStreamDisplayIfChanged(AiActiveTurnSession& turn,
                                                            const ParsedAiChatDisplay& display)
{
    // Callers have already stored the display in the cache; only the repaint depends on the
    // comparison. The fingerprint is remembered even if the chat is not selected, since selecting
    // it leads to a repaint of its own through the catch-up.
    const QString fingerprint = AiStreamDisplayFastPath::fingerprint(display);
    if (AiStreamDisplayFastPath::fingerprintsEqual(turn.m_display.lastStreamDisplayFingerprint, fingerprint))
        return;
    turn.m_display.lastStreamDisplayFingerprint = fingerprint;
    notifyStreamSurface(turn);
}

void AiAssistantStreamDisplay::notifyStreamSurface(const AiActiveTurnSession& turn)
{
    if (m_catchingUp)
        return; // the catch-up repaints once when it is done
    // Streams of chats in the background keep their caches up to date but do not repaint the
    // panel. With no selected chat the empty string is compared.
    if (AiTurnBinding::shouldNotifyStreamSurface(turn.chatId(), m_chats.selectedChatId().value_or(QString())))
        m_surfaces.stream.notify();
}

void AiAssistantStreamDisplay::flushEditorSurfaceNotify()
{
    m_surfaces.editor.notify();
}

void AiAssistantStreamDisplay::clearStreamDisplayCache(AiActiveTurnSession& turn)
{
    turn.m_display.cursorOrchestrationDisplayActive = false;
    stopTimer(turn.m_display.streamNotifyTimer);
    // Makes the result of a parse that is still running stale, so it cannot refill the cache that
    // is emptied below.
    ++turn.m_display.streamDisplayParseGeneration;
    turn.m_display.streamDisplayParseInFlight = false;
    turn.m_display.streamDisplayRefreshQueued = false;
    m_side.cancelPendingToolsTimer();
    flushEditorSurfaceNotify();
    turn.m_display.streamDisplayCache.reset();
    turn.m_display.cachedStreamingStatusLabel.reset();
    turn.m_display.lastStreamDisplayParsedText.reset();
    // Forgetting the fingerprint makes the first display of the next stream count as changed, even
    // if it looks the same as the last one of this stream.
    turn.m_display.lastStreamDisplayFingerprint.reset();
    turn.m_display.streamFileDiffCache = AiFileDiffCache();
    AiAssistantEditBaselines::invalidateStreamBaselinesCache(turn);
}

// --- Patches ------------------------------------------------------------------

void AiAssistantStreamDisplay::scheduleLiveProcessLogPatch(const QString& chatId)
{
    // The process log and the thinking tip each have their own timer and timestamp, so a burst of
    // one does not hold back the other.
    throttlePatch(m_turns, chatId, &AiActiveTurnSession::Display::liveProcessLogPatchTimer,
                  &AiActiveTurnSession::Display::lastLiveProcessLogPatchAt, processLogPatchThrottleMs,
                  [this, chatId] { patchLiveProcessLogDisplay(chatId); },
                  [](AiActiveTurnSession& turn) -> AiActiveTurnSession::Display& { return turn.m_display; });
}

void AiAssistantStreamDisplay::flushLiveProcessLogPatch(const QString& chatId)
{
    if (chatId.isEmpty())
        return;
    AiActiveTurnSession& turn = m_turns.ensureTurn(chatId);
    // The patch below covers whatever the timer was waiting to show. Stopping it and renewing the
    // stamp starts a new window, so the throttled route does not repeat the same work right
    // afterwards.
    stopTimer(turn.m_display.liveProcessLogPatchTimer);
    turn.m_display.lastLiveProcessLogPatchAt = AppClock::instance().nowUtc();
    patchLiveProcessLogDisplay(chatId);
}

ParsedAiChatDisplay AiAssistantStreamDisplay::processLogUpdate(AiActiveTurnSession& turn,
                                                               const ParsedAiChatDisplay& display,
                                                               const QString& text)
{
    const FileBaselines markers = m_baselines.lightweightStreamBaselinesForParse(turn, text);
    // The merge works on a copy of the diff cache, which is moved back only after it returned. If
    // it throws, the turn keeps its previous cache.
    AiFileDiffCache cache = turn.m_display.streamFileDiffCache;
    ParsedAiChatDisplay patched = AiStreamDisplayFastPath::mergeProcessLogUpdate(
        markers, markers, cache, display, m_chats.selectedProjectTypeId(), text);
    turn.m_display.streamFileDiffCache = std::move(cache);
    return patched;
}

// With thinkingOnly set, just the live tip is updated and the baselines and diffs are left alone,
// which is much less work. In both modes the last parsed text stays as it was, so a later refresh
// can still parse this text fully.
void AiAssistantStreamDisplay::patchLiveProcessLogDisplay(const QString& chatId, bool thinkingOnly)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session || !session->isStreaming())
        return;
    AiActiveTurnSession& turn = *session;
    const QString text = turn.currentStreamText();
    if (jsIsBlank(text))
        return;
    ParsedAiChatDisplay patched;
    if (!turn.m_display.streamDisplayCache) {
        // Before the first full parse there is no cache, so the patch starts from an empty
        // streaming display. This lets tool calls or thinking appear without waiting for the
        // parser.
        const ParsedAiChatDisplay empty = ParsedAiChatDisplay::empty(true);
        patched = thinkingOnly ? AiStreamDisplayFastPath::applyLiveTip(empty, text) : processLogUpdate(turn, empty, text);
    } else {
        const ParsedAiChatDisplay display = *turn.m_display.streamDisplayCache;
        // The previous display goes into the merge as well, so the update is combined with the
        // activities already shown and does not simply replace them.
        patched = thinkingOnly ? AiStreamDisplayFastPath::applyLiveTip(display, text)
                               : AiStreamActivitySealHelper::mergeDisplay(processLogUpdate(turn, display, text), display);
    }
    patched = applyOrchestrationStatusSteps(turn, patched);
    turn.m_display.streamDisplayCache = patched;
    commitStreamDisplayIfChanged(turn, patched);
    m_side.scheduleUsageChipRefresh();
}

ParsedAiChatDisplay AiAssistantStreamDisplay::mergeProcessLogPatchDisplay(AiActiveTurnSession& turn,
                                                                          const ParsedAiChatDisplay& display,
                                                                          const QString& text)
{
    // The refresh path uses the update as it is, without the merge with the previous display that
    // patchLiveProcessLogDisplay adds.
    return processLogUpdate(turn, display, text);
}

void AiAssistantStreamDisplay::scheduleThinkingTipPatch(const QString& chatId)
{
    throttlePatch(m_turns, chatId, &AiActiveTurnSession::Display::thinkingTipPatchTimer,
                  &AiActiveTurnSession::Display::lastThinkingTipPatchAt, thinkingTipPatchThrottleMs,
                  [this, chatId] { applyThinkingTipPatch(chatId); },
                  [](AiActiveTurnSession& turn) -> AiActiveTurnSession::Display& { return turn.m_display; });
}

void AiAssistantStreamDisplay::applyThinkingTipPatch(const QString& chatId)
{
    AiActiveTurnSession* turn = m_turns.turnOrNull(chatId);
    if (!turn)
        return;
    // The cheap tip patch is enough unless the new text holds something the process log must show.
    // In that case the full log patch runs now and also restarts the log's own throttle window.
    if (!AiStreamDisplayFastPath::shouldForceProcessLogMerge(turn->m_display.streamDisplayCache, turn->currentStreamText()))
        patchLiveProcessLogDisplay(chatId, true);
    else
        flushLiveProcessLogPatch(chatId);
}

void AiAssistantStreamDisplay::patchStreamDisplayForTurnPhase(const QString& chatId, const QString& label)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    if (!session)
        return;
    AiActiveTurnSession& turn = *session;
    // The label must be stored before the steps are computed, because orchestrationStatusSteps
    // reads it from the turn.
    turn.m_display.cachedStreamingStatusLabel = label;
    const ParsedAiChatDisplay display = turn.m_display.streamDisplayCache.value_or(ParsedAiChatDisplay::empty(true));
    const QList<AiStatusStep> steps = orchestrationStatusSteps(turn, display.activities, display.statusSteps);
    // Without steps, a plan or the orchestration display, the label alone has changed. The panel
    // reads it through streamingStatusLabel, so a repaint is enough and no display is created for
    // it.
    if (steps.isEmpty() && !turn.activeTurnPlan() && !turn.m_display.cursorOrchestrationDisplayActive) {
        notifyStreamSurface(turn);
        return;
    }
    ParsedAiChatDisplay patched = display;
    patched.statusSteps = steps;
    patched.streamingStatusLabel = label;
    patched.isStreaming = true;
    turn.m_display.streamDisplayCache = patched;
    // Notifies directly instead of going through the fingerprint check, so a phase change asks for
    // a repaint even when the rest of the display is the same.
    notifyStreamSurface(turn);
}

void AiAssistantStreamDisplay::patchOutgoingPrepDisplay(const QString& chatId, const QString& label)
{
    AiActiveTurnSession* session = m_turns.turnOrNull(chatId);
    const QString trimmed = label.trimmed();
    if (!session || !session->isStreaming() || trimmed.isEmpty())
        return;
    AiActiveTurnSession& turn = *session;
    turn.m_display.cachedStreamingStatusLabel = trimmed;
    const ParsedAiChatDisplay current = turn.m_display.streamDisplayCache.value_or(ParsedAiChatDisplay::empty(true));
    // Starts from an empty display and carries over only the parts copied below. Anything else,
    // such as a visible summary, is left out while the prompt is being prepared.
    ParsedAiChatDisplay prep = ParsedAiChatDisplay::empty(true);
    prep.thinkingBlocks = current.thinkingBlocks;
    prep.liveThinking = current.liveThinking;
    prep.isThinkingBlockOpen = current.isThinkingBlockOpen;
    prep.statusSteps = current.statusSteps;
    prep.timeline = current.timeline;
    prep.mermaidDiagrams = current.mermaidDiagrams;
    prep.streamingStatusLabel = trimmed;
    prep.activities = AiCursorTurnPhaseHelper::mergePrepActivities(current.activities, trimmed);
    turn.m_display.streamDisplayCache = prep;
    notifyStreamSurface(turn);
}

void AiAssistantStreamDisplay::catchUpVisibleStreamSurface(const std::optional<QString>& chatId)
{
    const QString selected = m_chats.selectedChatId().value_or(QString());
    // No chat id means the selected chat. A request for another chat is ignored, as its stream is
    // not on screen.
    const QString chat = chatId.value_or(selected);
    if (chat.isEmpty() || chat != selected)
        return;
    AiActiveTurnSession* session = m_turns.turnOrNull(chat);
    if (session && session->isBusy()) {
        ensureMinimumStreamingChrome(*session);
        const std::optional<ProjectModel> project = m_host.selectedProject();
        const QString projectId = project ? project->uid : QString();
        // Stored events can only be fetched for a turn with a run id inside a project. The fetch
        // is started without waiting for it, so the steps below work with the text present now.
        if (!projectId.isEmpty() && !session->cursorRunId().value_or(QString()).isEmpty())
            GuardedScope::start(m_side.catchUpDurableEventsForTurn(chat, projectId));
    }
    // Fetched again because the started catch-up may already have run some of its code and changed
    // the sessions; the earlier pointer could then be stale.
    session = m_turns.turnOrNull(chat);
    if (session) {
        // While the flag is set, notifyStreamSurface does nothing, so the steps below cause no
        // repaint each. The guard object resets it on every way out of the block, including an
        // exception; a flag left set would silence later stream repaints.
        m_catchingUp = true;
        struct Release {
            bool& flag;
            ~Release() { flag = false; }
        } release{m_catchingUp};
        AiActiveTurnSession& turn = *session;
        const QString text = turn.currentStreamText();
        // A placeholder that carries only a label still counts as empty, so text that has arrived
        // since replaces it here.
        if (!jsIsBlank(text) && isStreamChromeVisuallyEmpty(turn.m_display.streamDisplayCache))
            patchLiveProcessLogDisplay(chat);
        const QString label = turn.m_display.cachedStreamingStatusLabel.value_or(QString()).trimmed();
        if (!label.isEmpty()) {
            if (AiCursorTurnPhaseHelper::isOutgoingPrepLabel(label)) {
                patchOutgoingPrepDisplay(chat, label);
            } else if (!isHiddenFromPhaseUi(label)) {
                patchStreamDisplayForTurnPhase(chat, label);
            } else if (!turn.m_display.streamDisplayCache) {
                // A hidden label such as "Executing…" would leave the status line blank. Without a
                // display the turn's label itself is replaced; with one, only the display's copy
                // changes and the turn keeps its label.
                turn.m_display.cachedStreamingStatusLabel = working;
            } else {
                ParsedAiChatDisplay relabelled = *turn.m_display.streamDisplayCache;
                relabelled.streamingStatusLabel = working;
                turn.m_display.streamDisplayCache = relabelled;
            }
        }
        if (turn.isStreaming() && (!turn.currentStreamText().isEmpty() || turn.m_display.streamDisplayCache))
            runStreamDisplayRefresh(chat);
    }
    // Calls the surface directly, after the flag has been released. It also runs when the chat has
    // no session, so that the panel drops what it showed for the previous chat.
    m_surfaces.stream.notify();
}

void AiAssistantStreamDisplay::ensureMinimumStreamingChrome(AiActiveTurnSession& turn)
{
    // The placeholder is meant for a busy turn with nothing to show yet. A label or any text that
    // is not blank is better content, and the catch-up then builds its display from that.
    if (!turn.isBusy() || !jsIsBlank(turn.m_display.cachedStreamingStatusLabel.value_or(QString()))
        || !jsIsBlank(turn.currentStreamText()))
        return;
    if (turn.m_display.streamDisplayCache && !isStreamChromeVisuallyEmpty(turn.m_display.streamDisplayCache))
        return;
    turn.m_display.cachedStreamingStatusLabel = working;
    ParsedAiChatDisplay placeholder = ParsedAiChatDisplay::empty(true);
    placeholder.streamingStatusLabel = working;
    turn.m_display.streamDisplayCache = placeholder;
}

// Only thinking, activities, a timeline or status steps count as content. A display with just a
// status label is therefore empty, which lets real content take the place of the "Working…"
// placeholder.
bool AiAssistantStreamDisplay::isStreamChromeVisuallyEmpty(const std::optional<ParsedAiChatDisplay>& display)
{
    if (!display)
        return true;
    if (display->hasThinking() || display->hasActivities() || display->hasTimeline())
        return false;
    return display->statusSteps.isEmpty();
}

// --- Status line and steps ----------------------------------------------------

bool AiAssistantStreamDisplay::isTurnStripMetaStatusLabel(const QString& label)
{
    // The word boundary makes the pattern match whole words at the start: "Saved 3 files" and
    // "done" match, "Saving" and "Completely new" do not. The expression is built once, on the
    // first call.
    static const JsRegex meta(u"^(saved?|optimized?|complete(d)?|done|finished)\\b");
    const QString lower = label.trimmed().toLower();
    // A blank label is treated like a closing remark, so callers skip both with one test.
    return lower.isEmpty() || meta.hasMatch(lower);
}

bool AiAssistantStreamDisplay::isHiddenFromPhaseUi(const QString& label)
{
    const QString trimmed = label.trimmed();
    const QString lower = trimmed.toLower();
    // "Syncing context…" is matched in exactly this spelling, while "Executing" is hidden in any
    // letter case, with three dots or with the ellipsis character.
    return trimmed == u"Syncing context…"_s || trimmed == u"Executing…"_s || lower == u"executing..."_s
           || lower == u"executing…"_s;
}

std::optional<QString> AiAssistantStreamDisplay::statusLabelForDisplay(const AiActiveTurnSession& turn,
                                                                       const ParsedAiChatDisplay& display) const
{
    if (!turn.isStreaming())
        return std::nullopt;
    const QString own = display.streamingStatusLabel.trimmed();
    // The parser's own label comes first, unless it is blank or only says that something was
    // finished, which would be misleading while the stream still runs.
    if (!own.isEmpty() && !isTurnStripMetaStatusLabel(own))
        return own;
    // Activities are searched from the newest to the oldest, and the first one with a usable text
    // wins. With a command "Run tests" followed by a diff of "src/a.cpp" the label is "Editing
    // a.cpp". Code references offer nothing, so the search moves on past them.
    for (auto it = display.activities.crbegin(); it != display.activities.crend(); ++it) {
        QString offer;
        switch (it->kind()) {
        case AiActivityKind::explore:
            offer = it->explore()->label;
            break;
        case AiActivityKind::fileDiff:
            offer = u"Editing "_s + lastPathSegment(it->fileDiff()->path);
            break;
        case AiActivityKind::command:
            offer = it->command()->title;
            break;
        case AiActivityKind::status:
            if (it->status()->isActive && !isTurnStripMetaStatusLabel(it->status()->label))
                offer = it->status()->label;
            break;
        case AiActivityKind::codeReference:
            break;
        }
        if (!offer.trimmed().isEmpty())
            return offer;
    }
    // Reached only when no activity had a text. Again the newest entry wins, but a step must still
    // be active to describe what is happening now.
    for (auto it = display.statusSteps.crbegin(); it != display.statusSteps.crend(); ++it)
        if (it->active && !isTurnStripMetaStatusLabel(it->label))
            return it->label;
    return display.hasThinking() ? u"Thinking…"_s : working;
}

QList<AiStatusStep> AiAssistantStreamDisplay::statusStepsForStreamDisplay(const AiActiveTurnSession& turn,
                                                                          const QList<AiStatusStep>& steps) const
{
    // Steps found in the text take precedence; the cached label and the plan only fill in when
    // there are none.
    if (!steps.isEmpty())
        return steps;
    return AiCursorTurnPhaseHelper::buildStatusSteps(turn.m_display.cachedStreamingStatusLabel.value_or(QString()),
                                                     planOf(turn));
}

QList<AiStatusStep> AiAssistantStreamDisplay::orchestrationStatusSteps(const AiActiveTurnSession& turn,
                                                                       const QList<AiActivityItem>& activities,
                                                                       const QList<AiStatusStep>& steps) const
{
    // The flag selects between two sources. Outside the orchestration display existing steps stay
    // as they are, while inside it they are merged with the activities, the label and the plan.
    if (!turn.m_display.cursorOrchestrationDisplayActive)
        return statusStepsForStreamDisplay(turn, steps);
    return AiCursorTurnPhaseHelper::mergeOrchestrationStatusSteps(
        activities, turn.isStreaming(), steps, turn.m_display.cachedStreamingStatusLabel.value_or(QString()), planOf(turn));
}

ParsedAiChatDisplay AiAssistantStreamDisplay::applyOrchestrationStatusSteps(const AiActiveTurnSession& turn,
                                                                            const ParsedAiChatDisplay& display) const
{
    // Callers can pass any display through here, since it comes back unchanged when the
    // orchestration display is off or there are no steps to show.
    if (!turn.m_display.cursorOrchestrationDisplayActive)
        return display;
    const QList<AiStatusStep> steps = orchestrationStatusSteps(turn, display.activities, display.statusSteps);
    if (steps.isEmpty())
        return display;
    ParsedAiChatDisplay out = display;
    out.statusSteps = steps;
    // The phase label replaces the parsed one, but an empty one must not wipe out a label the
    // display already has.
    if (const QString label = turn.m_display.cachedStreamingStatusLabel.value_or(QString()); !label.isEmpty())
        out.streamingStatusLabel = label;
    return out;
}

// --- Parse inputs -------------------------------------------------------------

AiFileDiffCache AiAssistantStreamDisplay::streamFileDiffCacheForParse(const AiActiveTurnSession& turn)
{
    // Without a cached display it is unknown which file is being written, so the parse starts with
    // an empty diff cache.
    if (turn.m_display.streamFileDiffCache.isEmpty() || !turn.m_display.streamDisplayCache)
        return {};
    for (const AiActivityItem& item : turn.m_display.streamDisplayCache->activities) {
        if (item.kind() != AiActivityKind::fileDiff || !item.fileDiff()->isStreaming)
            continue;
        // The colon closes the path, so entries of "src/a.cpp" are found by "src/a.cpp:" and those
        // of "src/a.cpp2" are not. Only the first diff still streaming is served; the function
        // returns after it.
        const QString prefix = item.fileDiff()->path + QLatin1Char(':');
        AiFileDiffCache subset;
        for (auto it = turn.m_display.streamFileDiffCache.cbegin(); it != turn.m_display.streamFileDiffCache.cend(); ++it)
            if (it.key().startsWith(prefix))
                subset.insert(it.key(), it.value());
        return subset;
    }
    return {};
}

// --- The finished row ---------------------------------------------------------

ParsedAiChatDisplay AiAssistantStreamDisplay::sealedDisplayFromLiveStream(const ParsedAiChatDisplay& display,
                                                                          const QString& text)
{
    // Works on a copy: the live display may still be on screen and must not change while its
    // finished form is built.
    ParsedAiChatDisplay sealed = display;
    // The summary is built from the live display's activities and the full answer text. If it
    // comes out blank, the summary already in the display is kept.
    if (QString finished = AiChatDisplayHelper::buildSummaryText(display.activities, display.hasQuestions(), false,
                                                                 false, text);
        !jsIsBlank(finished))
        sealed.visibleSummary = std::move(finished);
    // Thinking that was still open becomes the last finished block before the live field is
    // cleared. Without this step, the final thoughts of an answer would be lost.
    if (const QString open = display.liveThinking.trimmed(); !open.isEmpty())
        sealed.thinkingBlocks << open;
    sealed.liveThinking.clear();
    sealed.isThinkingBlockOpen = false;
    sealed.streamingStatusLabel.clear();
    for (AiActivityItem& item : sealed.activities)
        if (item.kind() == AiActivityKind::fileDiff)
            item = AiActivityItem::fromFileDiff(
                std::make_shared<const AiFileDiffActivity>(AiCursorFileDiffHelper::ensureDiffCounts(*item.fileDiff())));
    sealed.isStreaming = false;
    return sealed;
}

ParsedAiChatDisplay AiAssistantStreamDisplay::finishedRowDisplayFromLiveStream(const QString& messageId,
                                                                               const ParsedAiChatDisplay& display,
                                                                               const FileBaselines& baselines,
                                                                               const QString& answerText)
{
    const ParsedAiChatDisplay sealed = sealedDisplayFromLiveStream(display, answerText);
    // The test looks at the live display, not the sealed one: a summary that exists only because
    // of sealing does not spare the parse below.
    if (display.hasVisibleSummary())
        return sealed;
    AiChatDisplayHelper::ParseOptions options;
    options.fileBaselines = m_baselines.fileBaselinesForDisplayCache(messageId, baselines);
    options.existingFiles = options.fileBaselines;
    options.isStreaming = false;
    options.projectTypeId = m_chats.selectedProjectTypeId();
    // This parse runs directly in the call, not on the runner, so a long answer takes its time
    // here. Its result is then merged into the sealed display, which keeps what was collected
    // live.
    const ParsedAiChatDisplay parsed = AiChatDisplayHelper::parse(answerText, options);
    return AiMessageDisplayCache::mergeHistoryParseIntoSealed(parsed, sealed);
}

FileBaselines AiAssistantStreamDisplay::fileBaselinesForDisplayCache(const QString& messageId,
                                                                   const FileBaselines& baselines) const
{
    return m_baselines.fileBaselinesForDisplayCache(messageId, baselines);
}

// --- What the panel reads -----------------------------------------------------

std::optional<ParsedAiChatDisplay> AiAssistantStreamDisplay::streamDisplay()
{
    // Returns a copy of the cached display of the turn the panel shows, or nothing before the
    // first patch or parse and after the cache was cleared.
    return m_turns.uiTurn().m_display.streamDisplayCache;
}

std::optional<QString> AiAssistantStreamDisplay::streamingStatusLabel()
{
    const std::optional<QString> resolved = AiCommandStatusLabel::resolve(m_turns.uiTurn().m_display.cachedStreamingStatusLabel);
    const QString label = resolved.value_or(QString()).trimmed();
    // No value tells the panel to show no status line; blank labels and the phase labels hidden
    // from the user both end up here.
    if (label.isEmpty() || isHiddenFromPhaseUi(label))
        return std::nullopt;
    return label;
}

std::optional<QDateTime> AiAssistantStreamDisplay::streamStartedAt()
{
    return m_turns.uiTurn().streamStartedAt();
}

QHash<QString, AiLiveCommandSession> AiAssistantStreamDisplay::liveCommandSessions()
{
    return m_turns.uiTurn().liveCommandSessions();
}

bool AiAssistantStreamDisplay::uiHasRunningLiveCommands()
{
    const QHash<QString, AiLiveCommandSession>& sessions = m_turns.uiTurn().liveCommandSessions();
    // Iterating a QHash yields its values, so the test sees the sessions and not their keys. With
    // no sessions the answer is false.
    return std::any_of(sessions.cbegin(), sessions.cend(), [](const AiLiveCommandSession& s) { return s.running; });
}

bool AiAssistantStreamDisplay::uiHasPendingCommandApprovals()
{
    const QHash<QString, AiLiveCommandSession>& sessions = m_turns.uiTurn().liveCommandSessions();
    // A command waiting for approval is looked up by its own flag, independently of whether it is
    // marked as running.
    return std::any_of(sessions.cbegin(), sessions.cend(),
                       [](const AiLiveCommandSession& s) { return s.awaitingApproval; });
}
