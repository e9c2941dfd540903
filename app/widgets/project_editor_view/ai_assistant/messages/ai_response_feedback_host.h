#pragma once
// What the feedback row under an answer needs of the assistant: whether the
// answer asks for feedback, the look-up of feedback already given, and the
// submit. `changed` tells the row to ask again.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AiResponseFeedbackHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool shouldShowResponseFeedback(const QString& messageId) const = 0;
    virtual void prefetchResponseFeedbackStatus(const QString& messageId) = 0;
    // A text to show when it was not stored (or was stored before), none on success.
    virtual QCoro::Task<std::optional<QString>> submitResponseFeedback(QString messageId, QString comment,
                                                                       bool liked) = 0;

Q_SIGNALS:
    void changed();
};
