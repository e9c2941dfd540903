// Chat titles, answer messages and the answers of question cards.

#include "services/ai/turn/ai_activity_sanitize_helper.h"
#include "services/ai/turn/ai_agent_work_block_helper.h"
#include "services/ai/context/ai_chat_display_helper.h"
#include "model/message/message_model.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

#include <algorithm>

namespace {

// Shared by the functions below: isUserAnswerMessage tests for it, and userAnswerQuestionPrompt
// cuts exactly its length off the line.
const QString answerMarker = QStringLiteral("[Answer]");
// The trailing space is part of the prefix, so a trimmed line that holds only the arrow does not
// count as an answer.
const QString arrowPrefix = QStringLiteral("\u2192 ");
const QString ellipsis = QStringLiteral("\u2026");
const QString newConversation = QStringLiteral("New conversation");

// `length` counts UTF-16 units and leaves out the ellipsis, so a cut text can be one unit longer
// than `length`. Trimming the cut part keeps a space from standing before the ellipsis.
QString cutWithEllipsis(const QString& text, int length)
{
    return text.size() > length ? jsTrim(text.first(length)) + ellipsis : text;
}

// Turns one line of Markdown into a plain title: "##  **Fix**  it" becomes "Fix it". The answer
// marker is stripped before the heading signs, so "[Answer] # Yes" gives "Yes". The result is
// never empty, because a line of nothing but marks falls back to the new-conversation title.
QString cleanChatTitleLine(const QString& line)
{
    static const JsRegex answerLead(u"^\\[Answer\\]\\s*");
    static const JsRegex headingLead(u"^#+\\s*");
    static const JsRegex marks(u"[*`_~]");
    static const JsRegex spaces(u"\\s+");
    QString text = jsTrim(line);
    text = answerLead.replaceFirst(text, u"");
    text = headingLead.replaceFirst(text, u"");
    text = marks.replaceAll(text, u"");
    text = jsTrim(spaces.replaceAll(text, u" "));
    return text.isEmpty() ? newConversation : text;
}

QString firstLine(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.first(end);
}

// Key under which questionAnswersFromHistory stores and looks up a prompt. Both sides must use it,
// so that a prompt wrapped over several lines still meets its one-line echo in the answer.
QString normalisedPrompt(const QString& prompt)
{
    static const JsRegex spaces(u"\\s+");
    return jsTrim(spaces.replaceAll(prompt, u" "));
}

} // namespace

// An answer message is titled by the answer given, not by the question it echoes. With no answer
// text to show, it falls through to the first line like other messages.
QString AiChatDisplayHelper::chatTitleFromMessage(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return newConversation;
    if (isUserAnswerMessage(trimmed)) {
        const std::optional<QString> preview = userAnswerPreview(trimmed);
        if (preview && !preview->isEmpty())
            return cutWithEllipsis(cleanChatTitleLine(*preview), chatTitleLength);
    }
    return cutWithEllipsis(cleanChatTitleLine(firstLine(trimmed)), chatTitleLength);
}

QString AiChatDisplayHelper::defaultChatTitleForIndex(int index)
{
    // Indices below 1 count as 1, so 0 and -3 both give "Conversation 1".
    return QStringLiteral("Conversation ") + QString::number(index > 1 ? index : 1);
}

QString AiChatDisplayHelper::forkChatTitleFrom(const QString& title)
{
    const QString trimmed = jsTrim(title);
    if (trimmed.isEmpty())
        return QStringLiteral("Fork");
    // The limit applies to the old title alone; the "Fork" prefix comes on top of it.
    return QStringLiteral("Fork \u00b7 ") + cutWithEllipsis(trimmed, forkTitleLength);
}

QString AiChatDisplayHelper::displayTabTitle(const QString& title)
{
    // The blank case is replaced before cleaning, since cleaning a blank line would give "New
    // conversation" instead of "Conversation".
    const QString cleaned = cleanChatTitleLine(jsIsBlank(title) ? QStringLiteral("Conversation") : title);
    return cutWithEllipsis(cleaned, tabTitleLength);
}

bool AiChatDisplayHelper::isDefaultChatTitle(const QString& title)
{
    static const QSet<QString> defaults = {newConversation, QStringLiteral("Conversation 1"),
                                           QStringLiteral("New chat"), QStringLiteral("Chat 1")};
    static const JsRegex numbered(u"^(Chat|Conversation) \\d+$");
    const QString trimmed = jsTrim(title);
    return trimmed.isEmpty() || defaults.contains(trimmed) || numbered.hasMatch(trimmed);
}

bool AiChatDisplayHelper::isUserAnswerMessage(const QString& text)
{
    return jsTrimStart(text).startsWith(answerMarker);
}

// The question is the rest of the first line after the marker. A marker with nothing behind it
// gives an empty string, while nullopt means the text is no answer message.
std::optional<QString> AiChatDisplayHelper::userAnswerQuestionPrompt(const QString& text)
{
    if (!isUserAnswerMessage(text))
        return std::nullopt;
    const QString line = jsTrim(firstLine(jsTrim(text)));
    if (!line.startsWith(answerMarker))
        return std::nullopt;
    return jsTrim(QStringView(line).mid(answerMarker.size()));
}

std::optional<QString> AiChatDisplayHelper::userAnswerPreview(const QString& text)
{
    if (!isUserAnswerMessage(text))
        return std::nullopt;
    const QString trimmed = jsTrim(text);
    for (const QString& line : trimmed.split(QLatin1Char('\n'))) {
        const QString candidate = jsTrim(line);
        if (candidate.startsWith(arrowPrefix))
            return jsTrim(QStringView(candidate).mid(arrowPrefix.size()));
    }
    QString first = jsTrim(firstLine(trimmed));
    const qsizetype marker = first.indexOf(QStringLiteral("[Answer] "));
    if (marker >= 0)
        first.remove(marker, answerMarker.size() + 1);
    return jsTrim(first);
}

QList<AiChatDisplayHelper::AnswerPair> AiChatDisplayHelper::userAnswerPairs(const QString& text)
{
    if (!isUserAnswerMessage(text))
        return {};
    // A segment without an arrow line yields the same text twice: "[Answer] yes" has "yes" as
    // prompt and as answer. Such a prompt normally matches no question, which is where the
    // fallback in questionAnswersFromHistory comes in.
    const auto pairOf = [](const QString& segment) -> std::optional<AnswerPair> {
        const std::optional<QString> prompt = userAnswerQuestionPrompt(segment);
        const std::optional<QString> answer = userAnswerPreview(segment);
        if (!prompt || !answer || answer->isEmpty())
            return std::nullopt;
        return AnswerPair{*answer, *prompt};
    };
    // A lookahead consumes nothing, so each piece keeps its own marker and pairOf can recognise
    // it. Pieces that are no answer are dropped there.
    static const JsRegex segmentStart(u"(?=\\n?\\[Answer\\])");
    const QString trimmed = jsTrim(text);
    QList<AnswerPair> pairs;
    for (const QString& piece : segmentStart.split(trimmed))
        if (const std::optional<AnswerPair> pair = pairOf(piece))
            pairs.append(*pair);
    if (pairs.isEmpty())
        if (const std::optional<AnswerPair> pair = pairOf(trimmed))
            pairs.append(*pair);
    return pairs;
}

QList<AiQuestionPrompt> AiChatDisplayHelper::extractQuestionFencesOnly(const QString& text)
{
    // Cheap test that spares messages without a question the fence extraction.
    if (text.isEmpty() || !text.contains(u"orvane-question"))
        return {};
    QList<AiQuestionPrompt> questions;
    QSet<QString> seen;
    for (const QString& body : AiAgentWorkBlockHelper::questionBodies(text)) {
        const std::optional<AiQuestionPrompt> question = parseQuestion(body);
        // Bodies that do not parse are skipped, and of several questions with one id the first is
        // kept.
        if (!question || seen.contains(question->id))
            continue;
        seen.insert(question->id);
        questions.append(*question);
    }
    return questions;
}

// Walks the latest messages from old to new, noting the questions asked and tying each answer to
// one of them. Keys have the form "messageUid:questionId"; a later answer to the same question
// replaces the earlier one.
QHash<QString, QString> AiChatDisplayHelper::questionAnswersFromHistory(const QList<MessageModel>& messages)
{
    struct QuestionReference {
        QString messageUid;
        QString questionId;
    };
    // Clamped to 0 for histories shorter than the window.
    const qsizetype from = std::max<qsizetype>(0, messages.size() - questionHistoryWindow);
    QHash<QString, QuestionReference> asked;
    std::optional<QuestionReference> mostRecent;
    QHash<QString, QString> answers;
    for (qsizetype i = from; i < messages.size(); ++i) {
        const MessageModel& message = messages.at(i);
        if (message.role == MessageRole::assistant) {
            for (const AiQuestionPrompt& question : extractQuestionFencesOnly(message.content)) {
                const QuestionReference reference{message.uid, question.id};
                // A prompt asked again overwrites its earlier entry, so the answer goes to the
                // latest message that asked it.
                asked.insert(normalisedPrompt(question.prompt), reference);
                mostRecent = reference;
            }
        } else if (message.role == MessageRole::user && isUserAnswerMessage(message.content)) {
            for (const AnswerPair& pair : userAnswerPairs(message.content)) {
                const auto found = asked.constFind(normalisedPrompt(pair.prompt));
                // An answer whose prompt matches no question in the window is credited to the last
                // question asked before it. If there is none, the answer is dropped.
                const std::optional<QuestionReference> reference =
                    found != asked.cend() ? std::optional<QuestionReference>(*found) : mostRecent;
                if (reference)
                    answers.insert(reference->messageUid + QLatin1Char(':') + reference->questionId, pair.answer);
            }
        }
    }
    return answers;
}

QString AiChatDisplayHelper::chatSummary(const QString& text)
{
    const ParsedAiChatDisplay display = parse(text);
    if (!display.visibleSummary.isEmpty())
        return display.visibleSummary;
    // A message with activities but no summary gives an empty string rather than its raw text.
    if (!display.activities.isEmpty())
        return QString();
    return text.size() <= chatSummaryLength ? text : jsTrim(text.first(chatSummaryLength)) + ellipsis;
}

// Tries ever rawer sources until one is not blank: the parsed summary, the sanitised text, the
// short summary, and last the trimmed message itself. The last step serves messages that consist
// of activities alone.
QString AiChatDisplayHelper::copyableAssistantText(const QString& text)
{
    const QString summary = jsTrim(parse(text).visibleSummary);
    if (!summary.isEmpty())
        return summary;
    const QString sanitized = jsTrim(AiActivitySanitizeHelper::sanitizeVisibleSummary(text));
    if (!sanitized.isEmpty())
        return sanitized;
    const QString shortSummary = jsTrim(chatSummary(text));
    if (!shortSummary.isEmpty())
        return shortSummary;
    return jsTrim(text);
}
