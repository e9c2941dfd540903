#pragma once
// Questions the agent puts to the user mid-run, through its ask tool or the
// bridge's ask route: reading the question, writing its block into the
// streaming text, keying answers and the result sent back when a question
// ends unanswered.

#include "model/ai/ai_question_prompt.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class AiAskBridgeHelper {
public:
    static constexpr int slugMaxLength = 40;

    static bool isAskTool(const std::optional<QString>& toolName);
    // Tool arguments nest the question under "input", "arguments" or "args";
    // a question without an id gets one made from its prompt.
    static std::optional<AiQuestionPrompt> promptFromJson(const nlohmann::ordered_json& value);
    static std::optional<AiQuestionPrompt> promptFromJson(const QVariant& value);
    static nlohmann::ordered_json questionToJson(const AiQuestionPrompt& question);
    static QString fence(const AiQuestionPrompt& question);
    static bool streamAlreadyHasQuestion(const QString& questionId, const QString& streamingText);
    static QString answerKey(const QString& messageId, const QString& questionId);
    static QString streamingAnswerKey(const QString& questionId);
    // Answers given while streaming, also under the finished message's id;
    // existing entries are never overwritten.
    static QHash<QString, QString> rebindStreamingAnswers(const QHash<QString, QString>& answers,
                                                          const QString& messageId);
    static nlohmann::ordered_json cancelledResult(const QString& reason,
                                                  const std::optional<QString>& questionId = std::nullopt);
    // The bridge's answer to the agent for an answered question; the typed
    // text only when it is not blank.
    static nlohmann::ordered_json successResult(const QString& answer, const std::optional<QString>& typedText,
                                                const AiQuestionPrompt& question, const QStringList& selectedOptionIds);
    static QString slugId(const QString& text);
    // The user message carrying the answers to question cards: for each
    // question in order whose trimmed answer is not empty, "[Answer] ", its
    // prompt, "\n→ " and the answer; the parts joined by an empty line.
    static QString combinedUserAnswerPrompt(const QHash<QString, QString>& answersByQuestionId,
                                            const QList<AiQuestionPrompt>& questions);
};
