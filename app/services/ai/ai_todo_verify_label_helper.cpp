#include "services/ai/ai_todo_verify_label_helper.h"

#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

namespace {

// Whether the patterns below would leave `text` as it is: nothing to trim, no
// parenthesis, and each white space a single space before a word (not before
// "," or "."). False also when `text` holds nothing but white space.
bool isPlainLabel(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0 || jsIsWhiteSpace(text[0].unicode()) || jsIsWhiteSpace(text[n - 1].unicode()))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        // Printable ASCII is never white space: most characters stop here.
        const char16_t c = text[i].unicode();
        if (c > u' ' && c < 0x80) {
            if (c == u'(')
                return false;
            continue;
        }
        if (c == u' ') {
            // Not the last character: that one is no white space.
            const char16_t next = text[i + 1].unicode();
            const bool beforeWord =
                next > u' ' && next < 0x80 ? next != u',' && next != u'.' : !jsIsWhiteSpace(next);
            if (!beforeWord)
                return false;
            continue;
        }
        if (jsIsWhiteSpace(c))
            return false;
    }
    return true;
}

// normalize on labels the one-pass reading leaves: by the patterns.
QString normalizeByPatterns(const QString& label)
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

} // namespace

QString AiTodoVerifyLabelHelper::normalize(const QString& label, const std::optional<QString>&)
{
    // The usual label, read in one pass.
    if (isPlainLabel(label))
        return label;
    if (jsIsBlank(label))
        return label;
    // A label with nothing to trim is shared, not copied.
    const QString trimmed = jsTrimmedView(label).size() == label.size() ? label : jsTrim(label);
    if (isPlainLabel(trimmed))
        return trimmed;
    return normalizeByPatterns(trimmed);
}
