#pragma once
// A question shown where no answer can be given (a view without an answer
// route): the question and its options as read-only text, the recommended
// option marked.

#include "model/ai/ai_question_prompt.h"

#include <QWidget>

class AiQuestionCardReadOnlyWidget : public QWidget {
    Q_OBJECT
public:
    AiQuestionCardReadOnlyWidget(const QString& messageId, const AiQuestionPrompt& question, QWidget* parent = nullptr);

    const AiQuestionPrompt& question() const { return m_question; }

private:
    AiQuestionPrompt m_question;
};
