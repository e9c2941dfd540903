#pragma once
// Least form of submitting a question card's answer, until the question
// answer road lands: the answer text (the custom text when it is not blank,
// else the labels of the selected options in selection order, joined with
// ", ") is stored for the question under "messageId:questionId" and the
// question id, so every card of the question turns answered. No waiting
// agent request is told and nothing is sent on as a prompt; an empty answer
// is refused with a text.

#include "model/ai/ai_question_prompt.h"

#include <QCoro/QCoroTask>

#include <QStringList>

#include <optional>

class AiAssistantChats;
class AiAssistantHost;

namespace AiQuestionAnswerSubmitLeast {

QString answerText(const AiQuestionPrompt& question, const std::optional<QString>& customText,
                   const QStringList& selectedOptionIds);

QCoro::Task<std::optional<QString>> submit(AiAssistantChats& chats, AiAssistantHost& host, QString messageId,
                                           std::optional<QString> customText, AiQuestionPrompt question,
                                           QStringList selectedOptionIds);

} // namespace AiQuestionAnswerSubmitLeast
