#include "utils/helper/ai/ai_todo_verify_label_helper.h"

#include "utils/helper/js/js_regex.h"
#include "utils/helper/js/js_text.h"

QString AiTodoVerifyLabelHelper::normalize(const QString& label, const std::optional<QString>&)
{
    if (jsIsBlank(label))
        return label;
    static const JsRegex emptyParens(QStringLiteral("\\(\\s*\\)"));
    static const JsRegex spaces(QStringLiteral("\\s+"));
    static const JsRegex spaceBeforePunctuation(QStringLiteral("\\s+([,.])"));
    QString text = emptyParens.replaceAll(jsTrim(label), u"");
    text = spaces.replaceAll(text, u" ");
    text = spaceBeforePunctuation.replaceAll(text, [](const JsRegexMatch& m) { return m.captured(1); });
    return jsTrim(text);
}
