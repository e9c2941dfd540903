#pragma once
// The agent's questions to the user during a turn: the ask requests that wait
// for an answer (each for at most askTimeout on the app clock), the answers
// taken from the question cards, and where an answer goes: to the waiting
// request, to the Firebase work blocked on a region choice, or, when nobody
// waits and the message has no open question left, as one "[Answer]" prompt.
// A stopped turn cancels its own chat's waiting requests (and those made
// without a chat); a project switch or a session reset cancels all.

#include "controller/ai_assistant_controller/turn/ai_stop_path_neighbours.h"
#include "infra/async/lifetime_guard.h"
#include "infra/async/shared_future.h"
#include "model/ai/ai_question_prompt.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

class AiAssistantChats;
class AiAssistantHost;
class AiAssistantTurns;
class AiPromptQueueDrain;
class AiStreamDisplayRefresh;
struct CursorStreamEvent;
struct OrvaneAskBridgeRequest;

// Sends the combined answer as the selected chat's next prompt; none on
// success, else the text for the user.
class AiAnswerPromptSender {
public:
    virtual ~AiAnswerPromptSender() = default;
    virtual QCoro::Task<std::optional<QString>> sendPrompt(QString prompt) = 0;
};

// The Firebase work blocked on a region choice.
class AiRegionQuestionSide {
public:
    virtual ~AiRegionQuestionSide() = default;
    virtual bool isRegionQuestion(const QString& questionId) = 0;
    // Applies the answer to the pending work and runs it on; the outcome
    // becomes the continuation note.
    virtual QCoro::Task<void> resumePendingWorkAfterRegionAnswer(QString answer, AiQuestionPrompt question) = 0;
    virtual std::optional<QString> continuationNote() = 0;
    virtual void clearContinuationNote() = 0;
};

class AiAssistantAgentQuestions final {
public:
    static constexpr std::chrono::seconds askTimeout{600};
    static inline const QString chooseText = QStringLiteral("Choose an option or type your own answer.");
    static inline const QString streamingMessageId = QStringLiteral("streaming");

    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiStreamDisplayRefresh& display;
        AiPromptQueueDrain& queue;
    };

    AiAssistantAgentQuestions(Pieces pieces, AiAnswerPromptSender& sender, AiRegionQuestionSide& region);
    ~AiAssistantAgentQuestions();
    AiAssistantAgentQuestions(const AiAssistantAgentQuestions&) = delete;
    AiAssistantAgentQuestions& operator=(const AiAssistantAgentQuestions&) = delete;

    // The ask route's wait: shows the question in the chat's streaming text
    // (once) and answers the answer map, the cancelled map of a stop, project
    // switch or reset, or the "ask_timeout" map after askTimeout.
    QCoro::Task<QVariantMap> waitForAnswer(AiQuestionPrompt question, QString chatId);
    // The bridge's ask call: the question of the body put to the streaming
    // chat (else the active turn's, else the selected chat); "invalid_question"
    // at once for a body without a usable question.
    QCoro::Task<QVariantMap> runAskBridgeRequest(OrvaneAskBridgeRequest request);
    // A "tool_call" message of the agent's ask tool shows its question, also
    // before (or without) the bridge's call; not once the call ended or the
    // user stopped the chat's turn.
    void maybeInjectOrvaneAskQuestion(const QString& chatId, const CursorStreamEvent& event);
    // Appends the question's block to the chat's running leg unless shown.
    void injectOrvaneAskFence(const AiQuestionPrompt& question, const QString& chatId);
    // A finished tool whose result carries a Firebase region question shows
    // it, at most once per chat (ai_firebase_region_question_injection.cpp).
    void maybeInjectFirebaseRegionQuestion(const QString& chatId, const CursorStreamEvent& event);

    // The question card's answer; none, or the text the card shows.
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId, std::optional<QString> typedText,
                                                             AiQuestionPrompt question, QStringList selectedOptionIds);

    // Completes every open waiter of the question; true when one was.
    bool completePendingAskWaiters(const QString& questionId, const QVariantMap& answer);
    // With a chat id, waiters of another non-empty chat stay.
    void cancelPendingAskWaiters(const QString& reason, const QString& chatId = QString());
    // Answers given to the streaming message also belong to `messageId`.
    void rebindStreamingQuestionAnswers(const QString& messageId);

    int pendingWaiterCount(const QString& questionId) const { return int(m_pendingAskWaiters.value(questionId).size()); }
    // The question ids the chat's waiting ask requests wait on.
    QStringList pendingQuestionIdsForChat(const QString& chatId) const
    {
        QStringList ids;
        for (auto it = m_pendingAskWaiters.cbegin(); it != m_pendingAskWaiters.cend(); ++it)
            for (const Waiter& waiter : it.value())
                if (waiter.chatId == chatId && !ids.contains(it.key()))
                    ids << it.key();
        return ids;
    }
    // The questions of the message ("streaming": of the running turn's text).
    QList<AiQuestionPrompt> questionsOfMessage(const QString& messageId);

private:
    struct Waiter {
        QString chatId;
        SharedFuture<QVariantMap> answer;
    };

    Pieces m_pieces;
    AiAnswerPromptSender& m_sender;
    AiRegionQuestionSide& m_region;
    QHash<QString, QList<Waiter>> m_pendingAskWaiters;
    LifetimeGuard m_lifetime;
};
