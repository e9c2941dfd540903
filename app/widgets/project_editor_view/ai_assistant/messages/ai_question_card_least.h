#pragma once
// Stand-in for the question card until the chat panel's card lands: the
// question and its options as read-only text, the recommended option marked.
// No answer controls.

#include "model/ai/ai_question_prompt.h"

#include <QWidget>

class AiQuestionCardWidget : public QWidget {
    Q_OBJECT
public:
    AiQuestionCardWidget(const QString& messageId, const AiQuestionPrompt& question, QWidget* parent = nullptr);

    const AiQuestionPrompt& question() const { return m_question; }

private:
    AiQuestionPrompt m_question;
};
