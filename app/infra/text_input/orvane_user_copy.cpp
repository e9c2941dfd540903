#include "infra/text_input/orvane_user_copy.h"

#include <QStringList>

namespace OrvaneUserCopy {

QString sanitize(const QString& text, bool preserveProviderNames)
{
    if (preserveProviderNames)
        return text;
    // Longest first, so a longer name is never left half replaced.
    static const QStringList providerNames = {QStringLiteral("Firebase AI Logic"), QStringLiteral("Vertex AI"),
                                              QStringLiteral("Vertex")};
    QString result = text;
    for (const QString& name : providerNames)
        result.replace(name, QStringLiteral("Orvane AI"), Qt::CaseSensitive);
    return result;
}

} // namespace OrvaneUserCopy
