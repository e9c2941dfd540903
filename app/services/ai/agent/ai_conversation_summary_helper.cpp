// A chat's rolling conversation summary.
#include "services/ai/agent/ai_conversation_summary_helper.h"

#include "infra/background/background_isolate_helper.h"
#include "kernels/js/js_text.h"
#include "services/ai/context/conversation_history_sanitizer.h"

#include <QDebug>
#include <QStringList>

namespace {

// The text a message contributes: assistant texts in their context form,
// others trimmed.
QString messageText(const MessageModel& message)
{
    // Only assistant content goes through the sanitizer, so the same text can yield different
    // results by role. Either path may give an empty string, which the callers drop.
    return message.role == MessageRole::assistant ? ConversationHistorySanitizer::forContext(message.content)
                                                  : jsTrim(message.content);
}

QString roleName(const MessageModel& message)
{
    // There are only two labels: whatever is not the user role reads as Assistant, in the
    // transcript and in the digest alike.
    return message.role == MessageRole::user ? QStringLiteral("User") : QStringLiteral("Assistant");
}

// What the digest is made of, handed to a worker as one value.
struct DigestInput {
    // Held by value, so the worker never reads through references into a caller's coroutine frame.
    QString existingSummary;
    QList<MessageModel> messages;
    std::optional<AiVertexUsage> usage;
};

} // namespace

QCoro::Task<CursorMetaGenerateResult>
AiSummaryGenerationOfSidecar::generate(QString agentMode, QString modelId, QString workspaceRoot, QString systemPrompt,
                                       QString userPrompt, AiCursorTurnModelParams params,
                                       std::chrono::milliseconds timeout)
{
    auto generating = m_service.generate(
        std::move(agentMode), std::move(modelId), std::move(workspaceRoot), std::move(systemPrompt),
        std::optional<AiCursorTurnModelParams>(std::move(params)), std::move(userPrompt), std::nullopt, std::nullopt,
        timeout);
    CursorMetaGenerateResult result = co_await generating;
    co_return result;
}

QString AiConversationSummaryHelper::systemPrompt()
{
    // The closing instruction about merging pairs with the "## Existing summary" section that
    // summarizeIncrementally puts in front of the new turns; keep the two in step.
    return QStringLiteral(
        "You are Orvane Rezidez's conversation compactor. Output ONLY plain prose (no markdown fences).\n"
        "\n"
        "Summarize earlier chat turns for an AI coding agent. Preserve:\n"
        "- user goals, decisions, and constraints (\"don't use X\", \"pick option 2\")\n"
        "- file paths, symbols, and feature names that matter\n"
        "- open questions or todos still unresolved\n"
        "- what was already implemented vs still pending\n"
        "\n"
        "Be dense and factual. Do not invent details. Skip greetings and filler.\n"
        "If an existing summary is provided, merge new turns into it \u2014 do not repeat verbatim.\n");
}

QCoro::Task<std::optional<AiConversationSummary>>
AiConversationSummaryHelper::summarizeIncrementally(QString existingSummary, QList<MessageModel> messages,
                                                    QString modelId, QString workspaceRoot,
                                                    AiCursorTurnModelParams params)
{
    // Past this check messages.last() is valid, which the result below relies on.
    if (messages.isEmpty())
        co_return std::nullopt;
    // Measured once, because both the formatting here and the fallback digest further down pass
    // the same size to the background helper.
    const qint64 bytes = textBytes(messages);
    auto formatting = BackgroundIsolateHelper::run(&AiConversationSummaryHelper::formatTranscript, messages,
                                                   {.payloadBytes = bytes});
    const QString transcript = co_await formatting;
    // Messages can be present and still carry no text, for instance when all of them are blank.
    // The model is then not asked, and the caller gets no new through-id.
    if (transcript.isEmpty())
        co_return std::nullopt;
    // Trimmed first, so a summary of nothing but whitespace adds no heading to the prompt.
    const QString existing = jsTrim(existingSummary);
    QString userPrompt;
    if (!existing.isEmpty())
        userPrompt = QStringLiteral("## Existing summary\n") + existing + QStringLiteral("\n\n");
    userPrompt = jsTrim(userPrompt + QStringLiteral("## New turns to fold in\n") + transcript);
    // The messages and the existing summary are not moved into this call: the fallback needs both
    // if the run brings no text.
    auto generating = m_generation.generate(QStringLiteral("ask"), std::move(modelId), std::move(workspaceRoot),
                                            systemPrompt(), userPrompt, std::move(params), generationTimeout);
    const CursorMetaGenerateResult result = co_await generating;
    // A missing text and a blank one both end up empty here, so a failed or timed-out run takes
    // the same fallback as a run that answered with whitespace.
    const QString text = jsTrim(result.text.value_or(QString()));
    // The uid of the last message marks how far the summary reaches, even if that message itself
    // contributed no text. This expects the messages in order, oldest first.
    if (!text.isEmpty())
        co_return AiConversationSummary{capSummary(text), messages.last().uid, result.usage};
    qInfo().noquote() << "AiConversationSummaryHelper: LLM summary empty \u2014 using deterministic fallback";
    // The usage of the run that gave no text still travels with the digest, so it is not lost to
    // the caller.
    auto digesting = deterministicInBackground(existing, messages, result.usage, bytes);
    co_return co_await digesting;
}

AiConversationSummary AiConversationSummaryHelper::compactDeterministic(const QString& existingSummary,
                                                                        const QList<MessageModel>& messages)
{
    return deterministicResult(existingSummary, messages, std::nullopt);
}

QCoro::Task<AiConversationSummary>
AiConversationSummaryHelper::compactDeterministicInBackground(QString existingSummary, QList<MessageModel> messages)
{
    // Must be taken before the list is moved into the next call, which would leave nothing to
    // measure.
    const qint64 bytes = textBytes(messages);
    auto digesting = deterministicInBackground(std::move(existingSummary), std::move(messages), std::nullopt, bytes);
    co_return co_await digesting;
}

QCoro::Task<AiConversationSummary>
AiConversationSummaryHelper::deterministicInBackground(QString existingSummary, QList<MessageModel> messages,
                                                       std::optional<AiVertexUsage> usage, qint64 bytes)
{
    // The lambda captures nothing; all it needs arrives in the DigestInput, so the work does not
    // depend on this object or on the calling frame.
    auto digesting = BackgroundIsolateHelper::run(
        [](const DigestInput& input) { return deterministicResult(input.existingSummary, input.messages, input.usage); },
        DigestInput{std::move(existingSummary), std::move(messages), std::move(usage)}, {.payloadBytes = bytes});
    co_return co_await digesting;
}

qint64 AiConversationSummaryHelper::textBytes(const QList<MessageModel>& messages)
{
    qint64 bytes = 0;
    // Counts the raw content at two bytes per UTF-16 unit, before any trimming or sanitizing: 1000
    // characters count as 2000 bytes. The widening to qint64 comes before the multiplication.
    for (const MessageModel& message : messages)
        bytes += qint64(message.content.size()) * qint64(sizeof(QChar));
    return bytes;
}

AiConversationSummary AiConversationSummaryHelper::deterministicResult(const QString& existingSummary,
                                                                       const QList<MessageModel>& messages,
                                                                       std::optional<AiVertexUsage> usage)
{
    QStringList lines;
    const QString existing = jsTrim(existingSummary);
    // The old summary goes in first, as the oldest text, so it is also the first to be cut when
    // capSummary shortens the result.
    if (!existing.isEmpty())
        lines << existing;
    for (const MessageModel& message : messages) {
        QString text = messageText(message);
        if (text.isEmpty())
            continue;
        // One unit is kept back for the ellipsis: a text of 401 characters becomes its first 399
        // plus "…", 400 in all, while one of exactly 400 stays whole. Trimming the cut end avoids
        // a space before the ellipsis.
        if (text.size() > digestLineLimit)
            text = jsTrimEnd(QStringView(text).first(digestLineLimit - 1)) + QChar(0x2026);
        lines << QStringLiteral("- ") + roleName(message) + QStringLiteral(": ") + text;
    }
    // Unlike summarizeIncrementally, this can be reached with no messages; the through-id is then
    // empty and the summary is just the capped old one.
    return {capSummary(jsTrim(lines.join(QLatin1Char('\n')))), messages.isEmpty() ? QString() : messages.last().uid,
            usage};
}

QString AiConversationSummaryHelper::formatTranscript(const QList<MessageModel>& messages)
{
    QStringList blocks;
    for (const MessageModel& message : messages) {
        const QString text = messageText(message);
        // Each block ends in a newline and the join adds another, which leaves a blank line
        // between turns: "User:\nHi\n\nAssistant:\nHello". The final trim removes the last
        // newline.
        if (!text.isEmpty())
            blocks << roleName(message) + QStringLiteral(":\n") + text + QLatin1Char('\n');
    }
    return jsTrim(blocks.join(QLatin1Char('\n')));
}

QString AiConversationSummaryHelper::capSummary(const QString& text)
{
    // A text of exactly 12000 characters passes unchanged. One of 12001 keeps its last 11999
    // behind the ellipsis, and trimming the start of that tail can only make it shorter, so the
    // limit holds.
    if (text.size() <= summaryLimit)
        return text;
    // The newest turns are at the end: the oldest text goes.
    return QChar(0x2026) + jsTrimStart(QStringView(text).last(summaryLimit - 1));
}
