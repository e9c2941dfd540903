#pragma once
// The live display of running turns. Each chat's turn keeps a parsed display
// of its growing answer in its session; this piece keeps it in step with the
// stream text at a bounded cost:
//
//   - text events start at most one refresh per 500 ms per chat, plus one
//     trailing refresh (one timer per chat, shared with the deferrals);
//   - a full parse runs on a background worker, no more often than the
//     cadence of the text's length allows; while it runs further refreshes
//     are queued, and a result that arrives after a newer parse started or
//     after the display state was cleared is dropped (the generation);
//   - between full parses only the open thinking tail (at most every 120 ms)
//     or the work log (at most every 500 ms) is patched;
//   - the stream surface is told to repaint only when the fingerprint of the
//     visible parts changed, and only for the chat shown; a chat that is not
//     shown is caught up when it is shown again.
//
// It also keeps the turn strip's status line, the displays shown before the
// agent streams (phase labels, outgoing preparation, "Working…"), and turns
// the live display into the finished message row's. All on the UI thread.

#include "controller/ai_assistant_controller/turn/ai_finished_row_display.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "model/ai/ai_activity_item.h"
#include "model/ai/ai_live_command_session.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "model/message/message_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

class AiAssistantChats;
class AiAssistantEditBaselines;
class AiAssistantHost;
class AiAssistantTurns;
class AiDisplayParseRunner;
class AiStreamDisplaySide;
class AiSurfaceNotifier;
struct AiActiveTurnSession;
struct AiStreamDisplayParseResult;

class AiAssistantStreamDisplay final : public AiStreamDisplayRefresh, public AiFinishedRowDisplay {
public:
    static constexpr qint64 refreshThrottleMs = 500;
    static constexpr qint64 processLogPatchThrottleMs = 500;
    static constexpr qint64 thinkingTipPatchThrottleMs = 120;

    struct Surfaces {
        AiSurfaceNotifier& stream;
        AiSurfaceNotifier& editor;
    };
    AiAssistantStreamDisplay(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns,
                             AiAssistantEditBaselines& baselines, Surfaces surfaces, AiStreamDisplaySide& side);
    // Null: the application's background workers.
    void setParseRunner(AiDisplayParseRunner* runner) { m_runner = runner; }

    // --- What the stream events ask for ---------------------------------------
    void scheduleThinkingTipPatch(const AiTurnContext& context) override;
    void patchLiveProcessLog(const AiTurnContext& context, bool now) override;
    void rebuildStreamDisplayCache(const AiTurnContext& context) override;
    void requestThrottledStreamUiNotify(const AiTurnContext& context) override;

    // --- Refresh --------------------------------------------------------------
    void notifyStreamUiThrottled(const QString& chatId);
    // One refresh of the chat's display, started now.
    void refreshStreamDisplayCacheForChat(const QString& chatId);
    // Arms the chat's refresh timer unless one is pending.
    void scheduleDeferredStreamDisplayRefresh(const QString& chatId, qint64 delayMs);
    // Announces the display when its fingerprint changed.
    void commitStreamDisplayIfChanged(AiActiveTurnSession& turn, const ParsedAiChatDisplay& display);
    void notifyStreamSurface(const AiActiveTurnSession& turn);
    void flushEditorSurfaceNotify();
    // Resets the turn's display state (turn start, retry, abort, turn end).
    void clearStreamDisplayCache(AiActiveTurnSession& turn);

    // --- Patches --------------------------------------------------------------
    void scheduleLiveProcessLogPatch(const QString& chatId);
    void flushLiveProcessLogPatch(const QString& chatId);
    // The same once the event loop is next free, once for a burst of calls.
    void flushLiveProcessLogPatchSoon(const QString& chatId);
    void patchLiveProcessLogDisplay(const QString& chatId, bool thinkingOnly = false);
    void scheduleThinkingTipPatch(const QString& chatId);
    void applyThinkingTipPatch(const QString& chatId);
    // A phase label and its steps (turn steps before and after the stream).
    void patchStreamDisplayForTurnPhase(const QString& chatId, const QString& label);
    // An outgoing-preparation label ("Preparing turn…", "Scanning workspace…").
    void patchOutgoingPrepDisplay(const QString& chatId, const QString& label);
    // Brings the shown chat's live display up to date and repaints it once;
    // none: the selected chat.
    void catchUpVisibleStreamSurface(const std::optional<QString>& chatId = std::nullopt);
    // A busy turn with nothing to show gets the "Working…" placeholder.
    void ensureMinimumStreamingChrome(AiActiveTurnSession& turn);

    // --- Status line and steps ------------------------------------------------
    std::optional<QString> statusLabelForDisplay(const AiActiveTurnSession& turn,
                                                 const ParsedAiChatDisplay& display) const;
    static bool isTurnStripMetaStatusLabel(const QString& label);
    static bool isHiddenFromPhaseUi(const QString& label);
    QList<AiStatusStep> orchestrationStatusSteps(const AiActiveTurnSession& turn,
                                                 const QList<AiActivityItem>& activities,
                                                 const QList<AiStatusStep>& steps) const;
    QList<AiStatusStep> statusStepsForStreamDisplay(const AiActiveTurnSession& turn,
                                                    const QList<AiStatusStep>& steps) const;
    ParsedAiChatDisplay applyOrchestrationStatusSteps(const AiActiveTurnSession& turn,
                                                      const ParsedAiChatDisplay& display) const;

    // --- Parse inputs ---------------------------------------------------------
    // The cached cards of the card still being written.
    static AiFileDiffCache streamFileDiffCacheForParse(const AiActiveTurnSession& turn);
    ParsedAiChatDisplay mergeProcessLogPatchDisplay(AiActiveTurnSession& turn, const ParsedAiChatDisplay& display,
                                                    const QString& text);

    // --- The finished row -----------------------------------------------------
    // The live display closed for good: thinking settled, cards counted, and
    // the summary read from the reply's final `text` (the live one may lag its
    // last words or hold back an unfinished end), kept when that reads none.
    static ParsedAiChatDisplay sealedDisplayFromLiveStream(const ParsedAiChatDisplay& display, const QString& text);
    ParsedAiChatDisplay finishedRowDisplayFromLiveStream(const QString& messageId, const ParsedAiChatDisplay& display,
                                                         const FileBaselines& baselines,
                                                         const QString& answerText) override;
    FileBaselines fileBaselinesForDisplayCache(const QString& messageId, const FileBaselines& baselines) const override;

    // --- What the panel reads (the selected chat's turn) ----------------------
    std::optional<ParsedAiChatDisplay> streamDisplay();
    std::optional<QString> streamingStatusLabel();
    std::optional<QDateTime> streamStartedAt();
    QHash<QString, AiLiveCommandSession> liveCommandSessions();
    // No operation adds a live command session yet, so both stay false.
    bool uiHasRunningLiveCommands();
    // How many live-display refreshes ran since the start, to measure the throttle.
    qint64 refreshCount() const { return m_refreshCount; }
    // How many of them the ends of streams asked for (outside the throttle).
    qint64 streamEndRefreshCount() const { return m_streamEndRefreshCount; }
    bool uiHasPendingCommandApprovals();

    static bool isStreamChromeVisuallyEmpty(const std::optional<ParsedAiChatDisplay>& display);

private:
    void runStreamDisplayRefresh(const QString& chatId);
    void startFullParse(const QString& chatId, AiActiveTurnSession& turn, const QString& text);
    void finishFullParse(const QString& chatId, qint64 generation, const QString& text,
                         std::optional<AiStreamDisplayParseResult> result, std::exception_ptr failure);
    void fireRefreshTimer(const QString& chatId);
    ParsedAiChatDisplay processLogUpdate(AiActiveTurnSession& turn, const ParsedAiChatDisplay& display,
                                         const QString& text);
    AiDisplayParseRunner& runner() const;

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    AiAssistantEditBaselines& m_baselines;
    Surfaces m_surfaces;
    AiStreamDisplaySide& m_side;
    AiDisplayParseRunner* m_runner = nullptr;
    qint64 m_refreshCount = 0;
    qint64 m_streamEndRefreshCount = 0;
    bool m_catchingUp = false;
    // A parse that ends after this piece is gone does nothing.
    LifetimeGuard m_lifetime;
    // Chats whose work-log patch waits for the event loop to be free.
    QSet<QString> m_patchSoonChats;
};
