/*
 * Passes the question cards' reads and submissions on to the assistant controller and repeats its
 * change notifications, storing no answers itself.
 */
#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers_from_controller.h"

#include "controller/ai_assistant_controller/controller_ai_assistant.h"

AiQuestionAnswersFromController::AiQuestionAnswersFromController(ControllerAiAssistant& assistant, QObject* parent)
    : AiQuestionAnswers(parent), m_assistant(assistant)
{
    connect(&assistant, &ControllerAiAssistant::changed, this, &AiQuestionAnswers::answersChanged);
}

std::optional<QString> AiQuestionAnswersFromController::questionAnswerFor(const QString& messageId,
                                                                          const QString& questionId) const
{
    return m_assistant.questionAnswerFor(messageId, questionId);
}

QCoro::Task<std::optional<QString>> AiQuestionAnswersFromController::submitQuestionAnswer(
    QString messageId, std::optional<QString> customText, AiQuestionPrompt question, QStringList selectedOptionIds)
{
    // The arguments are moved on since this coroutine owns its copies. The controller is reached
    // before the wait and no member is used after it, so the rest of the coroutine does not depend
    // on this object.
    auto submitting = m_assistant.submitQuestionAnswer(std::move(messageId), std::move(customText),
                                                       std::move(question), std::move(selectedOptionIds));
    co_return co_await submitting;
}
