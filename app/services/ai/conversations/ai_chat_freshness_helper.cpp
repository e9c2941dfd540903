// Whether a chat's unfinished checklist still fits the new user message, and the overlays that start afresh.
#include "services/ai/conversations/ai_chat_freshness_helper.h"

#include "infra/clock/app_clock.h"
#include "model/ai/ai_harness_checkpoint.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QSet>

namespace AiChatFreshnessHelper {

namespace {

// Phrases that ask about the state of the work or for a check. Word boundaries on both sides make
// "ship it" match but not "shipping".
const JsRegex& statusOrVerifyPattern()
{
    static const JsRegex pattern(
        u"\\b(?:production[- ]?ready|ready for production|ship(?:pable)?|go[- ]?live|good to (?:ship|deploy|merge|release)"
        u"|(?:is|are)\\s+(?:we|it|this|the code|the project)\\s+(?:ready|clean|ok(?:ay)?)"
        u"|(?:any|still)\\s+(?:errors?|issues?|bugs?|problems?)"
        u"|(?:web check|dart analyze|flutter analyze|analyzer|problems? panel)"
        u"|clean\\s+(?:build|analyze|check)|run\\s+(?:web check|analyze|tests?))\\b",
        JsRegex::CaseInsensitive);
    return pattern;
}

// Anchored at both ends: "ok!" and "go ahead." match, "yes, but make it red" does not.
const JsRegex& continuePriorPattern()
{
    static const JsRegex pattern(u"^(?:yes|yeah|yep|ok(?:ay)?|continue|proceed|go ahead|keep going|finish that)\\.?!?$",
                                 JsRegex::CaseInsensitive);
    return pattern;
}

// A change verb followed within 48 characters by a colour or styling word, as in "make the header
// blue".
const JsRegex& simpleVisualTweakPattern()
{
    static const JsRegex pattern(
        u"\\b(?:turn|make|change|set|switch)\\b.{0,48}\\b(?:color|colour|red|blue|green|yellow|orange|purple|pink|black"
        u"|white|grey|gray|theme|background|font|darker|lighter|brighter)\\b",
        JsRegex::CaseInsensitive);
    return pattern;
}

// The pattern has no case flag, hence the lower-casing; one matching to-do is enough.
bool todosLookHarnessHeavy(const QStringList& openTodos)
{
    static const JsRegex pattern(u"\\b(?:verify|explore|baseline|web check)\\b");
    return pattern.hasMatch(openTodos.join(QLatin1Char('\n')).toLower());
}

// Expects the output of normalizeForOverlap, where single spaces part the words. "a fix to nav"
// leaves "fix" and "nav"; repeats count once.
QSet<QString> overlapWords(const QString& normalized)
{
    QSet<QString> words;
    for (const QString& word : normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (word.size() >= 3)
            words.insert(word);
    return words;
}

// For a blank message the heading is left out too, and the overlay stands alone.
QString withUserRequest(QString overlay, const QString& message)
{
    const QString request = jsTrim(message);
    if (!request.isEmpty())
        overlay += QStringLiteral("\n\n### User request\n") + request;
    return jsTrimEnd(overlay);
}

} // namespace

bool isCheckpointEmpty(const AiHarnessCheckpoint& checkpoint)
{
    return jsTrim(checkpoint.goal).isEmpty() && checkpoint.openTodos.isEmpty();
}

bool looksLikeStatusOrVerifyAsk(const QString& message)
{
    const QString trimmed = jsTrim(message);
    return !trimmed.isEmpty() && statusOrVerifyPattern().hasMatch(trimmed);
}

bool looksLikeContinuePriorWork(const QString& message)
{
    const QString trimmed = jsTrim(message);
    if (trimmed.isEmpty())
        return false;
    if (continuePriorPattern().hasMatch(trimmed))
        return true;
    static const JsRegex continueWord(u"\\bcontinue\\b", JsRegex::CaseInsensitive);
    // In a longer message "continue" counts only without a status phrase: "continue and run tests"
    // is a verify request, so the result is false.
    return continueWord.hasMatch(trimmed) && !looksLikeStatusOrVerifyAsk(trimmed);
}

bool shouldDropCheckpointForUserMessage(bool hasAnalyzerErrors, const QString& message)
{
    // Tested first, so a status question drops the checkpoint with or without analyzer errors.
    // Without errors, no other message does.
    if (looksLikeStatusOrVerifyAsk(message))
        return true;
    return hasAnalyzerErrors && !looksLikeContinuePriorWork(message);
}

QString normalizeForOverlap(const QString& text)
{
    static const JsRegex fence(u"```[\\s\\S]*?```");
    static const JsRegex punctuation(u"[^\\w\\s./+\\-]");
    static const JsRegex whiteSpace(u"\\s+");
    // Fences must go before punctuation: once the backticks are blanked, the code inside could no
    // longer be told from prose and would count as words. The characters . / + - survive, so
    // "src/main.cpp" stays one word.
    QString out = fence.replaceAll(text.toLower(), u" ");
    out = punctuation.replaceAll(out, u" ");
    out = whiteSpace.replaceAll(out, u" ");
    return jsTrim(out);
}

double tokenOverlap(const QString& normalizedA, const QString& normalizedB)
{
    const QSet<QString> a = overlapWords(normalizedA);
    const QSet<QString> b = overlapWords(normalizedB);
    if (a.isEmpty() || b.isEmpty())
        return 0.0;
    // intersect changes the set it is called on, so it works on a copy and a.size() below is still
    // the full count.
    const qsizetype shared = QSet<QString>(a).intersect(b).size();
    // Shared words over the union: {make, header, blue} against {header, blue, fix, verify} gives
    // 2 / (3 + 4 - 2) = 0.4.
    return double(shared) / double(a.size() + b.size() - shared);
}

bool shouldClearCheckpointForUnrelatedGoal(const QString& checkpointGoal, const std::optional<QString>& planGoal,
                                           const QStringList& openTodos, const QString& message)
{
    constexpr qsizetype shortestMessage = 8;
    constexpr double unrelatedBelow = 0.12;
    constexpr double planMatchesMessageFrom = 0.25;
    constexpr double planLeavesCheckpointBelow = 0.15;
    // Must come first: "go ahead" shares no word with a checklist and would otherwise look
    // unrelated.
    if (looksLikeContinuePriorWork(message))
        return false;
    const QString normalizedMessage = normalizeForOverlap(message);
    // Too little text to judge by, so the checkpoint stays: "fix nav" has 7 characters.
    if (normalizedMessage.size() < shortestMessage)
        return false;
    const QString normalizedCheckpoint =
        normalizeForOverlap(jsTrim(checkpointGoal) + QLatin1Char(' ') + openTodos.join(QLatin1Char(' ')));
    if (normalizedCheckpoint.isEmpty())
        return false;
    // With ten distinct words on each side, two shared give 2/18 = 0.11 and clear the checklist,
    // three give 3/17 = 0.18 and do not.
    if (tokenOverlap(normalizedMessage, normalizedCheckpoint) < unrelatedBelow)
        return true;
    const QString goal = jsTrim(planGoal.value_or(QString()));
    if (!goal.isEmpty()) {
        const QString normalizedGoal = normalizeForOverlap(goal);
        // Reached when message and checklist overlap enough. A plan goal that follows the message
        // but hardly touches the checklist still marks the checklist as belonging to other work.
        if (tokenOverlap(normalizedGoal, normalizedMessage) >= planMatchesMessageFrom
            && tokenOverlap(normalizedGoal, normalizedCheckpoint) < planLeavesCheckpointBelow)
            return true;
    }
    // Last resort: a small styling request against a checklist of exploring or verifying. It reads
    // the raw message, not the normalized one.
    return simpleVisualTweakPattern().hasMatch(message) && todosLookHarnessHeavy(openTodos);
}

bool isCheckpointExpired(qint64 updatedAtMs)
{
    if (updatedAtMs <= 0)
        return false;
    // At exactly 1,200,000 ms the checkpoint still holds, and a time in the future gives a
    // negative age, which never expires.
    return AppClock::instance().nowUtc().toMSecsSinceEpoch() - updatedAtMs > checkpointLifetime.count();
}

QString freshBaselineOverlay(const QString& message)
{
    return withUserRequest(
        QStringLiteral("## Fresh turn (stale checklist cleared)\n"
                       "Do not resume an old explore/fix checklist from this chat. Treat this like a new conversation: "
                       "run baseline verify, fix every Analyzer/PROBLEMS error with ```orvane-str-replace``` if dirty, "
                       "then answer or implement what the user asked below."),
        message);
}

QString freshDistinctGoalOverlay(const QString& message)
{
    // Unlike freshBaselineOverlay, this asks for no baseline verify before the edit.
    return withUserRequest(
        QStringLiteral("## Fresh task (stale checklist cleared)\n"
                       "The user started a different request. Do NOT resume open checklist items from an earlier turn "
                       "in this chat. Build a short checklist for **this** request only (typically 2\u20135 steps), make "
                       "the edit, then verify if needed."),
        message);
}

} // namespace AiChatFreshnessHelper
