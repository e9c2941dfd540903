// Whether an assistant text is only a delivery failure rather than a reply.
#include "services/ai/turn/ai_delivery_error_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace AiDeliveryErrorHelper {

namespace {

bool isEmphasisMark(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_');
}

QString withoutEmphasis(const QString& text)
{
    // Only a text that starts and ends with a mark can match; most do not,
    // and a long answer is then not matched against at all.
    if (text.size() < 3 || !isEmphasisMark(text.front()) || !isEmphasisMark(text.back()))
        return text;
    static const JsRegex emphasis(QStringLiteral("^(\\*\\*|__|\\*|_)(.+)\\1$"), JsRegex::DotAll);
    const JsRegexMatch match = emphasis.match(text);
    if (!match.hasMatch())
        return text;
    return jsTrim(match.captured(2));
}

const QStringList& httpPhrases()
{
    static const QStringList phrases = {
        QStringLiteral("bad request"),       QStringLiteral("unauthorized"),
        QStringLiteral("forbidden"),         QStringLiteral("not found"),
        QStringLiteral("method not allowed"), QStringLiteral("request timeout"),
        QStringLiteral("conflict"),          QStringLiteral("gone"),
        QStringLiteral("payload too large"), QStringLiteral("too many requests"),
        QStringLiteral("internal server error"), QStringLiteral("bad gateway"),
        QStringLiteral("service unavailable"), QStringLiteral("gateway timeout"),
    };
    return phrases;
}

bool isHttpPhrase(const QString& normalized)
{
    return httpPhrases().contains(normalized);
}

// The text without its emphasis and status code, in lower case; empty when
// it cannot be a phrase: the status code is only ever cut from its start, so
// a text that does not end with a phrase is not one, and is not copied.
QString normalizeHttpErrorPhrase(const QString& text)
{
    const QString inner = withoutEmphasis(jsTrim(text));
    const QStringList& phrases = httpPhrases();
    if (std::none_of(phrases.cbegin(), phrases.cend(),
                     [&inner](const QString& phrase) { return inner.endsWith(phrase, Qt::CaseInsensitive); }))
        return QString();
    static const JsRegex statusCode(QStringLiteral("^(?:http\\s*)?\\d{3}\\s+"), JsRegex::CaseInsensitive);
    return statusCode.replaceFirst(inner, u"").toLower();
}

bool looksLikeSingleGatewayErrorJson(const QString& text)
{
    if (!text.startsWith(QLatin1Char('{')))
        return false;
    const nlohmann::ordered_json value = JsJson::parse(text);
    if (value.is_discarded() || !value.is_object())
        return false;
    const auto error = value.find("error");
    if (error == value.end() || error->is_null())
        return false;
    if (!error->is_object())
        return true;
    const auto code = error->find("code");
    if (code == error->end())
        return false;
    const std::string codeText = code->is_string() ? code->get<std::string>() : JsJson::stringify(*code).toStdString();
    for (const char* accepted : {"vertex_error", "gateway_error", "nvidia_error", "rate_limited", "invalid_request"}) {
        if (codeText == accepted)
            return true;
    }
    return false;
}

} // namespace

bool looksLikeBareHttpErrorPhrase(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    const QString plain = withoutEmphasis(trimmed);
    if (!plain.contains(QLatin1Char('\n')))
        return isHttpPhrase(normalizeHttpErrorPhrase(plain));
    // Every non-blank line must be the same phrase: the lines are read one
    // by one, so a long reply is given up on at its first line.
    std::optional<QString> first;
    bool any = false;
    for (qsizetype at = 0; at <= plain.size();) {
        qsizetype end = plain.indexOf(QLatin1Char('\n'), at);
        if (end < 0)
            end = plain.size();
        const QString line = jsTrim(QStringView(plain).sliced(at, end - at));
        at = end + 1;
        if (line.isEmpty())
            continue;
        const QString normalized = normalizeHttpErrorPhrase(line);
        if (!first) {
            if (!isHttpPhrase(normalized))
                return false;
            first = normalized;
        } else if (normalized != *first) {
            return false;
        }
        any = true;
    }
    return any;
}

bool looksLikeGatewayErrorPayload(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    if (looksLikeSingleGatewayErrorJson(trimmed))
        return true;
    static const JsRegex codeMember(QStringLiteral("\"code\": ?\"(?:vertex_error|gateway_error)\""));
    return trimmed.contains(QLatin1String("\"code\":")) && codeMember.hasMatch(trimmed);
}

bool isDeliveryErrorText(const QString& text)
{
    const QString trimmed = jsTrim(text);
    if (trimmed.isEmpty())
        return false;
    return trimmed.startsWith(QLatin1String("Error:")) || looksLikeGatewayErrorPayload(trimmed) ||
           looksLikeBareHttpErrorPhrase(trimmed);
}

} // namespace AiDeliveryErrorHelper
