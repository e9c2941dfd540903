/*
 * Folds chat messages into a text digest, one capped line per message after the previous summary.
 * The incremental call returns the same digest as the deterministic one, except that it gives no
 * result when there are no messages.
 */
#include "controller/ai_assistant_controller/ai_conversation_summary_least.h"

#include "services/ai/conversation_history_sanitizer.h"

namespace {

// The text cut to `limit` characters with "…" at the end, trailing blanks removed.
QString capped(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // One character is kept back for the ellipsis, so the result never exceeds the limit. With
    // limit 5, "abc defg" is cut to "abc ", loses the blank and ends as "abc…". The limit must be
    // at least 1.
    QString head = text.left(limit - 1);
    while (!head.isEmpty() && head.back().isSpace())
        head.chop(1);
    return head + QString::fromUtf8("…");
}

} // namespace

QCoro::Task<std::optional<AiConversationSummaryResult>>
AiConversationSummaryLeast::summarizeIncrementally(QString previousSummary, QList<MessageModel> messages, QString,
                                                   QString, AiCursorTurnModelParams)
{
    if (messages.isEmpty())
        co_return std::nullopt;
    co_return compactDeterministic(previousSummary, messages);
}

AiConversationSummaryResult AiConversationSummaryLeast::compactDeterministic(const QString& previousSummary,
                                                                            const QList<MessageModel>& messages)
{
    QStringList lines;
    if (!previousSummary.trimmed().isEmpty())
        lines.append(previousSummary.trimmed());
    for (const MessageModel& message : messages) {
        const bool user = message.role == MessageRole::user;
        // User text is only trimmed. Every other role goes through the sanitizer and is labelled
        // Assistant; a message left empty gets no line.
        const QString text = user ? message.content.trimmed() : ConversationHistorySanitizer::forContext(message.content);
        if (text.isEmpty())
            continue;
        // The cap covers the text without its label: a long user message gives 8 + 400 = 408
        // characters.
        lines.append(QStringLiteral("- ") + QLatin1String(user ? "User" : "Assistant") + QStringLiteral(": ") +
                     capped(text, lineLimit));
    }
    // The uid is the last message's even if that message gave no line, so it marks how far the
    // digest has read. The overall cap cuts from the end.
    return {capped(lines.join(QLatin1Char('\n')).trimmed(), summaryLimit),
            messages.isEmpty() ? QString() : messages.last().uid, std::nullopt};
}

QCoro::Task<void> AiConversationSummaryLeast::appendFoldedTurns(QString, QList<MessageModel>)
{
    co_return;
}
