/*
 * Turns a question card's custom text or chosen options into one answer string and stores it with
 * the chats. submit gives back a text when it refuses and nullopt once the answer is stored.
 */
#include "controller/ai_assistant_controller/ai_question_answer_submit_least.h"

#include "controller/ai_assistant_controller/ai_assistant_chats.h"
#include "controller/ai_assistant_controller/ai_assistant_host.h"
#include "services/ai/ai_ask_bridge_helper.h"

namespace AiQuestionAnswerSubmitLeast {

QString answerText(const AiQuestionPrompt& question, const std::optional<QString>& customText,
                   const QStringList& selectedOptionIds)
{
    if (customText && !customText->trimmed().isEmpty())
        return customText->trimmed();
    QStringList labels;
    // The outer loop runs over the chosen ids, so the order of choice decides: options a "Red" and
    // b "Blue" chosen as b, a give "Blue, Red". An id that matches no option adds nothing.
    for (const QString& id : selectedOptionIds)
        for (const AiQuestionOption& option : question.options)
            if (option.id == id)
                labels << option.label;
    return labels.join(QStringLiteral(", "));
}

QCoro::Task<std::optional<QString>> submit(AiAssistantChats& chats, AiAssistantHost& host, QString messageId,
                                           std::optional<QString> customText, AiQuestionPrompt question,
                                           QStringList selectedOptionIds)
{
    const QString answer = answerText(question, customText, selectedOptionIds);
    // Blank custom text with no matching option ends here, before anything is stored.
    if (answer.isEmpty() || question.id.isEmpty())
        co_return QStringLiteral("Choose an option or type an answer.");
    // The answer is merged before the interface is notified, so a redraw already finds it.
    chats.mergeQuestionAnswers({{AiAskBridgeHelper::answerKey(messageId, question.id), answer}});
    host.notifyUi();
    co_return std::nullopt;
}

} // namespace AiQuestionAnswerSubmitLeast
