#pragma once
// What a question card needs of the assistant: the answer stored for one
// question of one message, and the submission of the user's choice. The
// change signal fires whenever stored answers may have changed; each card
// reads its own answer again and rebuilds only when that one changed.

#include "model/ai/ai_question_prompt.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QStringList>

#include <optional>

class AiQuestionAnswers : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Under "messageId:questionId", else under the bare question id.
    virtual std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const = 0;
    // The selected ids in selection order; `customText` only when the custom
    // answer is used. Answers none when accepted, else a text for the user.
    virtual QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId,
                                                                     std::optional<QString> customText,
                                                                     AiQuestionPrompt question,
                                                                     QStringList selectedOptionIds) = 0;

Q_SIGNALS:
    void answersChanged();
};
