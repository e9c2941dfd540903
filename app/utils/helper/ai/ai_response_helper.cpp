#include "utils/helper/ai/ai_response_helper.h"

#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

AiResponseArtifacts AiResponseHelper::parse(const QString& text)
{
    AiResponseArtifacts artifacts;
    if (jsIsBlank(text))
        return artifacts;
    static const JsRegex designBlock(QStringLiteral("```orvane-design\\s*\\n([\\s\\S]*?)```"), JsRegex::Multiline);
    if (const JsRegexMatch block = designBlock.match(text); block.hasMatch()) {
        artifacts.designText = jsTrim(block.captured(1));
        return artifacts;
    }
    static const JsRegex heading(QStringLiteral("^#{1,3}[ \\t]*Design(?:[ \\t]+brief)?[ \\t]*$"),
                                 JsRegex::Multiline | JsRegex::CaseInsensitive);
    const JsRegexMatch match = heading.match(text);
    if (!match.hasMatch())
        return artifacts;
    static const JsRegex nextHeading(QStringLiteral("\\n#{1,3}\\s"));
    const JsRegexMatch next = nextHeading.match(text, match.end());
    const qsizetype end = next.hasMatch() ? next.start() : text.size();
    artifacts.designText = jsTrim(QStringView(text).mid(match.end(), end - match.end()));
    return artifacts;
}
