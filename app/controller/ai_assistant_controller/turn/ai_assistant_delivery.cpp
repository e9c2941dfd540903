// Delivery bookkeeping of user messages: the status their documents carry
// while the reply is awaited, the remembered delivery errors, reconciliation
// after a transcript load, display prefetch, durable-resume eligibility and
// the order of billing settlements.

#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"

#include "controller/app_controllers/app_controllers.h"
#include "services/ai/agent/cursor_agent_runtime.h"
#include "controller/ai_assistant_controller/turn/ai_cursor_composer_error.h"
#include "infra/crash/guarded_scope.h"
#include "infra/error/error_text.h"
#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/agent/cursor_agent_service.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/display/ai_chat_display_helpers.h"
#include "services/ai/turn/ai_cursor_delivery_helper.h"
#include "model/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/ai/tools/ai_edit_baseline_paths.h"
#include "services/project/ai_protected_paths_helper.h"
#include "infra/app_constant/app_constant.h"
#include "infra/locale/get_storage_helper.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// Brings a text onto one line: "  Run\n\t failed " becomes "Run failed". The replacement works on
// a copy because QString::replace edits the string it is called on.
QString collapseWhitespace(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// Decides whether a message counts as an answer. The orphan check, the reconciliation and the
// feedback suppression build on this one rule, so a change here moves all of them.
bool isValidAssistantResponse(const MessageModel& message)
{
    if (message.role != MessageRole::assistant)
        return false;
    const QString content = message.content.trimmed();
    // An assistant message with blank content counts as valid, so a user message followed by an
    // empty reply is treated as answered.
    if (content.isEmpty())
        return true;
    // The prefix test is case-sensitive and runs on trimmed text: "  Error: x" is rejected here,
    // while "error: x" passes this test and is left to the two helpers.
    return !content.startsWith(QLatin1String("Error:")) && !AiDeliveryErrorHelper::looksLikeGatewayErrorPayload(content) &&
           !AiDeliveryErrorHelper::looksLikeBareHttpErrorPhrase(content);
}

} // namespace

// Until setTurnBillingSettlementRunner supplies another runner, a scheduled settlement runs this
// one, which finishes at once without doing anything.
AiAssistantDelivery::AiAssistantDelivery(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns)
    : m_host(host),
      m_chats(chats),
      m_turns(turns),
      m_runTurnBillingSettlement([](QString, QVariantMap) -> QCoro::Task<void> { co_return; })
{
    // The chain starts with a settled tail. The first step waits on it like any other, and with an
    // unsettled tail it would wait for a predecessor that does not exist.
    m_billingSettlementTail.settle(true);
}

int AiAssistantDelivery::indexOfUserMessage(const QString& messageId) const
{
    // Every row of a long transcript asks for positions while it is built: a
    // scan per question made scrolling slow with the length of the chat.
    const QList<MessageModel>& messages = m_chats.messages();
    // The index is rebuilt when the list's storage address or its length differs from what was
    // indexed. The count starts at -1, so even an empty transcript is indexed once. An edit that
    // keeps both address and length is not noticed here, hence the check on each hit below.
    if (messages.constData() != m_indexedMessages || messages.size() != m_indexedCount) {
        m_positionById.clear();
        m_positionById.reserve(messages.size());
        // Walking backwards lets a lower position overwrite a higher one. With ids a, b, a the
        // inserts are a=2, b=1, a=0, so a is found at 0.
        for (qsizetype i = messages.size() - 1; i >= 0; --i)
            m_positionById.insert(messages.at(i).uid, int(i)); // the first position wins
        m_indexedMessages = messages.constData();
        m_indexedCount = messages.size();
    }
    // A hit counts only if the position still exists and still holds this id; a stale or missing
    // entry falls through to the scan.
    if (const auto known = m_positionById.constFind(messageId); known != m_positionById.cend())
        if (*known < messages.size() && messages.at(*known).uid == messageId)
            return *known;
    // A transcript changed in place since it was indexed: the plain scan.
    for (int i = 0; i < messages.size(); ++i)
        if (messages.at(i).uid == messageId)
            return i;
    return -1;
}

// Looks through to the end of the transcript and does not stop at the next user message, so a
// valid reply to a later question also counts for the earlier ones.
bool AiAssistantDelivery::hasValidAssistantResponseAfter(int index) const
{
    for (int i = index + 1; i < m_chats.messages().size(); ++i)
        if (isValidAssistantResponse(m_chats.messages().at(i)))
            return true;
    return false;
}

// Updates the visible transcript first and the document second. A message that is not in the
// transcript skips the first half and still gets its document written.
QCoro::Task<void> AiAssistantDelivery::setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus status,
                                                                             QString userMessageId, bool notify)
{
    // A failed status carries the remembered reason with it, so that the
    // line under the message ("Stopped.") is still there after a reopen.
    const QString remembered = m_deliveryErrors.value(userMessageId);
    const std::optional<QString> error =
        status == MessageAssistantDeliveryStatus::failed && !remembered.isEmpty() ? std::optional(remembered)
                                                                                 : std::nullopt;
    const int index = indexOfUserMessage(userMessageId);
    if (index >= 0) {
        const MessageModel& current = m_chats.messages().at(index);
        // When status and error already match in memory, the method ends here, so the document is
        // not written again either.
        if (current.assistantDeliveryStatus == status && current.assistantDeliveryError == error)
            co_return;
        QList<MessageModel> updated = m_chats.messages();
        // An absent error is passed with the clear flag set, so moving to any status other than
        // failed drops the old reason. The reference `current` points into the list being replaced
        // and must not be used after setMessages.
        updated[index] = updated.at(index).copyWith(
            {.assistantDeliveryStatus = status, .assistantDeliveryError = error, .clearAssistantDeliveryError = !error});
        m_chats.setMessages(updated);
        if (notify)
            m_host.notifyUi();
    }
    const std::optional<QString> path = m_turns.turnMessagesPath();
    if (!path || path->isEmpty())
        co_return;
    const QVariantMap change = {{AppConstant::fieldAssistantDeliveryStatus, deliveryStatusName(status)},
                                {AppConstant::fieldAssistantDeliveryError, error ? QVariant(*error) : QVariant()}};
    bool updatedInCloud = false;
    // A thrown error and a false result end in the same warning below. The caller learns of
    // neither, and the in-memory status is not rolled back.
    try {
        auto update = CRUDFirestore::updateDocument(*path, change, userMessageId);
        updatedInCloud = co_await update;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiAssistantChat._setUserMessageAssistantDeliveryStatus: ") +
                                    ErrorText::of(error);
    }
    if (!updatedInCloud)
        qWarning().noquote() << QStringLiteral("AiAssistantChat._setUserMessageAssistantDeliveryStatus: the status of %1 "
                                               "stays in memory only")
                                    .arg(userMessageId);
}

QCoro::Task<void> AiAssistantDelivery::markPendingUserTurnComplete(bool clearDeliveryError)
{
    const QString id = m_turns.turn().pendingTurnUserMessageId().value_or(QString());
    if (id.isEmpty())
        co_return;
    // With clearing switched off, the text stays in m_deliveryErrors although the message's status
    // becomes none.
    if (clearDeliveryError)
        clearDeliveryErrorForUserMessage(id);
    auto status = setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::none, id);
    co_await status;
}

QCoro::Task<void> AiAssistantDelivery::markPendingUserTurnFailed(std::optional<QString> errorText,
                                                                 std::optional<QString> userMessageId)
{
    // An id that is passed wins even when it is empty: it then ends the call below instead of
    // falling back to the pending message.
    const QString id = userMessageId.value_or(m_turns.turn().pendingTurnUserMessageId().value_or(QString()));
    if (id.isEmpty())
        co_return;
    // The failing turn is the bound one; its chat, not the one shown, may resume.
    const QString chatId =
        m_turns.resolvedBoundChatId().value_or(m_chats.selectedChatId().value_or(QString()));
    // Must come before the status change, because the setter takes the reason from
    // m_deliveryErrors.
    rememberDeliveryErrorForUserMessage(errorText, id);
    auto status = setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::failed, id);
    co_await status;
    if (!chatId.isEmpty()) {
        // Eligibility is withdrawn at once and returns only if the probe finds a run that can be
        // followed. The probe is started without being awaited, so the caller does not wait for
        // it.
        setDurableResumeEligible(chatId, false);
        GuardedScope::start(refreshDurableResumeEligibility(chatId));
    }
}

// Sources are tried in order: the given text, the turn's composer error when no text is given,
// then the error reply in the transcript. A given but blank text skips the composer error and goes
// straight to the reply.
void AiAssistantDelivery::rememberDeliveryErrorForUserMessage(const std::optional<QString>& errorText,
                                                              const QString& userMessageId)
{
    const QString text = collapseWhitespace(errorText.value_or(m_turns.turn().composerError().value_or(QString())));
    if (!text.isEmpty()) {
        m_deliveryErrors.insert(userMessageId, sanitizeStoredDeliveryError(text));
    } else {
        // Remembered texts are single-line, also when they come from the reply.
        const QString fromChat = collapseWhitespace(deliveryErrorTextFromChat(userMessageId).value_or(QString()));
        // With no text from any source, an earlier remembered error and the feedback set stay as
        // they are.
        if (fromChat.isEmpty())
            return;
        m_deliveryErrors.insert(userMessageId, sanitizeStoredDeliveryError(fromChat));
    }
    suppressResponseFeedbackAfterUserMessage(userMessageId);
}

std::optional<QString> AiAssistantDelivery::deliveryErrorTextFromChat(const QString& userMessageId) const
{
    const int index = indexOfUserMessage(userMessageId);
    if (index < 0)
        return std::nullopt;
    for (int i = index + 1; i < m_chats.messages().size(); ++i) {
        const MessageModel& message = m_chats.messages().at(i);
        // The search stays within this message's own turn. The first assistant message there
        // decides: if it is an ordinary reply, a later error text is not looked at.
        if (message.role == MessageRole::user)
            break;
        if (message.role != MessageRole::assistant)
            continue;
        if (AiDeliveryErrorHelper::isDeliveryErrorText(message.content))
            return AiCursorComposerError::composerErrorMessage(message.content);
        return std::nullopt;
    }
    return std::nullopt;
}

QString AiAssistantDelivery::sanitizeStoredDeliveryError(const QString& text)
{
    // Matches a standalone five-digit number from 45650 to 45659; 145650 or a bare 4565 does not
    // match. A match replaces the whole text with the helper's wording instead of cutting the
    // number out.
    static const QRegularExpression internalCode(QStringLiteral("\\b4565\\d\\b"));
    if (text.toLower().contains(QLatin1String("contact orvane support")) || internalCode.match(text).hasMatch())
        return AiCursorDeliveryHelper::userMessageFor(QString());
    return text;
}

void AiAssistantDelivery::suppressResponseFeedbackAfterUserMessage(const QString& userMessageId)
{
    const int index = indexOfUserMessage(userMessageId);
    if (index < 0)
        return;
    for (int i = index + 1; i < m_chats.messages().size(); ++i) {
        const MessageModel& message = m_chats.messages().at(i);
        if (message.role == MessageRole::user)
            break;
        // Only replies that pass as valid are added, up to the next user message. Clearing a
        // delivery error does not take ids out of this set again.
        if (isValidAssistantResponse(message))
            m_feedbackSuppressedMessageIds.insert(message.uid);
    }
}

void AiAssistantDelivery::setDurableResumeEligible(const QString& chatId, bool eligible)
{
    if (chatId.isEmpty())
        return;
    const auto it = m_durableResumeEligible.constFind(chatId);
    // An unchanged value causes no UI notification. A chat without an entry differs from one
    // stored as false, so its first false is stored and announced.
    if (it != m_durableResumeEligible.cend() && *it == eligible)
        return;
    m_durableResumeEligible.insert(chatId, eligible);
    m_host.notifyUi();
}

QCoro::Task<void> AiAssistantDelivery::refreshDurableResumeEligibility(QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    const std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpointHelper::load(appContainer().read(localKeyValueStore),
                                                                                                      chatId);
    if (!checkpoint) {
        setDurableResumeEligible(chatId, false);
        co_return;
    }
    // Taken before the suspension: the object may be destroyed while the probe is running, and no
    // member may be touched afterwards until the token has been checked.
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto probe = appContainer().read(cursorAgentRuntime).service().probeRunLifecycle(checkpoint->runId);
    const AiCursorRunLifecycle lifecycle = (co_await probe).lifecycle;
    if (!alive)
        co_return;
    bool eligible = false;
    switch (lifecycle) {
    // Nothing is left to resume, so the checkpoint goes too, and the next refresh stops at the
    // missing checkpoint without a probe.
    case AiCursorRunLifecycle::finished:
        AiCursorDurableCheckpointHelper::clear(appContainer().read(localKeyValueStore),
                                               chatId, AiCursorCheckpointClearReason::terminalFinished);
        break;
    case AiCursorRunLifecycle::running:
    case AiCursorRunLifecycle::recoverable:
        eligible = true;
        break;
    // Not eligible, but the checkpoint is kept, so a later refresh can probe the run again.
    case AiCursorRunLifecycle::unknown:
        break;
    }
    setDurableResumeEligible(chatId, eligible);
}

// The first assistant message decides, even one beyond the next user message. For user A, user B,
// error reply, both A and B yield true, whereas deliveryErrorTextFromChat finds nothing for A.
bool AiAssistantDelivery::hasDeliveryErrorAssistantAfter(int index) const
{
    for (int i = index + 1; i < m_chats.messages().size(); ++i)
        if (m_chats.messages().at(i).role == MessageRole::assistant)
            return AiDeliveryErrorHelper::isDeliveryErrorText(m_chats.messages().at(i).content);
    return false;
}

bool AiAssistantDelivery::isOrphanUserTurn(int index)
{
    if (index < 0 || index >= m_chats.messages().size())
        return false;
    const MessageModel& message = m_chats.messages().at(index);
    const bool activePending = AiAssistantDeliveryHelper::isActivePendingTurn(
        m_turns.isSelectedChatTurnBusy(), message, m_turns.uiTurn().pendingTurnUserMessageId().value_or(QString()));
    return AiAssistantDeliveryHelper::isOrphanUserTurn(hasValidAssistantResponseAfter(index), index, activePending,
                                                       message, int(m_chats.messages().size()));
}

void AiAssistantDelivery::reconcileAssistantDeliveryStatuses()
{
    // While a turn is running its pending message has no reply yet, and the steps below could take
    // that for a failure.
    if (m_turns.isSelectedChatTurnBusy())
        return;
    // The setter replaces `m_chats.messages()`; read it afresh at every step.
    for (int i = 0; i < m_chats.messages().size(); ++i) {
        // A copy, because the setter calls below replace the list a reference would point into.
        const MessageModel message = m_chats.messages().at(i);
        if (message.role != MessageRole::user)
            continue;
        // A reason stored with a failed status (a transcript read again) is
        // remembered as if this session had met it.
        if (message.assistantDeliveryStatus == MessageAssistantDeliveryStatus::failed && message.assistantDeliveryError
            && !m_deliveryErrors.contains(message.uid))
            m_deliveryErrors.insert(message.uid, *message.assistantDeliveryError);
        const auto status = message.assistantDeliveryStatus;
        if (hasValidAssistantResponseAfter(i)) {
            // A failed status with a remembered reason survives even when a valid reply follows;
            // one without a reason is reset. The stored reason therefore has to be remembered
            // before this test.
            const bool stale = status == MessageAssistantDeliveryStatus::pending ||
                               (status == MessageAssistantDeliveryStatus::failed && !m_deliveryErrors.contains(message.uid));
            if (stale) {
                // Not awaited: a QCoro task starts running at once, so the transcript is updated
                // before the loop goes on, while the document write finishes on its own. This
                // reset does not notify the UI; the failing branch below does.
                auto reset = setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::none, message.uid,
                                                                    false);
                Q_UNUSED(reset);
            }
        } else if ((hasDeliveryErrorAssistantAfter(i) || isOrphanUserTurn(i)) &&
                   status != MessageAssistantDeliveryStatus::failed) {
            auto fail = setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::failed, message.uid);
            Q_UNUSED(fail);
        }
    }
}

FileBaselines AiAssistantDelivery::mergeTurnUserBaselines(const QString& assistantMessageId,
                                                          const FileBaselines& own) const
{
    return AiEditBaselinePaths::mergeUserBaselines(
        AiEditBaselinePaths::userBaselinesBefore(m_chats.messages(), assistantMessageId), own);
}

void AiAssistantDelivery::prefetchRecentAssistantDisplayParses(const std::optional<QList<MessageModel>>& messages)
{
    const QList<MessageModel> list = messages.value_or(m_chats.messages());
    if (list.isEmpty())
        return;
    const std::optional<QString> typeId = m_chats.selectedProjectTypeId();
    int taken = 0;
    for (auto it = list.crbegin(); it != list.crend() && taken < 2; ++it) {
        // Skipped messages do not use up the limit of two: from reply 1, reply 2, user, blank
        // reply, replies 2 and 1 are taken.
        if (it->role != MessageRole::assistant || it->content.trimmed().isEmpty())
            continue;
        ++taken;
        const FileBaselines baselines =
            AiProtectedPathsHelper::filterFileMap(mergeTurnUserBaselines(it->uid, it->fileBaselines));
        m_chats.messageDisplays().prefetch(baselines, baselines, it->uid, typeId, it->content);
    }
}

QCoro::Task<void> AiAssistantDelivery::scheduleTurnBillingSettlement(QString chatId, QVariantMap billingWorkSnapshot)
{
    // The runner is copied when the settlement is scheduled, so replacing it later does not affect
    // a settlement already waiting. The chat id and snapshot are captured by value because the
    // step may run long after this call.
    auto runner = m_runTurnBillingSettlement;
    auto settlement = enqueueOnSettlementChain(
        [runner, chatId, billingWorkSnapshot]() { return runner(chatId, billingWorkSnapshot); });
    co_await settlement;
}

QCoro::Task<void> AiAssistantDelivery::enqueueOnSettlementChain(std::function<QCoro::Task<void>()> step)
{
    // Taking the old tail and installing the new one happens without a suspension in between, so
    // call order is run order: with A, B and C queued, B waits for A's future and C for B's.
    // Awaiting before the swap would let two steps wait on the same predecessor.
    const SharedFuture<bool> previous = m_billingSettlementTail;
    SharedFuture<bool> mine;
    m_billingSettlementTail = mine;
    auto before = previous.wait();
    co_await before;
    // Whatever this step does, the next one may start after it.
    struct Release {
        SharedFuture<bool> done;
        // Settling in the destructor also covers a step that throws: the exception still reaches
        // the caller of this step, while the next one is released.
        ~Release() { done.settle(true); }
    } release{mine};
    auto running = step();
    co_await running;
}
