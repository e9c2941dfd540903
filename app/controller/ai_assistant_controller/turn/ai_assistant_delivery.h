#pragma once
// Applying what a turn left behind: the delivery status each user message's
// document carries while its reply is awaited, the delivery errors
// remembered per user message, the replies whose feedback control is
// withheld, reconciliation after a transcript load, display prefetch, durable
// resume eligibility, and the billing settlements of finished turns.

#include "controller/ai_assistant_controller/chats/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_host.h"
#include "controller/ai_assistant_controller/chats/ai_assistant_turns.h"
#include "infra/async/lifetime_guard.h"
#include "infra/async/shared_future.h"
#include "model/message/message_model.h"

#include <QCoro/QCoroTask>

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class AiAssistantDelivery {
public:
    AiAssistantDelivery(AiAssistantHost& host, AiAssistantChats& chats, AiAssistantTurns& turns);
    AiAssistantDelivery(const AiAssistantDelivery&) = delete;
    AiAssistantDelivery& operator=(const AiAssistantDelivery&) = delete;

    // --- Delivery status and errors -------------------------------------------
    // In the visible transcript (when the message is there) and in its document.
    QCoro::Task<void> setUserMessageAssistantDeliveryStatus(MessageAssistantDeliveryStatus status, QString userMessageId,
                                                            bool notify = true);
    QCoro::Task<void> markPendingUserTurnComplete(bool clearDeliveryError = true);
    // `userMessageId` defaults to the turn's pending user message.
    QCoro::Task<void> markPendingUserTurnFailed(std::optional<QString> errorText,
                                                std::optional<QString> userMessageId = std::nullopt);
    // Remembers the turn's error (else the error reply's) for the user message,
    // single-line and sanitised, and withholds feedback on the replies after it.
    void rememberDeliveryErrorForUserMessage(const std::optional<QString>& errorText, const QString& userMessageId);
    void clearDeliveryErrorForUserMessage(const QString& userMessageId) { m_deliveryErrors.remove(userMessageId); }
    void clearDeliveryErrors() { m_deliveryErrors.clear(); }
    // By user message id.
    const QHash<QString, QString>& deliveryErrors() const { return m_deliveryErrors; }
    const QSet<QString>& feedbackSuppressedMessageIds() const { return m_feedbackSuppressedMessageIds; }
    // Feedback is not offered on the reply.
    void suppressResponseFeedback(const QString& messageId) { m_feedbackSuppressedMessageIds.insert(messageId); }
    // The message is in the visible transcript and a valid reply follows it.
    bool hasValidAssistantResponseAfterMessage(const QString& userMessageId) const
    {
        const int index = userMessageId.isEmpty() ? -1 : indexOfUserMessage(userMessageId);
        return index >= 0 && hasValidAssistantResponseAfter(index);
    }
    // The visible transcript ends with a user message that has no valid reply
    // and is not the running turn's pending message.
    bool selectedChatHasOrphanUserTurn()
    {
        const int size = int(m_chats.messages().size());
        return size > 0 && !m_turns.isSelectedChatTurnBusy() && isOrphanUserTurn(size - 1);
    }
    // After a transcript load: statuses a reply contradicts are reset; a user
    // message left without a valid reply is failed.
    void reconcileAssistantDeliveryStatuses();
    // The user message is in the visible transcript and a valid reply follows it.
    bool hasValidAssistantResponseAfterUserMessage(const QString& userMessageId) const
    {
        const int index = indexOfUserMessage(userMessageId);
        return index >= 0 && hasValidAssistantResponseAfter(index);
    }

    // --- Durable resume -------------------------------------------------------
    QCoro::Task<void> refreshDurableResumeEligibility(QString chatId);
    void setDurableResumeEligible(const QString& chatId, bool eligible);
    // By chat id.
    const QHash<QString, bool>& durableResumeEligible() const { return m_durableResumeEligible; }

    // --- Display ---------------------------------------------------------------
    // Starts parsing the two newest replies (of `messages`, else the transcript).
    void prefetchRecentAssistantDisplayParses(const std::optional<QList<MessageModel>>& messages = std::nullopt);
    // The baselines of the user messages before the reply, overlaid with the reply's own.
    FileBaselines mergeTurnUserBaselines(const QString& assistantMessageId, const FileBaselines& own) const;

    // --- Billing settlement ---------------------------------------------------
    // Settlements of finished turns run strictly one after another, in the
    // order scheduled; a failed one never blocks those behind it. The returned
    // task is the settlement's own outcome.
    QCoro::Task<void> scheduleTurnBillingSettlement(QString chatId, QVariantMap billingWorkSnapshot);
    // Runs `step` on the same chain (the recovery of open billing intents).
    QCoro::Task<void> enqueueOnSettlementChain(std::function<QCoro::Task<void>()> step);
    // The settlement of a stopped turn (the controller sets the billing's).
    void setTurnBillingSettlementRunner(std::function<QCoro::Task<void>(QString, QVariantMap)> runner)
    {
        m_runTurnBillingSettlement = std::move(runner);
    }

    // State a test sets up directly, and the sanitising rule of stored errors.
    class Testing;

    // --- Positions in the visible transcript ----------------------------------
    // The first position of the id, -1 when absent.
    int indexOfUserMessage(const QString& messageId) const;
    bool hasValidAssistantResponseAfter(int index) const;
    // The first assistant message after the position is a delivery error.
    bool hasDeliveryErrorAssistantAfter(int index) const;
    // The last message, a user message without a valid reply, not the running turn's.
    bool isOrphanUserTurn(int index);
    // The error reply of the user message's turn in composer wording.
    std::optional<QString> deliveryErrorTextFromChat(const QString& userMessageId) const;

private:
    static QString sanitizeStoredDeliveryError(const QString& text);
    void suppressResponseFeedbackAfterUserMessage(const QString& userMessageId);

    AiAssistantHost& m_host;
    AiAssistantChats& m_chats;
    AiAssistantTurns& m_turns;
    QHash<QString, QString> m_deliveryErrors;
    QHash<QString, bool> m_durableResumeEligible;
    QSet<QString> m_feedbackSuppressedMessageIds;
    std::function<QCoro::Task<void>(QString, QVariantMap)> m_runTurnBillingSettlement;
    SharedFuture<bool> m_billingSettlementTail;
    // Positions by id of the transcript as it was last indexed (its storage
    // and length); every answer is checked against the transcript itself.
    mutable QHash<QString, int> m_positionById;
    mutable const MessageModel* m_indexedMessages = nullptr;
    mutable qsizetype m_indexedCount = -1;
    // Tells a resumed probe whether this object still exists.
    LifetimeGuard m_lifetime;
};

class AiAssistantDelivery::Testing {
public:
    explicit Testing(AiAssistantDelivery& delivery) : m_delivery(delivery) {}
    QHash<QString, QString>& deliveryErrors() { return m_delivery.m_deliveryErrors; }
    static QString sanitizeStoredDeliveryError(const QString& text) { return AiAssistantDelivery::sanitizeStoredDeliveryError(text); }

private:
    AiAssistantDelivery& m_delivery;
};
