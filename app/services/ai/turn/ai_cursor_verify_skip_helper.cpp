// Whether the user's message asks the turn to leave the analyzer's findings alone and skip its verification.
#include "services/ai/turn/ai_cursor_verify_skip_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QList>

namespace AiCursorVerifySkipHelper {

bool shouldSkipVerifyForUserMessage(const QString& userMessage)
{
    // The patterns are built on the first call and reused for later messages.
    static const QList<JsRegex> wipPatterns = [] {
        QList<JsRegex> patterns;
        for (const char16_t* pattern : {
                 u"\\bwip\\b",
                 u"/wip\\b",
                 u"ignore\\s+(?:the\\s+)?analyzer",
                 u"leave\\s+analyzer\\s+errors?",
                 u"(?:do\\s+not|don't)\\s+fix\\s+(?:the\\s+)?analyzer",
                 u"intentional(?:ly)?\\s+break(?:age)?",
                 u"(?:do\\s+not|don't)\\s+fix\\s+(?:existing\\s+)?(?:errors?|failures?)",
             })
            patterns.append(JsRegex(pattern, JsRegex::CaseInsensitive));
        return patterns;
    }();
    const QString text = jsTrim(userMessage);
    if (text.isEmpty())
        return false;
    // One hit anywhere in the message is enough. "This is WIP, leave it" matches the first
    // pattern, while "wiping the cache" does not, because a word boundary must follow "wip".
    // "Don't fix existing errors" is caught by the last pattern, whose word "existing" is
    // optional.
    for (const JsRegex& pattern : wipPatterns)
        if (pattern.hasMatch(text))
            return true;
    return false;
}

} // namespace AiCursorVerifySkipHelper
