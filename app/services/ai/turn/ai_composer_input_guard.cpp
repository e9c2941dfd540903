/*
 * Decides whether a composer message is worth an agent turn, and words the local reply when it is
 * not. The guard lets through everything with extra context, blank text and fast-path phrases,
 * then stops very short text and hands the rest to the gibberish test. That test works by
 * elimination: each early return of false is a reason to believe the text, and doubt favours
 * sending it. No state is kept except tables and patterns built on first use.
 */
#include "services/ai/turn/ai_composer_input_guard.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"
#include "services/ai/turn/ai_turn_mode_router.h"

#include <QSet>

namespace {

// Counts code points, not UTF-16 units, so a single emoji stored as a surrogate pair counts as one
// character.
qsizetype codePoints(const QString& text)
{
    return text.toUcs4().size();
}

// Looked up with the lowered text, so entries must be lower case. Words without a vowel, such as
// "css" or "btn", would otherwise be taken for gibberish.
const QSet<QString>& knownShortWords()
{
    static const QSet<QString> words{
        "yes",  "no",   "ok",   "why",  "how",   "the",    "and",    "for",   "new",  "old",  "run",  "fix",
        "add",  "set",  "get",  "put",  "use",   "app",    "web",    "ios",   "api",  "css",  "html", "dart",
        "help", "stop", "wait", "done", "next",  "back",   "undo",   "redo",  "save", "ship", "main", "dev",
        "prod", "test", "hi",   "hey",  "hello", "thanks", "please", "merge", "push", "pull", "brand", "logo",
        "page", "home", "menu", "nav",  "tab",   "row",    "col",    "btn",   "bug"};
    return words;
}

} // namespace

namespace AiComposerInputGuard {

bool shouldShortCircuitBeforeAgent(bool hasAttachments, bool hasContextChips, const QString& text)
{
    if (hasAttachments || hasContextChips)
        return false;
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    // Must come before the length test, or short phrases that the router knows, such as "ok",
    // would be stopped there as cut off.
    if (AiTurnCostFastPath::tryRoute(false, AiAgentMode::autoMode, false, std::nullopt, text))
        return false;
    // One or two characters are enough to stop, so "x" gets the local reply, while "?" goes on and
    // is cleared by the next test.
    if (codePoints(trimmed) <= 2 && !trimmed.contains(QLatin1Char('?')))
        return true;
    return looksLikeAccidentalGibberish(trimmed);
}

bool looksLikeAccidentalGibberish(const QString& text)
{
    static const JsRegex whiteSpace(uR"(\s)");
    static const JsRegex lettersOnly(uR"(^[a-zA-Z]+$)");
    static const JsRegex commandVerb(
        uR"(^(fix|add|create|build|implement|remove|delete|update|change|make|show|explain|review|run|open|close|ship|merge|push|pull|help)\b)",
        JsRegex::CaseInsensitive);
    static const JsRegex tripleRun(uR"((.)\1{2,})");
    static const JsRegex vowel(uR"([aeiou])", JsRegex::CaseInsensitive);

    const QString trimmed = jsTrim(text);
    if (trimmed.size() <= 2 || trimmed.size() >= 25)
        return false;
    if (whiteSpace.hasMatch(trimmed) || trimmed.contains(QLatin1Char('?')))
        return false;
    // Digits, punctuation or letters outside ASCII end the test here, so a version number or a
    // word in another script is not called gibberish.
    if (!lettersOnly.hasMatch(trimmed))
        return false;
    const QString lower = trimmed.toLower();
    if (knownShortWords().contains(lower))
        return false;
    // Only letters are left at this point, so the word boundary can fall only at the end: the
    // whole word must be a verb. "Deploy" is not covered here and has to pass the tests below.
    if (commandVerb.hasMatch(trimmed))
        return false;
    // Comes before the vowel test, so "heeello" is reported although it has vowels and enough
    // distinct letters.
    if (tripleRun.hasMatch(lower))
        return true;
    const qsizetype distinct = QSet<QChar>(lower.cbegin(), lower.cend()).size();
    // A vowel alone is not enough. "asdf" passes with four distinct letters, "asas" has only two
    // and is reported, and "sdfgh" is reported for having no vowel. Beyond ten letters a vowel
    // suffices.
    if (vowel.hasMatch(trimmed) && (trimmed.size() > 10 || distinct > 3))
        return false;
    return true;
}

QString replyFor(const std::optional<QString>& contextLine, const QString& text)
{
    const QString trimmed = jsTrim(text);
    // The same limit as in the guard, so a one or two character message gets the cut-off wording
    // and is not quoted back; the context line is not used either.
    if (codePoints(trimmed) <= 2)
        return QStringLiteral("Looks like that message got cut off — what did you want to do next?");
    QString reply = QLatin1Char('`') + trimmed + QLatin1Char('`') +
                    QStringLiteral(" doesn't read as a real request — likely a stray keystroke or a message that "
                                   "didn't finish.");
    if (contextLine && !jsIsBlank(*contextLine))
        reply += QStringLiteral("\n\n") + *contextLine;
    reply += QStringLiteral("\n\nWhat do you want next?");
    return jsTrim(reply);
}

} // namespace AiComposerInputGuard
