/*
 * Finds the menu trigger by matching a pattern against the text left of the caret, then optionally
 * rejects it if the caret touches a mention token found in the full text.
 */
#include "services/ai/composer/ai_composer_slash_trigger.h"

#include "kernels/js/js_regex.h"
#include "services/ai/context/ai_composer_mention_formatter.h"

#include <algorithm>

std::optional<AiComposerSlashTrigger> AiComposerSlashTrigger::detect(int cursor, const QString& text,
                                                                     bool ignoreInsideCommittedTokens)
{
    // Must precede left(), which returns the whole string for a negative length.
    if (cursor < 0 || cursor > text.size())
        return std::nullopt;
    static const JsRegex pattern(u"(?:^|\\s)([@/])([^\\s]*)$");
    const QString prefix = text.left(cursor);
    const JsRegexMatch match = pattern.match(prefix);
    if (!match.hasMatch())
        return std::nullopt;
    if (ignoreInsideCommittedTokens && cursorTouchesCommittedToken(cursor, text))
        return std::nullopt;
    AiComposerSlashTrigger found;
    found.trigger = match.captured(1);
    found.query = match.captured(2);
    // Counted back from the caret, because the match may include a leading space: "see @lib" with
    // the caret at 8 gives 8 - 1 - 3 = 4.
    found.start = int(prefix.size() - found.trigger.size() - found.query.size());
    found.cursor = cursor;
    return found;
}

bool AiComposerSlashTrigger::cursorTouchesCommittedToken(int cursor, const QString& text)
{
    const QList<AiComposerMentionToken> tokens = AiComposerMentionFormatter::tokensIn(text);
    return std::any_of(tokens.cbegin(), tokens.cend(),
                       [cursor](const AiComposerMentionToken& token) { return token.start < cursor && cursor <= token.end; });
}
