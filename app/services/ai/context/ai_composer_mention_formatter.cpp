#include "services/ai/context/ai_composer_mention_formatter.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <algorithm>

namespace AiComposerMentionFormatter {

bool bodyNeedsQuoting(const QString& body)
{
    return std::any_of(body.cbegin(), body.cend(), [](QChar c) { return jsIsWhiteSpace(c.unicode()); });
}

QString quoteTokenBody(const QString& body)
{
    return bodyNeedsQuoting(body) ? QLatin1Char('"') + body + QLatin1Char('"') : body;
}

QString atTokenFor(const QString& body)
{
    return QLatin1Char('@') + quoteTokenBody(body);
}

QString slashTokenFor(const QString& path)
{
    const QString body = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
    return QLatin1Char('/') + quoteTokenBody(body);
}

QString compactMentionText(const QString& text)
{
    static const JsRegex spacedQuote(uR"re((@|/)\s+"([^"]*)")re");
    return spacedQuote.replaceAll(text, [](const JsRegexMatch& match) {
        return match.captured(1) + QLatin1Char('"') + match.captured(2) + QLatin1Char('"');
    });
}

QString appendAttachmentToken(const QString& fileName, const QString& text)
{
    const QString token = atTokenFor(fileName);
    const QString compact = compactMentionText(text);
    if (compact.contains(token))
        return compact;
    static const JsRegex partialMention(uR"re(@[^\s@]*$)re");
    QString rest = partialMention.replaceAll(compact, [](const JsRegexMatch&) { return QString(); });
    while (!rest.isEmpty() && jsIsWhiteSpace(rest.back().unicode()))
        rest.chop(1);
    return rest.isEmpty() ? token + QLatin1Char(' ') : rest + QLatin1Char(' ') + token + QLatin1Char(' ');
}

} // namespace AiComposerMentionFormatter
