// The project load, the durable checkpoint of a shown chat and its automatic
// resume, and the flags the panel reads while a transcript is restored.

#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"

#include "controller/app_controllers/app_controllers.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chat_list.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/queue/ai_assistant_prompt_queue.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/queue/ai_prompt_send_guard.h"
#include "infra/async/event_loop_yield.h"
#include "infra/crash/guarded_scope.h"
#include "infra/locale/get_storage_helper.h"

#include <QStringList>

AiAssistantProjectLoad::AiAssistantProjectLoad(Pieces pieces, AiSendGate& gate, AiProjectLoadSide& side)
    : m_pieces(pieces), m_gate(gate), m_side(side)
{
}

// --- The project load ------------------------------------------------------

void AiAssistantProjectLoad::dropTurnSessions()
{
    AiAssistantTurns& turns = m_pieces.turns;
    QStringList orphanRunIds;
    for (const QString& chatId : turns.turnKeys()) {
        const AiActiveTurnSession* session = turns.findTurn(chatId);
        if (!session)
            continue;
        const QString runId = session->cursorRunId().value_or(QString()).trimmed();
        if (session->isBusy() || !runId.isEmpty())
            m_pieces.agentRun.forceFreshAgent(chatId); // its next send carries the conversation
        if (!runId.isEmpty())
            orphanRunIds << runId;
    }
    for (const QString& runId : std::as_const(orphanRunIds))
        m_side.cancelOrphanRun(runId);
    // Timers and streams stop, turn waits end with no value, the registry,
    // the binding and the queues being drained are forgotten.
    turns.endAllTurnsForSessionReset();
}

void AiAssistantProjectLoad::loadForProject()
{
    const std::optional<ProjectModel> project = m_pieces.host.selectedProject();
    const QString projectId = project ? project->uid : QString();
    m_side.keepOpenBillingIntents(projectId);
    dropTurnSessions();
    // Tabs, selection, modes, answers, the transcript and its caches, the
    // first-entry rule and the chats query.
    m_pieces.chatList.loadForProject();
    m_side.cancelPendingAskWaiters(QStringLiteral("project_switch"));
    m_pieces.queue.clearQueues();
    m_pieces.turns.clearPromptQueueDrainBlocks();
    m_pieces.queue.restorePersistedPromptQueues(projectId);
    m_pieces.delivery.clearDeliveryErrors();
    m_pieces.transcript.clearCloudBookkeeping();
    m_filesLoading = true;
    const quint64 generation = m_load.next();
    if (m_pieces.chats.chatsPath().isEmpty()) {
        m_filesLoading = false;
        m_pieces.host.notifyUi();
        return;
    }
    GuardedScope::start(loadFilesAsync(generation));
}

QCoro::Task<void> AiAssistantProjectLoad::loadFilesAsync(quint64 generation)
{
    co_await yieldToEventLoop();
    auto loading = m_side.loadProjectFiles();
    co_await loading;
    if (!m_load.isCurrent(generation))
        co_return; // a later load owns the flag
    m_filesLoading = false;
    m_pieces.host.notifyUi();
}

// --- When a chat is shown --------------------------------------------------

bool AiAssistantProjectLoad::isDurableResumeEligible(const QString& chatId) const
{
    return m_pieces.delivery.durableResumeEligible().value(chatId, false);
}

QCoro::Task<void> AiAssistantProjectLoad::reconcileStaleDurableCheckpoint(QString chatId)
{
    auto restoring = m_side.restoreLostTurn(chatId);
    if (co_await restoring)
        co_return;
    auto refreshing = m_pieces.delivery.refreshDurableResumeEligibility(chatId);
    co_await refreshing;
    const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId);
    if (session && session->isBusy())
        co_return;
    if (isDurableResumeEligible(chatId))
        GuardedScope::start(tryAutoResumeDurableCheckpoint(chatId));
}

QCoro::Task<void> AiAssistantProjectLoad::tryAutoResumeDurableCheckpoint(QString chatId)
{
    const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId);
    if (chatId.isEmpty() || m_autoResumeInFlightChatIds.contains(chatId) || (session && session->isBusy())
        || !isDurableResumeEligible(chatId) || !AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore),
                                                                                      chatId))
        co_return;
    m_autoResumeInFlightChatIds.insert(chatId);
    std::exception_ptr failure;
    try {
        auto resuming = autoResume(chatId);
        co_await resuming;
    } catch (...) {
        failure = std::current_exception();
    }
    m_autoResumeInFlightChatIds.remove(chatId);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> AiAssistantProjectLoad::autoResume(QString chatId)
{
    const std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore),
                                                                                                      chatId);
    if (!checkpoint)
        co_return;
    auto probing = m_side.probeRunLifecycle(checkpoint->runId);
    const AiCursorRunLifecycle lifecycle = co_await probing;
    AiAssistantDelivery& delivery = m_pieces.delivery;
    if (lifecycle == AiCursorRunLifecycle::finished) {
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                               chatId, AiCursorCheckpointClearReason::terminalFinished);
        delivery.setDurableResumeEligible(chatId, false);
        m_side.logResume(QStringLiteral("cleared_finished"), std::nullopt);
        co_return;
    }
    const bool eligible = lifecycle == AiCursorRunLifecycle::running || lifecycle == AiCursorRunLifecycle::recoverable;
    delivery.setDurableResumeEligible(chatId, eligible);
    if (!eligible) {
        m_side.logResume(QStringLiteral("deferred"), QStringLiteral("unknown"));
        co_return;
    }
    if (lifecycle == AiCursorRunLifecycle::recoverable) {
        m_side.logResume(QStringLiteral("awaiting_resume_cta"), QStringLiteral("recoverable"));
        co_return;
    }
    const bool selected = m_pieces.chats.selectedChatId().value_or(QString()) == chatId;
    const std::optional<QString> failedId = selected ? m_side.latestFailedUserMessageId() : std::nullopt;
    if (!failedId) {
        m_side.logResume(QStringLiteral("awaiting_resume_cta"), QStringLiteral("running_no_failed_message"));
        co_return;
    }
    if (const AiActiveTurnSession* session = m_pieces.turns.findTurn(chatId); session && session->isBusy())
        co_return;
    // A resume starts a turn: the guards of a send hold it too.
    if (const std::optional<QString> refusal = AiPromptSendGuard::turnStartRefusal(m_gate)) {
        m_side.logResume(QStringLiteral("awaiting_resume_cta"), *refusal);
        co_return;
    }
    m_side.logResume(QStringLiteral("auto_follow_live"), std::nullopt);
    m_pieces.turns.ensureTurn(chatId).setResumeFromDurableCheckpoint(true);
    auto retrying = m_side.retryAssistantResponse(*failedId);
    const std::optional<QString> error = co_await retrying;
    if (!error) {
        m_side.logResume(QStringLiteral("auto_follow_live_ok"), std::nullopt);
        co_return;
    }
    if (AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId))
        session->setResumeFromDurableCheckpoint(false);
    m_side.logResume(QStringLiteral("auto_follow_live_failed"), error);
}

// --- The panel's flags -----------------------------------------------------

bool AiAssistantProjectLoad::isSelectedChatRestorePending() const
{
    const QString chatId = m_pieces.chats.selectedChatId().value_or(QString());
    return !chatId.isEmpty() && !m_pieces.chatList.isDraft(chatId) && m_pieces.chats.messages().isEmpty()
           && !m_pieces.transcript.cloudEmptyChatIds().contains(chatId);
}

bool AiAssistantProjectLoad::isSelectedChatTurnFinishing() const
{
    if (!m_pieces.turns.isSelectedChatTurnBusy())
        return false;
    return !m_pieces.turns.uiTurn().isStreaming();
}
