/*
 * Tells a delivery failure from a real reply by its text alone. A prefix, a gateway code anywhere
 * in the text, or a status phrase that makes up the whole text is enough.
 */
#include "utils/helper/ai/ai_delivery_error_helper.h"

#include <QStringList>

namespace AiDeliveryErrorHelper {

bool looksLikeGatewayErrorPayload(const QString& text)
{
    return text.contains(QLatin1String("vertex_error")) || text.contains(QLatin1String("gateway_error"));
}

bool isBareWebStatusErrorPhrase(const QString& text)
{
    static const QStringList phrases = {
        QStringLiteral("bad gateway"),         QStringLiteral("service unavailable"),
        QStringLiteral("gateway timeout"),     QStringLiteral("internal server error"),
        QStringLiteral("too many requests"),   QStringLiteral("request timeout"),
    };
    QString phrase = text.trimmed().toLower();
    while (phrase.endsWith(QLatin1Char('.')))
        phrase.chop(1);
    // "502 Bad Gateway" and "Bad Gateway" alike.
    const int space = int(phrase.indexOf(QLatin1Char(' ')));
    // "502 Bad Gateway." is cut to "bad gateway". "too many requests" also has its first space at
    // 3, but "too" reads as 0, so the phrase stays whole.
    if (space == 3 && phrase.left(3).toInt() >= 400)
        phrase = phrase.mid(4);
    // The whole phrase must be equal, so a sentence that merely mentions a bad gateway does not
    // count.
    return phrases.contains(phrase);
}

bool isDeliveryErrorText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    return trimmed.startsWith(QLatin1String("Error:")) || looksLikeGatewayErrorPayload(trimmed) ||
           isBareWebStatusErrorPhrase(trimmed);
}

} // namespace AiDeliveryErrorHelper
