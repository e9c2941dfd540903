#pragma once
// The question cards' view of the assistant controller: answers read from
// its chats (by "messageId:questionId", else by the question id alone), a
// change signal on every controller notification, and submission through
// the controller's question-answer road.

#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"

class ControllerAiAssistant;

class AiQuestionAnswersFromController final : public AiQuestionAnswers {
    Q_OBJECT
public:
    explicit AiQuestionAnswersFromController(ControllerAiAssistant& assistant, QObject* parent = nullptr);

    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const override;
    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId, std::optional<QString> customText,
                                                             AiQuestionPrompt question,
                                                             QStringList selectedOptionIds) override;

private:
    ControllerAiAssistant& m_assistant;
};
