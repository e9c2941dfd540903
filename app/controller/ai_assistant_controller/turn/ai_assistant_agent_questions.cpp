// Waiting ask requests, the question cards' answers and their routing.

#include "controller/ai_assistant_controller/turn/ai_assistant_agent_questions.h"

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "controller/ai_assistant_controller/turn/ai_stream_event_neighbours.h"
#include "controller/ai_assistant_controller/turn/ai_turn_road.h"
#include "services/ai/tools/ai_ask_bridge_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "remote/cursor/cursor_stream_event.h"
#include "services/orvane/orvane_verify_bridge_request.h"
#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>


namespace {

// A JSON value that is not an object gives an empty map, so callers can pass the result on without
// checking its type.
QVariantMap toVariantMap(const nlohmann::ordered_json& json)
{
    return json.is_object() ? JsonVariant::fromJson(json).toMap() : QVariantMap();
}

// One paragraph per answered question, separated by a blank line.
QString answerPrompt(const QList<std::pair<QString, QString>>& answered)
{
    QStringList paragraphs;
    // The answer is trimmed, the question is not: two answers read "[Answer] Q1\n→ A1", a blank
    // line, then "[Answer] Q2\n→ A2".
    for (const auto& [prompt, answer] : answered)
        paragraphs << QStringLiteral("[Answer] ") + prompt + QStringLiteral("\n\u2192 ") + answer.trimmed();
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace

AiAssistantAgentQuestions::AiAssistantAgentQuestions(Pieces pieces, AiAnswerPromptSender& sender,
                                                     AiRegionQuestionSide& region)
    : m_pieces(pieces), m_sender(sender), m_region(region)
{
}

// No chat id is passed, so the waiters of every chat are taken. This happens in the body because
// the waiter table is gone once the members are destroyed.
AiAssistantAgentQuestions::~AiAssistantAgentQuestions()
{
    // Nobody is left to answer: the waiting requests end now.
    cancelPendingAskWaiters(QStringLiteral("session_reset"));
}

// --- The ask route's wait ------------------------------------------------------------

QCoro::Task<QVariantMap> AiAssistantAgentQuestions::runAskBridgeRequest(OrvaneAskBridgeRequest request)
{
    // The payload is parsed first, so an unusable body ends before any turn is touched or a waiter
    // is stored.
    const std::optional<AiQuestionPrompt> question = AiAskBridgeHelper::promptFromJson(QVariant(request.payload));
    if (!question)
        co_return toVariantMap(AiAskBridgeHelper::cancelledResult(QStringLiteral("invalid_question")));
    AiAssistantTurns& turns = m_pieces.turns;
    std::optional<QString> chatId = turns.streamingChatId();
    if (!chatId)
        chatId = turns.activeTurnChatId();
    if (!chatId)
        chatId = m_pieces.chats.selectedChatId();
    // With no chat at all the id is empty. The request still waits, and a cancel aimed at any chat
    // takes it along.
    auto waiting = waitForAnswer(*question, chatId.value_or(QString()));
    co_return co_await waiting;
}

// The arguments are taken by value because the coroutine still needs them after the wait, when the
// caller's own copies may be gone.
QCoro::Task<QVariantMap> AiAssistantAgentQuestions::waitForAnswer(AiQuestionPrompt question, QString chatId)
{
    injectOrvaneAskFence(question, chatId);
    m_pieces.host.notifyUi();
    const SharedFuture<QVariantMap> answer;
    // Several requests may wait on the same question id. Each adds its own entry, and one answer
    // completes them all.
    m_pendingAskWaiters[question.id].append({chatId, answer});
    const LifetimeGuard::Token alive = m_lifetime.token();
    auto waiting = answer.wait(std::chrono::duration_cast<std::chrono::milliseconds>(askTimeout));
    const std::optional<QVariantMap> given = co_await waiting;
    // This path reads no member: whoever settled the future has already taken the waiter out of
    // the table, and the object itself may be gone, as after the destructor's cancel.
    if (given)
        co_return *given;
    if (alive) {
        // Only this request ends; others waiting on the same question stay.
        auto it = m_pendingAskWaiters.find(question.id);
        if (it != m_pendingAskWaiters.end()) {
            // Two requests can share both question and chat, so the entry is found by its future
            // and not by its ids.
            it->removeIf([&answer](const Waiter& waiter) { return waiter.answer == answer; });
            if (it->isEmpty())
                m_pendingAskWaiters.erase(it);
        }
    }
    co_return toVariantMap(AiAskBridgeHelper::cancelledResult(QStringLiteral("ask_timeout"), question.id));
}

void AiAssistantAgentQuestions::maybeInjectOrvaneAskQuestion(const QString& chatId, const CursorStreamEvent& event)
{
    if (!AiAskBridgeHelper::isAskTool(event.toolName) || m_pieces.turns.isUserAbortedTurn(chatId))
        return;
    static const QStringList ended{"completed", "complete", "success", "error", "cancelled", "failed"};
    // The status is compared trimmed and in lower case, so " Completed " counts as ended. A
    // missing status becomes an empty string, is not in the list and lets the question through.
    if (ended.contains(event.toolStatus.value_or(QString()).trimmed().toLower()))
        return;
    const std::optional<AiQuestionPrompt> question = AiAskBridgeHelper::promptFromJson(event.args);
    if (!question)
        return;
    injectOrvaneAskFence(*question, chatId);
    m_pieces.host.notifyUi();
}

void AiAssistantAgentQuestions::injectOrvaneAskFence(const AiQuestionPrompt& question, const QString& chatId)
{
    // Without a turn there is no text to append to. That ends only the display: waitForAnswer goes
    // on to store its waiter.
    AiActiveTurnSession* session = m_pieces.turns.turnOrNull(chatId);
    if (!session)
        return;
    // The bridge's request and the tool call event can both bring the same question; the check by
    // id keeps the second from adding another block.
    if (AiAskBridgeHelper::streamAlreadyHasQuestion(question.id, session->currentStreamText()))
        return;
    session->appendStreamingChunk(QStringLiteral("\n\n") + AiAskBridgeHelper::fence(question) + QStringLiteral("\n"));
    m_pieces.turns.runWithTurnSync(chatId, [this](const AiTurnContext& context) {
        m_pieces.display.rebuildStreamDisplayCache(context);
    });
}

// --- Answers ---------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AiAssistantAgentQuestions::submitQuestionAnswer(QString messageId,
                                                                                    std::optional<QString> typedText,
                                                                                    AiQuestionPrompt question,
                                                                                    QStringList selectedOptionIds)
{
    AiAssistantChats& chats = m_pieces.chats;
    const QString key = AiAskBridgeHelper::answerKey(messageId, question.id);
    // A second submit of the same card ends here as a success and sends nothing.
    if (chats.questionAnswers().contains(key))
        co_return std::nullopt;
    // Labels follow the order of the selection, not that of the options, and an id that matches no
    // option adds nothing.
    QStringList labels;
    for (const QString& selected : selectedOptionIds)
        for (const AiQuestionOption& option : question.options)
            if (option.id == selected)
                labels << option.label;
    const QString typed = typedText.value_or(QString()).trimmed();
    // Typed text wins over the selection: with "A" and "B" selected the answer is "A, B", but with
    // " C " typed as well it is "C".
    QString answer = typed.isEmpty() ? labels.join(QStringLiteral(", ")) : typed;
    if (answer.isEmpty())
        co_return chooseText;

    // Recorded before the first co_await, so a second submit during the wait already meets the
    // check above.
    chats.recordQuestionAnswer(key, question.id, answer);
    if (const std::optional<QString> selected = chats.selectedChatId())
        chats.storeMessageSnapshotForChat(*selected, true);
    m_pieces.host.notifyUi();

    const LifetimeGuard::Token alive = m_lifetime.token();
    const bool region = m_region.isRegionQuestion(question.id);
    // An ordinary question goes to its waiters at once. A region question holds them back until
    // the blocked work has run, so that they receive its outcome too.
    if (!region) {
        if (completePendingAskWaiters(question.id, toVariantMap(AiAskBridgeHelper::successResult(
                                                       answer, typedText, question, selectedOptionIds))))
            co_return std::nullopt;
    }
    if (region) {
        auto resuming = m_region.resumePendingWorkAfterRegionAnswer(answer, question);
        co_await resuming;
        if (!alive)
            co_return std::nullopt;
        const QString note = m_region.continuationNote().value_or(QString()).trimmed();
        QString withNote = answer;
        if (!note.isEmpty())
            withNote += QStringLiteral("\n\n") + note;
        if (completePendingAskWaiters(question.id, toVariantMap(AiAskBridgeHelper::successResult(
                                                       withNote, typedText, question, selectedOptionIds)))) {
            // The note is dropped only after a waiter has received it; with no open waiter it
            // stays in place.
            m_region.clearContinuationNote();
            co_return std::nullopt;
        }
    }

    // From here on no request was waiting, so the answer has to travel as a prompt.
    const QList<AiQuestionPrompt> questions = questionsOfMessage(messageId);
    QList<std::pair<QString, QString>> answered;
    for (const AiQuestionPrompt& each : questions) {
        // An answer stored under this message comes first; otherwise one given to the same
        // question id elsewhere counts, for example while the text was still streaming.
        const QString given = chats.questionAnswers().value(AiAskBridgeHelper::answerKey(messageId, each.id),
                                                            chats.questionAnswersById().value(each.id));
        // With two questions and one answer the call ends as a success without sending; the second
        // answer then sends both in one prompt.
        if (given.trimmed().isEmpty())
            co_return std::nullopt; // wait for the others
        answered.append({each.prompt, given});
    }
    // An unknown message, or one whose text holds no question, still sends the answer at hand.
    if (questions.isEmpty())
        answered.append({question.prompt, answer});
    const QString prompt = answerPrompt(answered);
    if (prompt.trimmed().isEmpty())
        co_return chooseText;

    auto sending = m_sender.sendPrompt(prompt);
    const std::optional<QString> failure = co_await sending;
    // The answers cannot be rolled back once the object is gone, but the caller still gets the
    // failure text.
    if (!alive)
        co_return failure;
    if (failure) {
        QList<AiQuestionPrompt> forgotten = questions;
        if (forgotten.isEmpty())
            forgotten << question;
        // All answers of the message were in the failed prompt, so all are forgotten. A kept one
        // would make the check at the top swallow the retry.
        for (const AiQuestionPrompt& each : forgotten)
            chats.forgetQuestionAnswer(AiAskBridgeHelper::answerKey(messageId, each.id), each.id);
        m_pieces.host.notifyUi();
        co_return failure;
    }
    // The queue moves on only when no turn is active or streaming, since a queued prompt would
    // otherwise run into that turn.
    if (!m_pieces.turns.isAgentTurnActive() && !m_pieces.turns.isTurnStreaming())
        if (const std::optional<QString> selected = chats.selectedChatId())
            m_pieces.queue.processNextQueuedPrompt(*selected);
    co_return std::nullopt;
}

QList<AiQuestionPrompt> AiAssistantAgentQuestions::questionsOfMessage(const QString& messageId)
{
    if (messageId == streamingMessageId)
        return AiChatDisplayHelper::extractQuestions(m_pieces.turns.uiTurn().currentStreamText());
    for (const MessageModel& message : m_pieces.chats.messages())
        if (message.uid == messageId)
            return AiChatDisplayHelper::extractQuestions(message.content);
    // An unknown id gives an empty list, which submitQuestionAnswer treats as a single question.
    return {};
}

bool AiAssistantAgentQuestions::completePendingAskWaiters(const QString& questionId, const QVariantMap& answer)
{
    // The entry leaves the table before anything is settled, so code resumed by the answer no
    // longer finds these waiters.
    QList<Waiter> waiters = m_pendingAskWaiters.take(questionId);
    bool completed = false;
    for (Waiter& waiter : waiters) {
        // A settled waiter does not count as completed; if all are settled, the result is false
        // and the answer goes out as a prompt.
        if (waiter.answer.isSettled())
            continue;
        waiter.answer.settle(answer);
        completed = true;
    }
    return completed;
}

void AiAssistantAgentQuestions::cancelPendingAskWaiters(const QString& reason, const QString& chatId)
{
    // The two lists run in parallel: the future at index i waited on the question id at index i.
    QList<SharedFuture<QVariantMap>> cancelled;
    QList<QString> cancelledIds;
    for (auto it = m_pendingAskWaiters.begin(); it != m_pendingAskWaiters.end();) {
        QList<Waiter> kept;
        for (const Waiter& waiter : std::as_const(*it)) {
            // With waiters of chats "A", "B" and an empty chat id, a cancel for "A" keeps "B" and
            // takes the other two. An empty chatId takes all three.
            if (!chatId.isEmpty() && !waiter.chatId.isEmpty() && waiter.chatId != chatId) {
                kept.append(waiter);
                continue;
            }
            cancelled.append(waiter.answer);
            cancelledIds.append(it.key());
        }
        if (kept.isEmpty()) {
            // erase already returns the next position, so only the other branch steps forward.
            it = m_pendingAskWaiters.erase(it);
        } else {
            *it = kept;
            ++it;
        }
    }
    // Settling resumes the waiting requests, which may come back here.
    for (qsizetype i = 0; i < cancelled.size(); ++i)
        if (!cancelled.at(i).isSettled())
            cancelled[i].settle(toVariantMap(AiAskBridgeHelper::cancelledResult(reason, cancelledIds.at(i))));
}

void AiAssistantAgentQuestions::rebindStreamingQuestionAnswers(const QString& messageId)
{
    if (messageId.trimmed().isEmpty())
        return;
    AiAssistantChats& chats = m_pieces.chats;
    QHash<QString, QString> rebound = AiAskBridgeHelper::rebindStreamingAnswers(chats.questionAnswers(), messageId);
    const QHash<QString, QString>& byId = chats.questionAnswersById();
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const QString key = AiAskBridgeHelper::answerKey(messageId, it.key());
        // Answers known by question id only fill gaps; one rebound from the streaming message is
        // not overwritten.
        if (!rebound.contains(key))
            rebound.insert(key, it.value());
    }
    chats.mergeQuestionAnswers(rebound);
}

