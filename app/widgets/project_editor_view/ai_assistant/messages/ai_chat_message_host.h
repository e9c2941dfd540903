#pragma once
// What the message rows need of the assistant and of the open project, in
// two small interfaces: the display inputs of the chat shown, and the
// delivery state and actions of its messages. `changed` tells the rows to
// read the watched values again. The assistant's forms live in
// ai_chat_message_host_application.cpp; tests use their own.

#include "model/message/message_model.h"
#include "widgets/project_editor_view/ai_assistant/messages/ai_chat_message_positions.h"
#include "services/ai/conversations/ai_chat_records.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AiChatMessageDisplaySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The message list of the chat shown.
    virtual QList<MessageModel> selectedChatMessages() const = 0;
    // The first position of the message in that list, -1 when absent.
    virtual qsizetype selectedChatMessageIndex(const QString& uid) const
    {
        return AiChatMessagePositions::scan(selectedChatMessages(), uid);
    }
    // The type id of the selected project; none without a project.
    virtual std::optional<QString> selectedProjectTypeId() const = 0;
    virtual FileBaselines fileBaselinesForDisplayCache(const MessageModel& message) const = 0;
    virtual bool isSelectedChatTurnBusy() const = 0;

Q_SIGNALS:
    void changed();
};

class AiChatMessageActionsHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // What is said of the delivery of a user message's answer: `visible` when
    // it failed, the failure text, and which recoveries are allowed.
    virtual AiUserMessageDeliveryUi userMessageDeliveryUi(const QString& userMessageId) const = 0;
    virtual bool hasAssistantReplyAfterUserMessage(const QString& userMessageId) const = 0;
    // Walking back from the answer, the first user message before another answer.
    virtual std::optional<QString> userMessageIdPrecedingAssistant(const QString& assistantMessageId) const = 0;
    virtual bool isMessageExcludedFromContext(const QString& messageId) const = 0;
    // The chat's running turn answers the same user message again.
    virtual bool isSupersededAssistantDuringActiveTurn(const QString& assistantMessageId) const = 0;
    virtual bool shouldShowCompletedAssistantActions(const QString& assistantMessageId) const = 0;
    virtual void toggleMessageInContext(const QString& messageId) = 0;
    // The new chat's id; none when no chat was made (the host reports why).
    virtual QCoro::Task<std::optional<QString>> forkChatFromMessage(QString messageId) = 0;
    // Each answers a text to show when it refused, none when it went ahead.
    virtual QCoro::Task<std::optional<QString>> retryAssistantResponse(QString userMessageId) = 0;
    virtual QCoro::Task<std::optional<QString>> editFailedUserMessage(QString userMessageId) = 0;
    virtual QCoro::Task<std::optional<QString>> deleteFailedUserMessage(QString userMessageId) = 0;

Q_SIGNALS:
    void changed();
};
