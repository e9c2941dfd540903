#pragma once
// What the plan card needs of the assistant: the selected chat's plan for a
// message, its rewriting, whether the chat's turn runs, and building the
// plan. `changed` tells the card to read the three watched values again.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AiPlanCanvasHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether `messageId` is the selected chat's plan message.
    virtual bool canBuildPlanForMessage(const QString& messageId) const = 0;
    virtual std::optional<QString> planBodyForMessage(const QString& messageId) const = 0;
    // Ignores a blank text; stores the trimmed text otherwise.
    virtual void updatePlanBodyForMessage(const QString& messageId, const QString& text) = 0;
    virtual void togglePlanChecklistItem(const QString& messageId, int lineIndex) = 0;
    virtual bool isSelectedChatTurnBusy() const = 0;
    // Sends the plan as the next prompt; a text to show when it could not.
    virtual QCoro::Task<std::optional<QString>> buildPlanFromMessage(QString messageId, bool parallel) = 0;

Q_SIGNALS:
    void changed();
};
