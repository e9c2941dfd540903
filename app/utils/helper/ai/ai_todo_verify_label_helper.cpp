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
    // A label with nothing to trim is shared, not copied.
    const QString trimmed = jsTrimmedView(label).size() == label.size() ? label : jsTrim(label);
    // Most labels hold no parenthesis and only single spaces before words:
    // the patterns below would leave them as they are.
    if (!trimmed.contains(u'(')) {
        bool plain = true;
        for (qsizetype i = 0; i < trimmed.size() && plain; ++i) {
            // Printable ASCII is never white space: most characters stop here.
            const char16_t c = trimmed[i].unicode();
            if ((c > u' ' && c < 0x80) || !jsIsWhiteSpace(c))
                continue;
            const char16_t next = i + 1 < trimmed.size() ? trimmed[i + 1].unicode() : u' ';
            plain = trimmed[i] == u' ' && !jsIsWhiteSpace(next) && next != u',' && next != u'.';
        }
        if (plain)
            return trimmed;
    }
    QString text = emptyParens.replaceAll(trimmed, u"");
    text = spaces.replaceAll(text, u" ");
    text = spaceBeforePunctuation.replaceAll(text, [](const JsRegexMatch& m) { return m.captured(1); });
    return jsTrim(text);
}
