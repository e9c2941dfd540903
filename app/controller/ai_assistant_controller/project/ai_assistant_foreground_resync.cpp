// The background, foreground and focus calls of the editor screen and the
// throttled resync of the selected chat.

#include "controller/ai_assistant_controller/project/ai_assistant_foreground_resync.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "infra/clock/app_clock.h"

AiAssistantForegroundResync::AiAssistantForegroundResync(AiAssistantHost& host, AiAssistantChats& chats,
                                                         AiAssistantTurns& turns, AiForegroundSide& side,
                                                         AiMessageListMarks& marks)
    : m_host(host), m_chats(chats), m_turns(turns), m_side(side), m_marks(marks)
{
}

void AiAssistantForegroundResync::onAppLifecyclePaused()
{
    // A second pause keeps the first time.
    if (!m_appPausedAt)
        m_appPausedAt = AppClock::instance().nowUtc();
}

void AiAssistantForegroundResync::onAppLifecycleResumed()
{
    const QDateTime now = AppClock::instance().nowUtc();
    const std::chrono::milliseconds away{m_appPausedAt ? std::max<qint64>(0, m_appPausedAt->msecsTo(now)) : 0};
    m_appPausedAt.reset();
    m_side.checkSidecarAfterTimeAway(away);
    resyncVisibleChatUiAfterForeground();
    if (const std::optional<QString> selected = m_chats.selectedChatId(); selected && !selected->isEmpty())
        m_side.tryAutomaticDurableResume(*selected);
}

void AiAssistantForegroundResync::onWindowFocusGained()
{
    m_side.ensureSessionForOpenProject();
    resyncVisibleChatUiAfterForeground();
    if (const std::optional<QString> selected = m_chats.selectedChatId(); selected && !selected->isEmpty())
        m_side.tryAutomaticDurableResume(*selected);
}

void AiAssistantForegroundResync::resyncVisibleChatUiAfterForeground()
{
    const QString selected = m_chats.selectedChatId().value_or(QString());
    const bool hasChat = !selected.isEmpty();
    const bool busy = hasChat && m_turns.isSelectedChatTurnBusy();
    const bool empty = hasChat && m_chats.messages().isEmpty();
    const bool orphan = m_side.selectedChatHasOrphanUserTurn();
    const bool restore = !busy && (orphan || m_marks.transcriptResyncPending);

    const qint64 nowMs = AppClock::instance().monotonicMs();
    if (!busy && !empty && !restore && m_lastForegroundUiResyncAtMs &&
        nowMs - *m_lastForegroundUiResyncAtMs < resyncGap.count())
        return;
    m_lastForegroundUiResyncAtMs = nowMs;

    if (!busy && !empty && !restore && !orphan && !m_chats.messages().isEmpty()) {
        m_side.requestFrame({});
        return;
    }
    ++m_marks.messageListRevision;
    if (restore || orphan || empty) {
        m_marks.transcriptResyncPending = false;
        m_side.restoreRicherTranscript(selected);
        if (m_chats.messages().isEmpty())
            m_side.loadMessagesForSelectedChat();
    } else {
        m_side.loadMessagesForSelectedChat();
    }
    m_side.catchUpVisibleStreamSurface(selected);
    const bool urgent = busy || empty || restore || orphan;
    if (urgent)
        m_host.notifyUiImmediate();
    m_side.reconcileDeliveryStatuses();
    m_side.requestFrame([this, selected, busy, needsRestore = empty || restore || orphan] {
        afterFrame(selected, busy, needsRestore);
    });
}

void AiAssistantForegroundResync::afterFrame(const QString& chatId, bool busy, bool needsRestore)
{
    if (m_chats.selectedChatId().value_or(QString()) != chatId)
        return;
    ++m_marks.messageListRevision;
    if (busy && m_turns.isSelectedChatTurnBusy()) {
        m_side.ensureMinimumStreamingChrome(chatId);
        const AiActiveTurnSession* session = m_turns.findTurn(chatId);
        if (session && !session->currentStreamText().trimmed().isEmpty())
            m_side.patchLiveProcessLog(chatId);
    }
    if (!busy && needsRestore)
        m_side.restoreRicherTranscript(chatId);
    if (m_chats.messages().isEmpty())
        m_side.loadMessagesForSelectedChat();
    if (busy || needsRestore) {
        m_side.notifyStreamSurface();
        m_host.notifyUiImmediate();
    }
    m_side.requestFrame({});
}
