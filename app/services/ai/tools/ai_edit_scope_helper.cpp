// How wide an edit request is, for the prompt-optimisation context.
#include "services/ai/tools/ai_edit_scope_helper.h"

#include "kernels/js/js_regex.h"

namespace {

// The request must already be lower-cased; only the path's side is lowered here. For
// "src/user_card.dart" the request may say "user_card", "user card", "usercard" or
// "user_card.dart".
bool requestNamesPath(const QString& lowerRequest, const QString& path)
{
    const QString last = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString base = (dot >= 0 ? last.left(dot) : last).toLower();
    // A name such as ".env" has nothing before its last dot, and every string contains the empty
    // one, so without this exit it would match any request.
    if (base.isEmpty())
        return false;
    QString spaced = base;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' '));
    QString joined = base;
    joined.remove(QLatin1Char('_'));
    return lowerRequest.contains(base) || lowerRequest.contains(spaced) || lowerRequest.contains(joined)
        || lowerRequest.contains(last.toLower());
}

} // namespace

bool AiEditScopeHelper::isNarrowEditRequest(const QString& request)
{
    // Compiled once, on first use. The word boundaries keep "format" from matching inside
    // "formatting" and "doc" inside "docs".
    static const JsRegex narrowEdit(
        u"\\b(comment|comments|doc(?:ument)?|typo|rename|spelling|format|whitespace|add a line|remove a line|"
        u"fix import|only add|just add|only change|just change|minor tweak|small change|annotate)\\b",
        JsRegex::CaseInsensitive);
    return narrowEdit.hasMatch(request.trimmed());
}

std::optional<QString> AiEditScopeHelper::resolveTargetFilePath(const QStringList& candidates,
                                                                const std::optional<QString>& activeFilePath,
                                                                const QString& request)
{
    const QString lower = request.toLower();
    if (activeFilePath && requestNamesPath(lower, *activeFilePath))
        return activeFilePath;
    // Order decides: when the request names several candidates, the earliest in the list wins.
    for (const QString& candidate : candidates)
        if (requestNamesPath(lower, candidate))
            return candidate;
    return activeFilePath;
}
