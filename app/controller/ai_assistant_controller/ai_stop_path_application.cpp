/*
 * Connects the stop path and the agent's questions to the running assistant: most methods hand
 * their call to one object and add only what the interface needs, such as a fallback path, a null
 * check or a changed result. Methods that return a task finish when the work behind them has
 * finished, whereas scheduleSettlement only starts its work. The message store's methods belong
 * together, since the message that saveMessage returns carries the link deleteMessage needs.
 */
#include "controller/ai_assistant_controller/ai_stop_path_application.h"

#include "controller/ai_assistant_controller/turn/ai_agent_run_transport.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_run.h"
#include "controller/ai_assistant_controller/ai_assistant_billing.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/composer/ai_assistant_composer_draft.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_transcript_loader.h"
#include "controller/ai_assistant_controller/ai_assistant_turn_start.h"
#include "controller/ai_assistant_controller/controller_ai_assistant.h"
#include "infra/crash/guarded_scope.h"
#include "services/ai/tools/cursor_sidecar_process.h"
#include "services/message/message_firestore_persistence_helper.h"

// --- Billing ------------------------------------------------------------------

AiTurnBillingWorkSnapshot AiStopBillingOfAssistant::captureWorkSnapshot(const AiActiveTurnSession& session)
{
    return m_billing.captureTurnBillingWorkSnapshot(session);
}

void AiStopBillingOfAssistant::persistWorkSnapshotToIntent(const AiTurnBillingWorkSnapshot& snapshot,
                                                           const AiActiveTurnSession& session)
{
    m_billing.persistBillingWorkSnapshotToIntent(snapshot, session);
}

void AiStopBillingOfAssistant::scheduleSettlement(const QString& chatId,
                                                  std::optional<AiTurnBillingWorkSnapshot> snapshot)
{
    // The settlement is started and left to run, so the stop goes on at once. Code that needs it
    // to have gone through the chain has to await waitForSettlementChain.
    GuardedScope::start(m_billing.scheduleTurnBillingSettlement(chatId, std::move(snapshot)));
}

void AiStopBillingOfAssistant::clearPendingTurnBilling(AiActiveTurnSession& session)
{
    m_billing.clearPendingTurnBilling(session);
}

QCoro::Task<void> AiStopBillingOfAssistant::flushStreamBilling(QString chatId)
{
    auto flushing = m_billing.maybeFlushStreamBilling(std::move(chatId));
    co_await flushing;
}

void AiStopBillingOfAssistant::clearTurnCredentials(AiActiveTurnSession& session)
{
    m_billing.clearTurnCredentialSecrets(session);
}

QCoro::Task<void> AiStopBillingOfAssistant::waitForSettlementChain()
{
    // The queued job is empty and serves as a marker: once the chain has reached and finished it,
    // the await returns. The lambda captures nothing, because captures of a coroutine lambda live
    // in the closure object and could be gone when the coroutine resumes.
    auto settled = m_delivery.enqueueOnSettlementChain([]() -> QCoro::Task<void> { co_return; });
    co_await settled;
}

void AiStopBillingOfAssistant::persistOpenTurnIntents(const QString& projectId)
{
    m_billing.persistOpenTurnBillingIntentsBeforeReload(projectId);
}

QCoro::Task<void> AiStopBillingOfAssistant::recoverOpenIntents()
{
    auto recovering = m_billing.recoverOpenBillingIntents();
    co_await recovering;
}

// --- Sidecar ------------------------------------------------------------------

QCoro::Task<bool> AiStopSidecarOfApplication::cancelRun(QString runId)
{
    auto cancelling = m_transport.cancelRun(std::move(runId));
    co_return co_await cancelling;
}

QCoro::Task<bool> AiStopSidecarOfApplication::appearsWedgedOrBusy()
{
    // This asks the sidecar process itself, whereas cancelling and recycling go through the run
    // transport.
    auto probing = CursorSidecarProcess::instance().appearsWedgedOrBusy();
    co_return co_await probing;
}

QCoro::Task<void> AiStopSidecarOfApplication::forceRecycle(QString cause)
{
    auto recycling = m_transport.recycleSidecar(std::move(cause));
    co_await recycling;
}

void AiStopSidecarOfApplication::forceFreshAgent(const QString& chatId)
{
    // The fresh agent is a matter of the chat's next run, so it goes to the agent run object and
    // leaves the sidecar process alone.
    m_run.forceFreshAgent(chatId);
}

// --- Messages -----------------------------------------------------------------

std::optional<QString> AiStopMessageStoreOfChats::messagesPathForChat(const QString& chatId)
{
    const std::optional<QString> own = m_chats.messagesPathForChat(chatId);
    // A missing path and an empty one are treated alike: both fall back to the active messages
    // path.
    return own && !own->isEmpty() ? own : m_chats.activeMessagesPath();
}

QCoro::Task<std::optional<MessageModel>> AiStopMessageStoreOfChats::saveMessage(QString messagesPath,
                                                                                 MessageModel message)
{
    // The path is moved because it is not needed again, but the message is not, since it is read
    // once more after the await to build the result.
    auto saving = MessageFirestorePersistenceHelper::saveMessage(std::move(messagesPath), message);
    const MessageFirestoreSaveResult result = co_await saving;
    // A save that wrote nothing gives nullopt, so a returned message means that its document was
    // written.
    if (!result.written)
        co_return std::nullopt;
    // The save may have put part of a long message into a further document, and the copy carries
    // that document's id. The flag is set beside it because a null id alone could not be told from
    // a field left out.
    co_return message.copyWith({.overflowNextPartId = result.overflowNextPartId, .updateOverflowNextPartId = true});
}

bool AiStopMessageStoreOfChats::isDeleted(const QString& messageId)
{
    // Looks only at the ids the transcript loader holds in memory, so it answers at once without
    // asking the store.
    return m_transcript.deletedMessageIds().contains(messageId);
}

QCoro::Task<void> AiStopMessageStoreOfChats::deleteMessage(QString messagesPath, MessageModel saved)
{
    // Pass the message as saveMessage returned it: the delete takes its overflow id from there,
    // and an older copy may lack it. No overflow id is handed on as an empty string.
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

void AiStopTurnStepsOfStart::applyPendingSdkModeSwitch(const AiTurnContext& context)
{
    // The turn start is null until setTurnStart has been called; until then the switch is skipped
    // without a report.
    if (m_start)
        m_start->applyPendingSdkModeSwitch(context);
}

QStringList AiStopTurnStepsOfStart::chatEditedFilePaths(const QString& chatId)
{
    return m_conversation.chatEditedFilePaths(chatId);
}

// --- Prompt send ------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiAnswerPromptSenderOfController::sendPrompt(QString prompt)
{
    // The prompt is moved into the controller's own send, so an answer takes the same way as a
    // prompt sent through the controller.
    auto sending = m_controller.sendPrompt(std::move(prompt));
    co_return co_await sending;
}
