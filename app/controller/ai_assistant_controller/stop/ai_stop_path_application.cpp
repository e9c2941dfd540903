/*
 * Passes the stop path's requests on to the assistant's billing, delivery, run transport, chats
 * and message storage, keeping no turn state of its own. Plain methods return once the
 * collaborator's call returns, while the coroutines suspend their caller until the forwarded task
 * ends and let its exceptions through. Settlement is split in two: one call schedules it and
 * another waits for the chain. A saved message comes back as a copy that a later delete needs, so
 * the two calls depend on each other.
 */
#include "controller/ai_assistant_controller/stop/ai_stop_path_application.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/billing/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/start/ai_assistant_turn_start.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/message/message_firestore_persistence_helper.h"

// --- Billing ------------------------------------------------------------------

AiTurnBillingWorkSnapshot AiStopPathOfAssistant::captureWorkSnapshot(const AiActiveTurnSession& session)
{
    return m_p.billing.captureTurnBillingWorkSnapshot(session);
}

void AiStopPathOfAssistant::persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                                           const AiActiveTurnSession& session)
{
    // The snapshot comes from the caller and is not captured again here, so the same figures can
    // go to the stored intent and to scheduleSettlement.
    m_p.billing.persistBillingWorkSnapshotToIntent(snapshot, session);
}

void AiStopPathOfAssistant::scheduleSettlement(const QString& chatId,
                                                  std::optional<AiTurnBillingWorkSnapshot> snapshot)
{
    // Nothing here awaits the settlement, so returning does not mean that the chat is settled. A
    // caller that needs that has to await waitForSettlementChain afterwards.
    GuardedScope::start(m_p.billing.scheduleTurnBillingSettlement(chatId, std::move(snapshot)));
}

void AiStopPathOfAssistant::clearPendingTurnBilling(AiActiveTurnSession& session)
{
    m_p.billing.clearPendingTurnBilling(session);
}

QCoro::Task<void> AiStopPathOfAssistant::flushStreamBilling(QString chatId)
{
    // The id is taken by value because a coroutine copies its parameters into its frame; a
    // reference could dangle once the caller moves on during the wait.
    auto flushing = m_p.billing.maybeFlushStreamBilling(std::move(chatId));
    co_await flushing;
}

void AiStopPathOfAssistant::clearTurnCredentials(AiActiveTurnSession& session)
{
    m_p.billing.clearTurnCredentialSecrets(session);
}

QCoro::Task<void> AiStopPathOfAssistant::waitForSettlementChain()
{
    // An empty task serves as a marker at the end of the chain. With settlements A and B already
    // queued it comes third, so awaiting it waits for both; work queued later is not waited for.
    auto settled = m_p.delivery.enqueueOnSettlementChain([]() -> QCoro::Task<void> { co_return; });
    co_await settled;
}

void AiStopPathOfAssistant::persistOpenTurnIntents(const QString& projectId)
{
    m_p.billing.persistOpenTurnBillingIntentsBeforeReload(projectId);
}

QCoro::Task<void> AiStopPathOfAssistant::recoverOpenIntents()
{
    auto recovering = m_p.billing.recoverOpenBillingIntents();
    co_await recovering;
}

// --- Sidecar ------------------------------------------------------------------

QCoro::Task<bool> AiStopPathOfAssistant::cancelRun(QString runId)
{
    // No timeout is applied here, so a caller that wants a deadline has to put it around this
    // task.
    auto cancelling = m_p.transport.cancelRun(std::move(runId));
    co_return co_await cancelling;
}

QCoro::Task<bool> AiStopPathOfAssistant::appearsWedgedOrBusy()
{
    // The probe asks the sidecar process directly, whereas cancelRun and forceRecycle go through
    // m_p.transport. Passing in another transport therefore changes those two but not this answer.
    auto probing = appContainer().read(cursorAgentRuntime).sidecar().appearsWedgedOrBusy();
    co_return co_await probing;
}

QCoro::Task<void> AiStopPathOfAssistant::forceRecycle(QString cause)
{
    auto recycling = m_p.transport.recycleSidecar(std::move(cause));
    co_await recycling;
}

void AiStopPathOfAssistant::forceFreshAgent(const QString& chatId)
{
    m_p.run.forceFreshAgent(chatId);
}

// --- Messages -----------------------------------------------------------------

std::optional<QString> AiStopPathOfAssistant::messagesPathForChat(const QString& chatId)
{
    const std::optional<QString> own = m_p.chats.messagesPathForChat(chatId);
    // An own path that is present but empty counts as missing: both nullopt and "" lead to the
    // active path. That one is optional too, so the caller must still check the result.
    return own && !own->isEmpty() ? own : m_p.chats.activeMessagesPath();
}

QCoro::Task<std::optional<MessageModel>> AiStopPathOfAssistant::saveMessage(QString messagesPath,
                                                                                 MessageModel message)
{
    // The path is moved, but the message is not, because it is read again after the await to build
    // the returned copy.
    auto saving = MessageFirestorePersistenceHelper::saveMessage(std::move(messagesPath), message);
    const MessageFirestoreSaveResult result = co_await saving;
    if (!result.written)
        co_return std::nullopt;
    // The copy carries the overflow part id reported by the save. deleteMessage reads the id from
    // there, so keep this copy and not the message passed in.
    co_return message.copyWith({.overflowNextPartId = result.overflowNextPartId, .updateOverflowNextPartId = true});
}

bool AiStopPathOfAssistant::isDeleted(const QString& messageId)
{
    // The set is read on each call, so asking again after an awaited save also sees deletions made
    // during that wait.
    return m_p.transcript.deletedMessageIds().contains(messageId);
}

QCoro::Task<void> AiStopPathOfAssistant::deleteMessage(QString messagesPath, MessageModel saved)
{
    auto deleting = MessageFirestorePersistenceHelper::deleteMessageCascade(std::move(messagesPath), saved.uid,
                                                                            saved.overflowNextPartId.value_or(QString()));
    co_await deleting;
}

// --- Composer -----------------------------------------------------------------

void AiStopComposerOfDraft::showComposerError(const QString& chatId, const QString& error,
                                              const std::optional<QString>& code)
{
    // Another chat's failure never shows in the selected chat's composer.
    if (m_chats.selectedChatId() == chatId)
        m_draft.setComposerError(error, code);
}

// --- Turn steps -----------------------------------------------------------------

void AiStopPathOfAssistant::applyPendingSdkModeSwitch(const AiTurnContext& context)
{
    // The pointer is null until setTurnStart supplies one; a call before then does nothing.
    if (m_start)
        m_start->applyPendingSdkModeSwitch(context);
}

QStringList AiStopPathOfAssistant::chatEditedFilePaths(const QString& chatId)
{
    return m_p.conversation.chatEditedFilePaths(chatId);
}
