/*
 * Runs a deferred share once no flush is running and no chat has turn work, and raises the
 * deferred flag again if it fails.
 */
#include "controller/ai_assistant_controller/project/ai_save_coordinator.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "infra/error/error_text.h"

#include <QDebug>

AiSaveCoordinator::AiSaveCoordinator(AiAssistantHost& host, const AiTurnWorkState& work, AiProjectShare& share)
    : m_host(host), m_work(work), m_share(share)
{
}

AiSaveCoordinator::~AiSaveCoordinator()
{
    m_lifetime.end();
}

QCoro::Task<void> AiSaveCoordinator::maybeFlush()
{
    if (m_flushing || !m_shareDeferred || m_work.hasPendingChatTurnWork())
        co_return;
    m_flushing = true;
    if (m_work.hasPendingChatTurnWork()) {
        m_flushing = false;
        co_return;
    }
    const LifetimeGuard::Token alive = m_lifetime.token();
    // Lowered before the wait, so a turn that defers a share while this one runs is kept for the
    // next flush.
    m_shareDeferred = false;
    std::optional<QString> failure;
    try {
        auto sharing = m_share.shareAfterAiTurn();
        failure = co_await sharing;
    } catch (...) {
        // A thrown error becomes a text and takes the same path as a returned failure.
        failure = ErrorText::of(std::current_exception());
    }
    // The coordinator may be destroyed during the wait; no member may be touched before this
    // check.
    if (!alive)
        co_return;
    m_flushing = false;
    if (failure) {
        qWarning().noquote() << QStringLiteral("AiSaveCoordinator.shareAfterAiTurn: ") + *failure;
        m_shareDeferred = true;
        m_notice = shareFailedNotice;
        m_host.notifyUi();
    } else if (m_notice) {
        m_notice.reset();
        m_host.notifyUi();
    }
}
