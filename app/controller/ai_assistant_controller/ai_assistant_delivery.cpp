// Delivery bookkeeping of user messages: the status their documents carry
// while the reply is awaited, the remembered delivery errors, the answers to
// question cards, reconciliation after a transcript load, display prefetch and
// durable-resume eligibility.

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

#include "remote/firebase/crud_firestore/crud_firestore.h"
#include "services/ai/cursor/cursor_agent_service.h"
#include "services/ai/ai_assistant_delivery_helper.h"
#include "services/ai/ai_chat_display_helpers.h"
#include "services/ai/ai_cursor_delivery_helper.h"
#include "services/ai/ai_cursor_durable_checkpoint_helper.h"
#include "services/ai/ai_delivery_error_helper.h"
#include "services/project/ai_protected_paths_helper.h"
#include "infra/app_constant/app_constant.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Turns each run of whitespace, line breaks included, into one space and trims the ends: "a\n\n b
// " becomes "a b". It works on a copy because replace() changes its string.
QString collapseWhitespace(const QString& text)
{
    static const QRegularExpression runs(QStringLiteral("\\s+"));
    return QString(text).replace(runs, QStringLiteral(" ")).trimmed();
}

// The user-facing composer text for an error reply.
// Least form until the turn engine lands: the reply's text itself.
QString composerErrorMessage(const QString& errorText)
{
    return errorText.trimmed();
}

// Decides whether an assistant message counts as a real reply and not as an error text. Delivery
// status and feedback suppression both rest on this answer.
bool isValidAssistantResponse(const MessageModel& message)
{
    if (message.role != MessageRole::assistant)
        return false;
    const QString content = message.content.trimmed();
    // An empty reply counts as valid; only text that looks like an error disqualifies a message.
    if (content.isEmpty())
        return true;
    return !content.startsWith(QLatin1String("Error:")) && !AiDeliveryErrorHelper::looksLikeGatewayErrorPayload(content) &&
           !AiDeliveryErrorHelper::looksLikeBareHttpErrorPhrase(content);
}

} // namespace

// Returns -1 for an id that isn't in the loaded transcript; callers check for it before indexing.
int ControllerAiAssistant::_indexOfUserMessage(const QString& messageId) const
{
    for (int i = 0; i < m_messages.size(); ++i)
        if (m_messages.at(i).uid == messageId)
            return i;
    return -1;
}

// Looks through to the end of the transcript and doesn't stop at the next user message, so a valid
// reply to a later prompt also counts for an earlier message.
bool ControllerAiAssistant::_hasValidAssistantResponseAfter(int index) const
{
    for (int i = index + 1; i < m_messages.size(); ++i)
        if (isValidAssistantResponse(m_messages.at(i)))
            return true;
    return false;
}

// Changes the message in memory first and its document afterwards. The task starts running at the
// call, so the memory part is done when the call returns, even if the caller doesn't await it. The
// parameters are taken by value because the coroutine outlives the caller's arguments once it
// suspends.
QCoro::Task<void> ControllerAiAssistant::_setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus status,
                                                                                QString userMessageId, bool notify)
{
    const int index = _indexOfUserMessage(userMessageId);
    if (index >= 0) {
        // An equal status ends the whole call, with neither a notification nor a cloud write. That
        // keeps repeated reconciliation from writing the same value again.
        if (m_messages.at(index).assistantDeliveryStatus == status)
            co_return;
        // The whole list is replaced, so references or iterators into m_messages must not be held
        // across a call of this method.
        QList<MessageModel> updated = m_messages;
        updated[index] = updated.at(index).copyWith({.assistantDeliveryStatus = status});
        m_messages = updated;
        if (notify)
            _notifyUi();
    }
    // A message that isn't loaded skips the memory part but still gets here, so its document is
    // updated all the same.
    const std::optional<QString> path = _turnMessagesPath();
    if (!path || path->isEmpty())
        co_return;
    const QVariantMap change = {{AppConstant::fieldAssistantDeliveryStatus, deliveryStatusName(status)}};
    bool updatedInCloud = false;
    try {
        auto update = CRUDFirestore::instance().updateDocument(*path, change, userMessageId);
        // On an exception this stays false, so the error and the "stays in memory only" warning
        // are both logged. The status in memory isn't rolled back.
        updatedInCloud = co_await update;
    } catch (const std::exception& error) {
        qWarning().noquote() << QStringLiteral("AiAssistantChat._setUserMessageAssistantDeliveryStatus: ") +
                                    QString::fromUtf8(error.what());
    }
    if (!updatedInCloud)
        qWarning().noquote() << QStringLiteral("AiAssistantChat._setUserMessageAssistantDeliveryStatus: the status of %1 "
                                               "stays in memory only")
                                    .arg(userMessageId);
}

QCoro::Task<void> ControllerAiAssistant::_markPendingUserTurnComplete(bool clearDeliveryError)
{
    // Without a pending turn there is no message to mark, and the call does nothing.
    const QString id = _turn().pendingTurnUserMessageId.value_or(QString());
    if (id.isEmpty())
        co_return;
    // Comes before the status change, whose notification may repaint the message.
    if (clearDeliveryError)
        _clearDeliveryErrorForUserMessage(id);
    auto status = _setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::none, id);
    co_await status;
}

QCoro::Task<void> ControllerAiAssistant::_markPendingUserTurnFailed(std::optional<QString> errorText,
                                                                    std::optional<QString> userMessageId)
{
    // A message named by the caller goes before the turn's pending one; with neither, nothing is
    // marked.
    const QString id = userMessageId.value_or(_turn().pendingTurnUserMessageId.value_or(QString()));
    if (id.isEmpty())
        co_return;
    // The error is remembered before the status is set, so its text is there when the UI is
    // notified. Reconciliation also keeps a failed status beside a valid reply only while an error
    // is remembered.
    _rememberDeliveryErrorForUserMessage(errorText, id);
    auto status = _setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::failed, id);
    co_await status;
    const QString selected = m_selectedChatId.value_or(QString());
    if (!selected.isEmpty()) {
        // Resume is withdrawn at once, then offered again only if the probe finds a run that can
        // continue. The refresh isn't awaited, so marking the failure doesn't wait for the
        // service.
        _setDurableResumeEligible(selected, false);
        auto refresh = _refreshDurableResumeEligibility(selected);
        Q_UNUSED(refresh);
    }
}

void ControllerAiAssistant::_rememberDeliveryErrorForUserMessage(const std::optional<QString>& errorText,
                                                                 const QString& userMessageId)
{
    // The turn's composer error is used only when no errorText was passed at all. A text that is
    // passed but blank skips it and goes on to the reply in the chat.
    const QString text = collapseWhitespace(errorText.value_or(_turn().composerError.value_or(QString())));
    if (!text.isEmpty()) {
        m_deliveryErrors.insert(userMessageId, _sanitizeStoredDeliveryError(text));
    } else {
        // Remembered texts are single-line, also when they come from the reply.
        const QString fromChat = collapseWhitespace(_deliveryErrorTextFromChat(userMessageId).value_or(QString()));
        // With no text from any source, an error remembered earlier stays and feedback isn't
        // suppressed.
        if (fromChat.isEmpty())
            return;
        m_deliveryErrors.insert(userMessageId, _sanitizeStoredDeliveryError(fromChat));
    }
    _suppressResponseFeedbackAfterUserMessage(userMessageId);
}

// Looks at the first assistant message between this user message and the next. If that one isn't a
// delivery error the search ends, even when an error follows it.
std::optional<QString> ControllerAiAssistant::_deliveryErrorTextFromChat(const QString& userMessageId) const
{
    const int index = _indexOfUserMessage(userMessageId);
    if (index < 0)
        return std::nullopt;
    for (int i = index + 1; i < m_messages.size(); ++i) {
        const MessageModel& message = m_messages.at(i);
        if (message.role == MessageRole::user)
            break;
        if (message.role != MessageRole::assistant)
            continue;
        if (AiDeliveryErrorHelper::isDeliveryErrorText(message.content))
            return composerErrorMessage(message.content);
        return std::nullopt;
    }
    return std::nullopt;
}

QString ControllerAiAssistant::_sanitizeStoredDeliveryError(const QString& text)
{
    // The word boundaries make only a free-standing five-digit number match: "(45651)" does,
    // "456512" doesn't.
    static const QRegularExpression internalCode(QStringLiteral("\\b4565\\d\\b"));
    // A match replaces the whole text with the general message, not just the matching part.
    if (text.toLower().contains(QLatin1String("contact orvane support")) || internalCode.match(text).hasMatch())
        return AiCursorDeliveryHelper::userMessageFor(QString());
    return text;
}

// Marks the valid replies between this user message and the next one, so a later turn's replies
// keep their feedback.
void ControllerAiAssistant::_suppressResponseFeedbackAfterUserMessage(const QString& userMessageId)
{
    const int index = _indexOfUserMessage(userMessageId);
    if (index < 0)
        return;
    for (int i = index + 1; i < m_messages.size(); ++i) {
        const MessageModel& message = m_messages.at(i);
        if (message.role == MessageRole::user)
            break;
        if (isValidAssistantResponse(message))
            m_feedbackSuppressedMessageIds.insert(message.uid);
    }
}

void ControllerAiAssistant::_setDurableResumeEligible(const QString& chatId, bool eligible)
{
    if (chatId.isEmpty())
        return;
    // A chat without an entry differs from one stored as false: the first false is inserted and
    // notifies, a repeated one does neither.
    const auto it = m_durableResumeEligible.constFind(chatId);
    if (it != m_durableResumeEligible.cend() && *it == eligible)
        return;
    m_durableResumeEligible.insert(chatId, eligible);
    _notifyUi();
}

// Decides from the chat's stored checkpoint and the state of its run. Without a checkpoint the
// answer is false and the service isn't asked.
QCoro::Task<void> ControllerAiAssistant::_refreshDurableResumeEligibility(QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    const std::optional<AiCursorDurableCheckpoint> checkpoint = AiCursorDurableCheckpointHelper::load(chatId);
    if (!checkpoint) {
        _setDurableResumeEligible(chatId, false);
        co_return;
    }
    // The controller may be destroyed while the probe is awaited, so `self` is checked before any
    // member is touched again.
    QPointer<ControllerAiAssistant> self(this);
    auto probe = CursorAgentService::instance().probeRunLifecycle(checkpoint->runId);
    const AiCursorRunLifecycle lifecycle = (co_await probe).lifecycle;
    if (!self)
        co_return;
    bool eligible = false;
    switch (lifecycle) {
    case AiCursorRunLifecycle::finished:
        // A finished run has nothing left to resume, so its checkpoint goes too.
        AiCursorDurableCheckpointHelper::clear(chatId, AiCursorCheckpointClearReason::terminalFinished);
        break;
    case AiCursorRunLifecycle::running:
    case AiCursorRunLifecycle::recoverable:
        eligible = true;
        break;
    // Not eligible for now, but the checkpoint is kept, so a later refresh can probe the run
    // again.
    case AiCursorRunLifecycle::unknown:
        break;
    }
    _setDurableResumeEligible(chatId, eligible);
}

// Adds answers without replacing any: the first answer for a key, and the first for a question id,
// stays.
void ControllerAiAssistant::_mergeQuestionAnswers(const QHash<QString, QString>& answers)
{
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        if (it.key().isEmpty() || it.value().isEmpty())
            continue;
        if (!m_questionAnswers.contains(it.key()))
            m_questionAnswers.insert(it.key(), it.value());
        // Keys are split at the first colon: "m1:q1" is also filed under "q1", and "m1:a:b" under
        // "a:b". A key with no colon, or with nothing before it, gets no entry by question id.
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        if (colon >= 1) {
            const QString questionId = it.key().mid(colon + 1);
            if (!m_questionAnswersById.contains(questionId))
                m_questionAnswersById.insert(questionId, it.value());
        }
    }
}

// Rebuilds the answers from the transcript, which wins over memory for the same key. In the lookup
// by question id it is the other way round: entries already there stay.
void ControllerAiAssistant::_rehydrateQuestionAnswersFromMessages()
{
    if (m_messages.isEmpty() || m_localHydrateInProgress)
        return;
    QHash<QString, QString> found = AiChatDisplayHelper::questionAnswersFromHistory(m_messages);
    // Answers known only in memory are carried over; without this, replacing the map below would
    // lose them.
    for (auto it = m_questionAnswers.cbegin(); it != m_questionAnswers.cend(); ++it)
        if (!found.contains(it.key()))
            found.insert(it.key(), it.value());
    m_questionAnswers = found;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const qsizetype colon = it.key().indexOf(QLatin1Char(':'));
        if (colon >= 1 && !m_questionAnswersById.contains(it.key().mid(colon + 1)))
            m_questionAnswersById.insert(it.key().mid(colon + 1), it.value());
    }
}

// Only the first assistant message after the index decides, and user messages in between are
// passed over.
bool ControllerAiAssistant::_hasDeliveryErrorAssistantAfter(int index) const
{
    for (int i = index + 1; i < m_messages.size(); ++i)
        if (m_messages.at(i).role == MessageRole::assistant)
            return AiDeliveryErrorHelper::isDeliveryErrorText(m_messages.at(i).content);
    return false;
}

bool ControllerAiAssistant::_isOrphanUserTurn(int index)
{
    if (index < 0 || index >= m_messages.size())
        return false;
    const MessageModel& message = m_messages.at(index);
    // A turn still waiting for its reply is told apart here, since a missing reply is normal while
    // it runs.
    const bool activePending = AiAssistantDeliveryHelper::isActivePendingTurn(
        isSelectedChatTurnBusy(), message, _uiTurn().pendingTurnUserMessageId.value_or(QString()));
    return AiAssistantDeliveryHelper::isOrphanUserTurn(_hasValidAssistantResponseAfter(index), index, activePending,
                                                       message, int(m_messages.size()));
}

void ControllerAiAssistant::_reconcileAssistantDeliveryStatuses()
{
    // While a turn is busy, a pending message without a reply is expected and must not be marked
    // failed.
    if (isSelectedChatTurnBusy())
        return;
    // The setter replaces `m_messages`; read it afresh at every step.
    for (int i = 0; i < m_messages.size(); ++i) {
        // A copy, not a reference, since the setter below replaces the list the reference would
        // point into.
        const MessageModel message = m_messages.at(i);
        if (message.role != MessageRole::user)
            continue;
        const auto status = message.assistantDeliveryStatus;
        if (_hasValidAssistantResponseAfter(i)) {
            // A valid reply settles a pending message. A failed one is reset only when no error is
            // remembered for it: failed with an entry in m_deliveryErrors stays failed.
            const bool stale = status == MessageAssistantDeliveryStatus::pending ||
                               (status == MessageAssistantDeliveryStatus::failed && !m_deliveryErrors.contains(message.uid));
            if (stale) {
                // Not awaited: the status in memory has already changed when the call returns, and
                // the cloud write finishes by itself. It passes false so that this reset doesn't
                // notify.
                auto reset = _setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::none, message.uid,
                                                                    false);
                Q_UNUSED(reset);
            }
        } else if ((_hasDeliveryErrorAssistantAfter(i) || _isOrphanUserTurn(i)) &&
                   status != MessageAssistantDeliveryStatus::failed) {
            // Reached only without a valid reply, when an error reply follows or the message
            // counts as orphaned. Only the status changes; no error text is remembered here.
            auto fail = _setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus::failed, message.uid);
            Q_UNUSED(fail);
        }
    }
}

// Collects the baselines of the user messages ahead of the assistant message, then lays its own
// over them. For the same key the later user message wins. If the id isn't in the transcript, all
// user messages are merged.
FileBaselines ControllerAiAssistant::_mergeTurnUserBaselines(const QString& assistantMessageId,
                                                             const FileBaselines& own) const
{
    FileBaselines merged;
    for (const MessageModel& message : m_messages) {
        if (message.uid == assistantMessageId)
            break;
        if (message.role == MessageRole::user)
            for (auto it = message.fileBaselines.cbegin(); it != message.fileBaselines.cend(); ++it)
                merged.insert(it.key(), it.value());
    }
    // An empty own baseline is skipped, so it can't blank out the content a user message recorded
    // for that key.
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        if (!it.value().isEmpty())
            merged.insert(it.key(), it.value());
    return merged;
}

void ControllerAiAssistant::_prefetchRecentAssistantDisplayParses(const std::optional<QList<MessageModel>>& messages)
{
    const QList<MessageModel> list = messages.value_or(m_messages);
    if (list.isEmpty())
        return;
    const QString typeId = _selectedProjectTypeId().value_or(QString());
    int taken = 0;
    // Walks from the newest message back and takes at most two assistant replies. Blank ones are
    // skipped without counting towards the two.
    for (auto it = list.crbegin(); it != list.crend() && taken < 2; ++it) {
        if (it->role != MessageRole::assistant || it->content.trimmed().isEmpty())
            continue;
        ++taken;
        // Protected paths are filtered out after merging, so this covers baselines from the user
        // messages as well as the reply's own.
        const FileBaselines baselines =
            AiProtectedPathsHelper::filterFileMap(_mergeTurnUserBaselines(it->uid, it->fileBaselines));
        AiMessageDisplayCache::instance().prefetch(baselines, it->uid, typeId, it->content);
    }
}
