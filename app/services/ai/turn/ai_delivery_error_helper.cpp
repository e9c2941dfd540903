// Whether an assistant text is only a delivery failure rather than a reply.
#include "services/ai/turn/ai_delivery_error_helper.h"

#include "kernels/js/js_json.h"
#include "kernels/js/js_regex.h"
#include "kernels/js/js_text.h"

#include <QStringList>

#include <optional>

namespace AiDeliveryErrorHelper {

namespace {

QString withoutEmphasis(const QString& text)
{
    static const JsRegex emphasis(QStringLiteral("^(\\*\\*|__|\\*|_)(.+)\\1$"), JsRegex::DotAll);
    const JsRegexMatch match = emphasis.match(text);
    if (!match.hasMatch())
        return text;
    return jsTrim(match.captured(2));
}

QString normalizeHttpErrorPhrase(const QString& text)
{
    static const JsRegex statusCode(QStringLiteral("^(?:http\\s*)?\\d{3}\\s+"), JsRegex::CaseInsensitive);
    return statusCode.replaceFirst(withoutEmphasis(jsTrim(text)), u"").toLower();
}

bool isHttpPhrase(const QString& normalized)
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
    return phrases.contains(normalized);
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
    return codeMember.hasMatch(trimmed);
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
