/*
 * Answers what each message of the selected chat may show and do, working it out from the message
 * list, the turns, the delivery records and the question answers each time it is asked. Most
 * queries first turn a message id into a list position, then look at neighbouring messages by
 * role, so the order of the list decides the result. Failure of a reply is decided in one place,
 * and the retry, resume, delete and error text answers build on it. The state kept here is small:
 * feedback locks, marks for running feedback lookups and a cached set of excluded ids. The few
 * methods that change state store the new value first and then notify the UI, so a redraw reads
 * the new value.
 */
#include "controller/ai_assistant_controller/management/ai_chat_message_state.h"

#include "controller/ai_assistant_controller/skills/ai_prompt_optimization.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"
#include "controller/ai_assistant_controller/context/ai_assistant_turn_finish.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/turn/ai_assistant_delivery.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "model/ai/parsed_ai_chat_display.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "services/ai/turn/ai_assistant_delivery_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "services/ai/turn/ai_delivery_error_helper.h"
#include "services/ai/tools/ai_plan_canvas_helper.h"

// The side is kept as a pointer because useSide can swap it later, while the pieces are mostly
// references fixed for good. None of them is owned, so they must outlive this object.
AiChatMessageState::AiChatMessageState(Pieces pieces, AiMessageActionsSide& side)
    : m_pieces(pieces), m_side(&side)
{
}

// Gives -1 for an empty id without a lookup. Callers treat a negative position as not found and
// must test it before indexing the list.
int AiChatMessageState::indexOf(const QString& messageId) const
{
    return messageId.isEmpty() ? -1 : m_pieces.delivery.indexOfUserMessage(messageId);
}

QString AiChatMessageState::selectedChatId() const
{
    return m_pieces.chats.selectedChatId().value_or(QString());
}

bool AiChatMessageState::isSelectedChatBusy() const
{
    return m_pieces.turns.isSelectedChatTurnBusy();
}

bool AiChatMessageState::isBusyForActions() const
{
    return isSelectedChatBusy() || m_pieces.promptOptimization.isOptimizing();
}

// --- User messages -----------------------------------------------------------

bool AiChatMessageState::isAssistantResponseFailed(const QString& userMessageId) const
{
    // While the local chat is still being loaded, a missing reply proves nothing, so no message
    // counts as failed yet.
    if (m_pieces.chats.isLocalHydrateInProgress())
        return false;
    const int index = indexOf(userMessageId);
    if (index < 0)
        return false;
    AiAssistantDelivery& delivery = m_pieces.delivery;
    // A failed status recorded on the message decides first, even when a valid reply follows it.
    // Only without that mark does the conversation itself decide: a valid reply clears the
    // message, an error reply fails it, and with neither the delivery judges whether the turn was
    // orphaned.
    if (m_pieces.chats.messages().at(index).assistantDeliveryStatus == MessageAssistantDeliveryStatus::failed)
        return true;
    if (delivery.hasValidAssistantResponseAfter(index))
        return false;
    if (delivery.hasDeliveryErrorAssistantAfter(index))
        return true;
    return delivery.isOrphanUserTurn(index);
}

bool AiChatMessageState::canRetryAssistantResponse(const QString& userMessageId) const
{
    return !isBusyForActions() && isAssistantResponseFailed(userMessageId);
}

// Resume is retry plus one more condition, so a message that can be resumed can also be retried.
// Eligibility is held per chat, not per message.
bool AiChatMessageState::canResumeAssistantResponse(const QString& userMessageId) const
{
    return canRetryAssistantResponse(userMessageId) && isDurableResumeEligible(selectedChatId());
}

bool AiChatMessageState::canDeleteFailedUserMessage(const QString& userMessageId) const
{
    return !isBusyForActions() && isAssistantResponseFailed(userMessageId);
}

bool AiChatMessageState::hasAssistantReplyAfterUserMessage(const QString& userMessageId) const
{
    return m_pieces.delivery.hasValidAssistantResponseAfterMessage(userMessageId);
}

// Takes the most specific text at hand: the error recorded for this message, then the one found in
// the chat, then the generic sentence. A recorded text of only spaces counts as missing. A failed
// message therefore gets some text, and none means it did not fail.
std::optional<QString> AiChatMessageState::assistantDeliveryErrorForUserMessage(const QString& userMessageId) const
{
    if (!isAssistantResponseFailed(userMessageId))
        return std::nullopt;
    const QString recorded = m_pieces.delivery.deliveryErrors().value(userMessageId).trimmed();
    if (!recorded.isEmpty())
        return recorded;
    if (std::optional<QString> fromChat = m_pieces.delivery.deliveryErrorTextFromChat(userMessageId))
        return fromChat;
    return genericDeliveryError;
}

AiUserMessageDeliveryUi AiChatMessageState::userMessageDeliveryUi(const QString& userMessageId) const
{
    if (!isAssistantResponseFailed(userMessageId))
        return AiUserMessageDeliveryUi::none();
    // Busy is read once so that the four flags agree with each other. While busy, the failure
    // stays visible with its text but offers no action.
    const bool busy = isBusyForActions();
    AiUserMessageDeliveryUi ui;
    ui.visible = true;
    ui.errorText = assistantDeliveryErrorForUserMessage(userMessageId).value_or(genericDeliveryError);
    ui.canRetry = !busy;
    ui.canResume = ui.canRetry && isDurableResumeEligible(selectedChatId());
    ui.canEdit = !busy;
    ui.canDelete = !busy;
    return ui;
}

std::optional<QString> AiChatMessageState::latestFailedUserMessageId(const QString& chatId) const
{
    // The scan below reads the selected chat's messages, so an id of another chat would get a
    // wrong message as its answer.
    if (chatId.isEmpty() || chatId != selectedChatId())
        return std::nullopt;
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    // Goes from the newest message back and skips user messages whose reply succeeded. An older
    // failure is still found after a later success.
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages.at(i).role == MessageRole::user && isAssistantResponseFailed(messages.at(i).uid))
            return messages.at(i).uid;
    return std::nullopt;
}

// A chat with no entry counts as not eligible.
bool AiChatMessageState::isDurableResumeEligible(const QString& chatId) const
{
    return !chatId.isEmpty() && m_pieces.delivery.durableResumeEligible().value(chatId, false);
}

// --- Assistant messages --------------------------------------------------------

bool AiChatMessageState::isHiddenDeliveryErrorAssistantMessage(const QString& assistantMessageId) const
{
    const int index = indexOf(assistantMessageId);
    if (index < 0)
        return false;
    const MessageModel& message = m_pieces.chats.messages().at(index);
    // The role is tested too, since a user may write text that reads like a delivery error.
    return message.role == MessageRole::assistant && AiDeliveryErrorHelper::isDeliveryErrorText(message.content);
}

std::optional<QString> AiChatMessageState::userMessageIdPrecedingAssistant(const QString& assistantMessageId) const
{
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    // Another reply in between ends the search. With user U, then replies A1 and A2, A1 gives U
    // but A2 gives none. An unknown id starts the loop at -2, so it does not run and the answer is
    // none.
    for (int i = indexOf(assistantMessageId) - 1; i >= 0; --i) {
        if (messages.at(i).role == MessageRole::user)
            return messages.at(i).uid;
        if (messages.at(i).role == MessageRole::assistant)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> AiChatMessageState::activeTurnUserMessageId() const
{
    AiAssistantTurns& turns = m_pieces.turns;
    // A missing session, a missing id and a blank id all become an empty string, so the checks
    // below need one test.
    const auto pendingOf = [](const AiActiveTurnSession* session) {
        return session ? session->pendingTurnUserMessageId().value_or(QString()).trimmed() : QString();
    };
    // The selected chat's turn is asked before the bound one. If neither names a message and the
    // chat is busy, the newest user message with a delivery status other than none is taken as the
    // turn's message.
    if (const QString selected = pendingOf(turns.selectedTurn()); !selected.isEmpty())
        return selected;
    if (const QString bound = pendingOf(turns.boundTurn()); !bound.isEmpty())
        return bound;
    if (!isSelectedChatBusy())
        return std::nullopt;
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages.at(i).role == MessageRole::user &&
            messages.at(i).assistantDeliveryStatus != MessageAssistantDeliveryStatus::none)
            return messages.at(i).uid;
    return std::nullopt;
}

bool AiChatMessageState::isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const
{
    if (!isSelectedChatBusy())
        return false;
    // If the running turn's user message can't be determined, no reply counts as superseded.
    const std::optional<QString> active = activeTurnUserMessageId();
    return active && AiAssistantDeliveryHelper::assistantBelongsToUserTurnRange(
                         assistantMessageId, m_pieces.chats.messages(), *active);
}

bool AiChatMessageState::shouldShowCompletedAssistantActions(const QString& assistantMessageId) const
{
    if (isSupersededAssistantDuringActiveTurn(assistantMessageId))
        return false;
    const bool busy = isSelectedChatBusy();
    if (busy && AiAssistantDeliveryHelper::assistantAwaitingActiveTurnContinuation(assistantMessageId, busy,
                                                                                   m_pieces.chats.messages()))
        return false;
    // A reply with no user message directly before it, such as the second of two replies in a row,
    // has no delivery status to check and shows its actions. Otherwise the actions wait until that
    // user message's status is back to none.
    const std::optional<QString> preceding = userMessageIdPrecedingAssistant(assistantMessageId);
    const int index = preceding ? indexOf(*preceding) : -1;
    if (index < 0)
        return true;
    return m_pieces.chats.messages().at(index).assistantDeliveryStatus == MessageAssistantDeliveryStatus::none;
}

bool AiChatMessageState::isMessageExcludedFromContext(const QString& messageId) const
{
    const ChatSessionModel* chat = m_pieces.chats.chatSessionById(selectedChatId());
    if (!chat)
        return false;
    // Each row asks as it is made: a long chat's excluded ids are looked up
    // in a set, made again once the list is another one or has changed.
    const QStringList& excluded = chat->excludedFromContextMessageIds;
    // Compares the shared data pointer and the size, not the ids. The copy kept here shares its
    // data with the chat's list, so writing to that list moves it to new storage: swapping one id
    // for another leaves the size at 1 but changes the pointer. Without the kept copy, such an
    // edit could happen in place and the old set would stay in use.
    if (excluded.constData() != m_excludedLookedUp.constData() || excluded.size() != m_excludedLookedUp.size()) {
        m_excludedLookedUp = excluded;
        m_excludedSet = QSet<QString>(excluded.cbegin(), excluded.cend());
    }
    return m_excludedSet.contains(messageId);
}

// --- Questions -------------------------------------------------------------------

std::optional<MessageModel> AiChatMessageState::messageById(const QString& messageId) const
{
    const int index = indexOf(messageId);
    return index < 0 ? std::nullopt : std::optional(m_pieces.chats.messages().at(index));
}

QList<AiQuestionPrompt> AiChatMessageState::questionsForAssistantMessage(const QString& messageId) const
{
    return m_pieces.agentQuestions.questionsOfMessage(messageId);
}

std::optional<QString> AiChatMessageState::questionAnswerFor(const QString& messageId, const QString& questionId) const
{
    const AiAssistantChats& chats = m_pieces.chats;
    // An answer stored for this message and question together wins over one stored under the
    // question id alone.
    const QString key = AiAskBridgeHelper::answerKey(messageId, questionId);
    if (const auto it = chats.questionAnswers().constFind(key); it != chats.questionAnswers().cend())
        return *it;
    if (const auto it = chats.questionAnswersById().constFind(questionId); it != chats.questionAnswersById().cend())
        return *it;
    return std::nullopt;
}

// A message without questions has none unanswered, so this gives false for it.
bool AiChatMessageState::assistantMessageHasUnansweredQuestions(const QString& messageId) const
{
    for (const AiQuestionPrompt& question : questionsForAssistantMessage(messageId))
        if (!questionAnswerFor(messageId, question.id))
            return true;
    return false;
}

bool AiChatMessageState::hasUnansweredQuestionsInSelectedChat() const
{
    const QString chatId = selectedChatId();
    if (chatId.isEmpty())
        return false;
    // Pending questions are matched by question id alone, since no message id comes with them
    // here. One without an answer settles the matter before any message is read.
    const QHash<QString, QString>& streaming = m_pieces.chats.questionAnswersById();
    for (const QString& questionId : m_pieces.agentQuestions.pendingQuestionIdsForChat(chatId))
        if (!streaming.contains(questionId))
            return true;
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages.at(i).role != MessageRole::assistant || !responseHasQuestions(messages.at(i).content))
            continue;
        // Only the newest reply that contains questions decides. If it is fully answered, the
        // result is false even when an older reply still has open questions.
        return assistantMessageHasUnansweredQuestions(messages.at(i).uid);
    }
    return false;
}

bool AiChatMessageState::responseHasQuestions(const QString& text) const
{
    return !AiChatDisplayHelper::extractQuestions(text).isEmpty();
}

// --- Response feedback --------------------------------------------------------------

std::optional<QString> AiChatMessageState::latestAssistantMessageId() const
{
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
        if (messages.at(i).role == MessageRole::assistant)
            return messages.at(i).uid;
    return std::nullopt;
}

// Unlike userMessageIdPrecedingAssistant, this passes over other replies: with user U, then A1 and
// A2, A2 gives U here.
std::optional<QString> AiChatMessageState::userMessageIdBeforeAssistant(const QString& assistantMessageId) const
{
    const QList<MessageModel>& messages = m_pieces.chats.messages();
    for (int i = indexOf(assistantMessageId) - 1; i >= 0; --i)
        if (messages.at(i).role == MessageRole::user)
            return messages.at(i).uid;
    return std::nullopt;
}

bool AiChatMessageState::shouldShowResponseFeedback(const QString& assistantMessageId) const
{
    if (!m_side->isSignedInMember() || !m_side->canEditProject())
        return false;
    if (m_lockedFeedback.contains(assistantMessageId) ||
        m_pieces.delivery.feedbackSuppressedMessageIds().contains(assistantMessageId))
        return false;
    // Only the newest reply may ask, so the prompt leaves a reply as soon as another follows. With
    // no reply in the chat the comparison also fails, as an empty optional differs from any id.
    if (latestAssistantMessageId() != assistantMessageId || isHiddenDeliveryErrorAssistantMessage(assistantMessageId))
        return false;
    if (isSelectedChatBusy() || assistantMessageHasUnansweredQuestions(assistantMessageId))
        return false;
    // Looks across earlier replies, so an error recorded for the user message blocks feedback on a
    // later reply to it too.
    const std::optional<QString> before = userMessageIdBeforeAssistant(assistantMessageId);
    if (before && m_pieces.delivery.deliveryErrors().contains(*before))
        return false;
    const std::optional<MessageModel> message = messageById(assistantMessageId);
    if (!message || message->content.trimmed().isEmpty())
        return false;
    return !assistantTurnLooksIncompleteForFeedback(*message);
}

// Signs of real work are tested before the wording. File baselines, file changes, activities or
// questions make the turn complete even with a thin summary. Only a text without them is judged by
// its summary, and it is incomplete when that is lacking or is mere narration.
bool AiChatMessageState::assistantTurnLooksIncompleteForFeedback(const MessageModel& message) const
{
    const QString text = message.content;
    if (text.trimmed().isEmpty())
        return true;
    if (!message.fileBaselines.isEmpty())
        return false;
    const std::optional<QString> typeId = m_pieces.chats.selectedProjectTypeId();
    AiChatDisplayHelper::ParseOptions options;
    options.projectTypeId = typeId;
    const ParsedAiChatDisplay display = AiChatDisplayHelper::parse(text, options);
    if (display.hasFileChanges || display.hasActivities() || display.hasQuestions())
        return false;
    if (AiAssistantDeliveryHelper::lacksUserFacingSummary(text, typeId))
        return true;
    const QString summary = display.visibleSummary.trimmed();
    return !summary.isEmpty() && AiAssistantDeliveryHelper::isNarrationOnlySummary(summary);
}

void AiChatMessageState::lockResponseFeedback(const QString& messageId)
{
    // A repeated lock returns early and so causes no further UI notification.
    if (messageId.isEmpty() || m_lockedFeedback.contains(messageId))
        return;
    m_lockedFeedback.insert(messageId);
    m_pieces.host.notifyUi();
}

// The id is taken by value because the coroutine may go on after the caller's string is gone.
QCoro::Task<void> AiChatMessageState::prefetchResponseFeedbackStatus(QString messageId)
{
    if (messageId.isEmpty() || m_lockedFeedback.contains(messageId) || m_feedbackPrefetch.contains(messageId))
        co_return;
    m_feedbackPrefetch.insert(messageId);
    // Clears the mark whenever the coroutine frame ends, also by an exception, so a failed lookup
    // doesn't block later ones for this message. It refers to the member set, so this object must
    // outlive the coroutine.
    struct Unmark {
        QSet<QString>& marks;
        QString id;
        ~Unmark() { marks.remove(id); }
    } unmark{m_feedbackPrefetch, messageId};
    auto asking = m_side->feedbackExists(messageId);
    // A no leaves nothing behind, so the next call asks the store again.
    if (co_await asking)
        lockResponseFeedback(messageId);
}

// --- Plans ----------------------------------------------------------------------------

bool AiChatMessageState::canBuildPlanForMessage(const QString& messageId) const
{
    // One plan message is remembered per chat, so once a newer one is recorded, an older message
    // can no longer build or edit its plan. A blank body counts as no plan.
    const QString chatId = selectedChatId();
    if (chatId.isEmpty())
        return false;
    const AiAssistantTurnFinish& finish = m_pieces.turnFinish;
    const QString planMessageId = finish.lastPlanMessageIdByChat().value(chatId);
    return !planMessageId.isEmpty() && !finish.lastPlanBodyByChat().value(chatId).trimmed().isEmpty() &&
           planMessageId == messageId;
}

std::optional<QString> AiChatMessageState::lastPlanBodyForSelectedChat() const
{
    const QString chatId = selectedChatId();
    const QString body = chatId.isEmpty() ? QString() : m_pieces.turnFinish.lastPlanBodyByChat().value(chatId).trimmed();
    return body.isEmpty() ? std::nullopt : std::optional(body);
}

std::optional<QString> AiChatMessageState::planBodyForMessage(const QString& messageId) const
{
    return canBuildPlanForMessage(messageId) ? lastPlanBodyForSelectedChat() : std::nullopt;
}

void AiChatMessageState::updatePlanBodyForMessage(const QString& body, const QString& messageId)
{
    const QString chatId = selectedChatId();
    const QString trimmed = body.trimmed();
    // A blank body is refused, so an edit can't erase the plan.
    if (chatId.isEmpty() || trimmed.isEmpty() || !canBuildPlanForMessage(messageId))
        return;
    m_pieces.turnFinish.setLastPlanBody(chatId, trimmed);
    m_pieces.host.notifyUi();
}

void AiChatMessageState::togglePlanChecklistItem(int lineIndex, const QString& messageId)
{
    const std::optional<QString> plan = planBodyForMessage(messageId);
    if (!plan)
        return;
    // The index applies to the trimmed body that planBodyForMessage returns. Trimming drops
    // leading blank lines, so an index counted in an untrimmed text could point at another line.
    const QString toggled = AiPlanCanvasHelper::toggleChecklistAt(*plan, lineIndex);
    // An unchanged text means nothing was toggled, so neither a write nor a UI notification
    // follows.
    if (toggled != *plan)
        updatePlanBodyForMessage(toggled, messageId);
}
