#pragma once
// One agent turn's run in the sidecar: starts it (or follows a stored run
// again from its durable checkpoint), follows its event stream and applies
// every event to the chat's turn, bounds it by an idle watchdog and a hard time
// cap, keeps the chat's checkpoint, and returns once the run is over. It never
// throws: every way the run ends becomes state on the chat's session (its
// composer error and code, the text, the checkpoint) that the turn start reads.
//
// Invariants:
// - one completion per run: stream end, stream error, idle timeout or run cap,
//   whichever comes first; the others then do nothing;
// - the run settles only at a done or error event, at a cancel, or when it is
//   judged failed: a transient break while the run goes on in the sidecar is
//   followed again (resumed from the last applied event), and a stream that
//   ends without done or error is a failure;
// - a failed run keeps its checkpoint, so a retry can follow it again.

#include "controller/ai_assistant_controller/chats/ai_turn_binding.h"
#include "infra/async/lifetime_guard.h"
#include "services/ai/models/ai_cursor_turn_model_params.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class AiAgentRunTransport;
class AiAssistantHost;
class AiAssistantStreamEvents;
class AiAssistantTurns;
class AiStreamDisplayRefresh;
struct CursorStreamEvent;

class AiAssistantAgentRun {
public:
    static constexpr std::chrono::seconds idleLimit{480};
    static constexpr double idleWarningFraction = 0.6;
    static constexpr std::chrono::seconds runCap{5400};
    // Follows of a broken run in a row that bring no new event before the
    // break counts as a failure.
    static constexpr int maxResumesWithoutProgress = 3;

    AiAssistantAgentRun(AiAssistantHost& host, AiAssistantTurns& turns, AiAssistantStreamEvents& events,
                        AiStreamDisplayRefresh& display, AiAgentRunTransport& transport);
    ~AiAssistantAgentRun();
    AiAssistantAgentRun(const AiAssistantAgentRun&) = delete;
    AiAssistantAgentRun& operator=(const AiAssistantAgentRun&) = delete;

    // Call inside work bound to the chat. `images` are the user message's
    // attachments ({"data", "mimeType"} maps).
    QCoro::Task<void> runCursorAgentSend(QString chatId, QVariantList images, QString taskMessage, QString modelId,
                                         QString projectId, QString workingFolder,
                                         std::optional<AiCursorTurnModelParams> modelParams);
    // Applies what the sidecar logged for the chat's current run after its
    // last applied event; true when anything was applied.
    QCoro::Task<bool> catchUpDurableEventsForTurn(QString chatId, QString projectId);
    // A done event that reports a failed run.
    static bool cursorRunFailed(const CursorStreamEvent& event);
    // The subagent definitions a fresh send carries in the chat's mode, else none.
    std::optional<QVariantMap> cursorAgentsForTurn(const QString& chatId);
    bool hasPendingToolBudgetResume() const { return false; }

    // Chats whose next send starts a fresh agent (the task message then
    // carries the conversation).
    const QSet<QString>& forceFreshAgentChatIds() const { return m_forceFreshAgentChatIds; }
    void forceFreshAgent(const QString& chatId) { m_forceFreshAgentChatIds.insert(chatId); }

private:
    struct RunState;
    struct LegPlan;

    QCoro::Task<void> followRun(std::shared_ptr<RunState> state, std::shared_ptr<LegPlan> plan);
    // The next leg after a transient break, none when the run ends here.
    QCoro::Task<std::optional<LegPlan>> afterTransientBreak(std::shared_ptr<RunState> state, QString failure);
    QCoro::Task<bool> catchUp(QString chatId, QString projectId, std::shared_ptr<RunState> state);
    QCoro::Task<void> catchUpAfterWarning(std::shared_ptr<RunState> state);
    void applyRunEvent(const std::shared_ptr<RunState>& state, const CursorStreamEvent& event);
    void onIdleWarning(const std::weak_ptr<RunState>& weak);
    void onIdleTimeout(const std::weak_ptr<RunState>& weak);
    void onRunCap(const std::weak_ptr<RunState>& weak);
    // Fails the run with `code`, cancels its stream and run, recycles the sidecar.
    void abandonRun(const std::shared_ptr<RunState>& state, const QString& code);
    void failRun(const std::shared_ptr<RunState>& state, const QString& failure);
    void closeRun(const std::shared_ptr<RunState>& state);
    void cancelActiveCursorRun(const QString& chatId);
    void notifyStreamSurface(const QString& chatId);

    AiAssistantHost& m_host;
    AiAssistantTurns& m_turns;
    AiAssistantStreamEvents& m_events;
    AiStreamDisplayRefresh& m_display;
    AiAgentRunTransport& m_transport;
    QSet<QString> m_forceFreshAgentChatIds;
    // Tells resumed work whether this object still exists.
    LifetimeGuard m_lifetime;
};
