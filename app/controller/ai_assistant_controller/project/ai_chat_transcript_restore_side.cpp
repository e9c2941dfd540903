#include "controller/ai_assistant_controller/project/ai_chat_transcript_restore_side.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/project/ai_assistant_project_load.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "infra/clock/app_clock.h"
#include "infra/crash/guarded_scope.h"
#include "services/message/ai_chat_local_transcript_store.h"
#include "services/message/ai_chat_message_snapshot_cache.h"

bool AiChatTranscriptRestoreSide::hasCompleteLocalTranscript(const QString& chatId) const
{
    if (m_chats.messageSnapshots().contains(chatId))
        return true;
    const QString projectId = m_chats.sessionProjectId().value_or(QString());
    return !projectId.isEmpty() && m_chats.localTranscripts().exists(chatId, projectId);
}

bool AiChatTranscriptRestoreSide::isCurrent(const QString& chatId, quint64 generation) const
{
    return m_generation.isCurrent(generation) && m_chats.selectedChatId().value_or(QString()) == chatId;
}

void AiChatTranscriptRestoreSide::scheduleTranscriptHydrateAfterChrome(const QString& chatId,
                                                                       AiChatSessionPaintKind kind)
{
    GuardedScope::start(hydrateAfterChrome(chatId, kind, m_generation.current()));
}

void AiChatTranscriptRestoreSide::loadMessagesForSelectedChat()
{
    m_loader.loadMessagesForSelectedChat();
    if (const std::optional<QString> chatId = m_chats.selectedChatId(); chatId && !chatId->isEmpty())
        GuardedScope::start(m_load.reconcileStaleDurableCheckpoint(*chatId));
}

void AiChatTranscriptRestoreSide::afterRestore(const QString& chatId)
{
    GuardedScope::start(m_load.reconcileStaleDurableCheckpoint(chatId));
    m_drain.processNextQueuedPrompt(chatId);
}

QCoro::Task<void> AiChatTranscriptRestoreSide::hydrateAfterChrome(QString chatId, AiChatSessionPaintKind kind,
                                                                  quint64 generation)
{
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto frame = AiAssistantTurns::yieldUiFrame();
    co_await frame;
    if (!alive || !isCurrent(chatId, generation))
        co_return;
    switch (kind) {
    case AiChatSessionPaintKind::emptyDraft:
        m_drain.processNextQueuedPrompt(chatId);
        co_return;
    case AiChatSessionPaintKind::memory:
        afterRestore(chatId);
        m_loader.clearTranscriptHydrateActive();
        co_return;
    case AiChatSessionPaintKind::needsRestore:
        break;
    }
    const bool localReadRunning = m_chats.isLocalHydrateInProgress();
    if (!localReadRunning && !m_loader.visibleTranscriptMatchesSelectedChat()) {
        m_loader.restoreMessageSnapshotForChat(chatId, true);
        m_host.notifyUi();
    }
    std::chrono::milliseconds wait{0};
    if (!hasCompleteLocalTranscript(chatId))
        wait = localReadRunning ? localReadWait : m_chats.messages().isEmpty() ? emptyPanelWait : wait;
    // Always through a timer: the load starts in a later event, also at 0 ms.
    auto waiting = AppClock::instance().delay(wait);
    co_await waiting;
    if (!alive || !isCurrent(chatId, generation))
        co_return;
    m_loader.loadMessagesForSelectedChat();
    afterRestore(chatId);
}
