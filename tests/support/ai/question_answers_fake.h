#pragma once
// A question cards' answer store for tests: answers set by the test, every
// submission recorded, each answered by `result` once the test completes it
// (at once when `answerAtOnce`); an accepted one stores its answer.

#include "widgets/project_editor_view/ai_assistant/cards/ai_question_answers.h"

#include "support/pending_result.h"

#include <QHash>

#include <memory>

class FakeQuestionAnswers final : public AiQuestionAnswers {
public:
    struct Submission {
        QString messageId;
        std::optional<QString> customText;
        QString questionId;
        QStringList selectedOptionIds;
    };

    QHash<QString, QString> answers; // "messageId:questionId" or the bare question id
    QList<Submission> submissions;
    bool answerAtOnce = true;
    std::optional<QString> refusal; // the text a refused submission answers
    std::unique_ptr<PendingResult<int>> pending = std::make_unique<PendingResult<int>>();

    void setAnswer(const QString& key, const QString& answer)
    {
        answers.insert(key, answer);
        Q_EMIT answersChanged();
    }

    std::optional<QString> questionAnswerFor(const QString& messageId, const QString& questionId) const override
    {
        if (answers.contains(messageId + ':' + questionId))
            return answers.value(messageId + ':' + questionId);
        if (answers.contains(questionId))
            return answers.value(questionId);
        return std::nullopt;
    }

    // The custom text when it is not blank, else the chosen labels in order.
    static QString answerText(const AiQuestionPrompt& question, const std::optional<QString>& customText,
                              const QStringList& selectedOptionIds)
    {
        if (customText && !customText->trimmed().isEmpty())
            return customText->trimmed();
        QStringList labels;
        for (const QString& id : selectedOptionIds)
            for (const AiQuestionOption& option : question.options)
                if (option.id == id)
                    labels << option.label;
        return labels.join(QStringLiteral(", "));
    }

    QCoro::Task<std::optional<QString>> submitQuestionAnswer(QString messageId, std::optional<QString> customText,
                                                             AiQuestionPrompt question,
                                                             QStringList selectedOptionIds) override
    {
        submissions << Submission{messageId, customText, question.id, selectedOptionIds};
        if (!answerAtOnce) {
            auto waiting = pending->get();
            co_await waiting;
        }
        if (refusal)
            co_return refusal;
        setAnswer(messageId + ':' + question.id, answerText(question, customText, selectedOptionIds));
        co_return std::nullopt;
    }
};
