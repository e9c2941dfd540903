#pragma once
// What each message of the selected chat shows and allows: whether a user
// message's reply failed and which recoveries it offers, which replies are
// hidden error replies or older replies the running turn replaces, which
// show their completed actions, and which are left out of the model's
// context. Then the state behind a reply's question cards, its feedback
// prompt and its plan: which questions wait for an answer (they hold the
// prompt queue), which reply may ask for feedback, and the selected chat's
// plan body. Reads the controller's pieces; keeps only the feedback marks.

#include "controller/ai_assistant_controller/turn/ai_message_actions_side.h"
#include "model/ai/ai_question_prompt.h"
#include "model/message/message_model.h"
#include "services/ai/conversations/ai_chat_records.h"

#include <QCoro/QCoroTask>

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class AiAssistantAgentQuestions;
class AiAssistantChats;
class AiAssistantDelivery;
class AiAssistantHost;
class AiAssistantTurnFinish;
class AiAssistantTurns;
class AiPromptOptimization;

class AiChatMessageState {
public:
    static inline const QString genericDeliveryError = QStringLiteral("The assistant response failed. Try again.");

    // The chats, the turns and their delivery, the agent's questions, the finish's plan and the composer's prompt
    // rewrite a message's state is read from.
    struct Pieces {
        AiAssistantHost& host;
        AiAssistantChats& chats;
        AiAssistantTurns& turns;
        AiAssistantDelivery& delivery;
        AiAssistantAgentQuestions& agentQuestions;
        AiAssistantTurnFinish& turnFinish;
        const AiPromptOptimization& promptOptimization;
    };

    AiChatMessageState(Pieces pieces, AiMessageActionsSide& side);
    AiChatMessageState(const AiChatMessageState&) = delete;
    AiChatMessageState& operator=(const AiChatMessageState&) = delete;
    // Tests give their own account and store.
    void useSide(AiMessageActionsSide& side) { m_side = &side; }
    AiMessageActionsSide& side() const { return *m_side; }

    // --- User messages --------------------------------------------------------
    bool isAssistantResponseFailed(const QString& userMessageId) const;
    bool canRetryAssistantResponse(const QString& userMessageId) const;
    bool canResumeAssistantResponse(const QString& userMessageId) const;
    bool canDeleteFailedUserMessage(const QString& userMessageId) const;
    bool hasAssistantReplyAfterUserMessage(const QString& userMessageId) const;
    std::optional<QString> assistantDeliveryErrorForUserMessage(const QString& userMessageId) const;
    AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& userMessageId) const;
    // Only for the selected chat: its newest user message whose reply failed.
    std::optional<QString> latestFailedUserMessageId(const QString& chatId) const;
    bool isDurableResumeEligible(const QString& chatId) const;
    // Empty without a selected chat.
    QString selectedChatId() const;
    // The selected chat is busy, or a prompt optimisation runs.
    bool isBusyForActions() const;

    // --- Assistant messages ---------------------------------------------------
    bool isHiddenDeliveryErrorAssistantMessage(const QString& assistantMessageId) const;
    // Walking back, the first user message before another assistant message.
    std::optional<QString> userMessageIdPrecedingAssistant(const QString& assistantMessageId) const;
    std::optional<QString> activeTurnUserMessageId() const;
    bool isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const;
    bool shouldShowCompletedAssistantActions(const QString& assistantMessageId) const;
    bool isMessageExcludedFromContext(const QString& messageId) const;

    // --- Questions --------------------------------------------------------------
    std::optional<MessageModel> messageById(const QString& messageId) const;
    // "streaming": the running turn's text; else the assistant message's.
    QList<AiQuestionPrompt> questionsForAssistantMessage(const QString& messageId) const;
    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const;
    bool assistantMessageHasUnansweredQuestions(const QString& messageId) const;
    bool hasUnansweredQuestionsInSelectedChat() const;
    bool responseHasQuestions(const QString& text) const;

    // --- Response feedback ------------------------------------------------------
    std::optional<QString> latestAssistantMessageId() const;
    // The nearest user message before the reply (across other replies).
    std::optional<QString> userMessageIdBeforeAssistant(const QString& assistantMessageId) const;
    bool shouldShowResponseFeedback(const QString& assistantMessageId) const;
    bool assistantTurnLooksIncompleteForFeedback(const MessageModel& message) const;
    void lockResponseFeedback(const QString& messageId);
    bool isResponseFeedbackLocked(const QString& messageId) const { return m_lockedFeedback.contains(messageId); }
    // Asks the store once at a time whether feedback exists; a yes locks.
    QCoro::Task<void> prefetchResponseFeedbackStatus(QString messageId);

    // --- Plans --------------------------------------------------------------------
    bool canBuildPlanForMessage(const QString& messageId) const;
    std::optional<QString> planBodyForMessage(const QString& messageId) const;
    std::optional<QString> lastPlanBodyForSelectedChat() const;
    void updatePlanBodyForMessage(const QString& body, const QString& messageId);
    void togglePlanChecklistItem(int lineIndex, const QString& messageId);

private:
    int indexOf(const QString& messageId) const;
    bool isSelectedChatBusy() const;

    Pieces m_pieces;
    AiMessageActionsSide* m_side;
    QSet<QString> m_lockedFeedback;
    QSet<QString> m_feedbackPrefetch;
    // The excluded ids last looked up in, kept (so a change to the chat's
    // list copies it away from this one) beside them as a set.
    mutable QStringList m_excludedLookedUp;
    mutable QSet<QString> m_excludedSet;
};
