#include "services/project/ai_security_rules.h"

#include "kernels/js/js_regex.h"

#include <QRegularExpression>

QString AiSecurityRules::redactSecrets(const QString& text)
{
    static const JsRegex privateKey(
        u"-----BEGIN (?:RSA )?PRIVATE KEY-----[\\s\\S]*?-----END (?:RSA )?PRIVATE KEY-----");
    static const JsRegex googleApiKey(u"AIza[0-9A-Za-z_\\-]{35}");
    static const JsRegex bearer(u"Bearer\\s+[A-Za-z0-9._\\-]+", JsRegex::CaseInsensitive);
    static const JsRegex assignment(
        u"(apiKey|secret|token|password|privateKey|clientSecret)\\s*:\\s*'[^']{8,}'|"
        u"(apiKey|secret|token|password|privateKey|clientSecret)\\s*:\\s*\"[^\"]{8,}\"",
        JsRegex::CaseInsensitive);
    if (text.isEmpty())
        return text;
    QString result = privateKey.replaceAll(text, u"[redacted secret]");
    result = googleApiKey.replaceAll(result, u"[redacted key]");
    result = bearer.replaceAll(result, u"Bearer [redacted]");
    return assignment.replaceAll(result, [](const JsRegexMatch& m) {
        const QString name = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
        return name + QStringLiteral(": [redacted]");
    });
}

const QStringList& AiSecurityRules::proprietaryNames()
{
    // The maker's other products, the product's own package name and an
    // internal tool; the names joining two words with "_" again with a blank.
    static const QStringList names = {
        QStringLiteral("orvane_ledger"),  QStringLiteral("orvane_pulse"), QStringLiteral("vellumgate"),
        QStringLiteral("quarrytide"),     QStringLiteral("orvane_builder"), QStringLiteral("orvane_forge"),
        QStringLiteral("orvane ledger"),  QStringLiteral("orvane pulse"), QStringLiteral("orvane builder"),
        QStringLiteral("orvane forge"),
    };
    return names;
}

QString AiSecurityRules::redactProprietaryNames(const QString& text)
{
    static const JsRegex pattern = [] {
        QStringList alternatives;
        for (const QString& name : proprietaryNames())
            alternatives.append(QRegularExpression::escape(name));
        return JsRegex(alternatives.join(QLatin1Char('|')), JsRegex::CaseInsensitive);
    }();
    if (text.isEmpty())
        return text;
    return pattern.replaceAll(text, u"[Orvane app]");
}
