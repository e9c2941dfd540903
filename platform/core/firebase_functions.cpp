/*
 * Composes the text of a callable-function error and brings status names into one lower-case,
 * hyphenated form.
 */
#include "orvane/platform/firebase/functions.h"

namespace orvane::platform::firebase {

namespace {
std::string textForm(const QString& code, const QString& message)
{
    return (QStringLiteral("[firebase_functions/") + code + QStringLiteral("] ") + message).toStdString();
}
} // namespace

FirebaseFunctionsException::FirebaseFunctionsException(QString code, QString message, QVariant details)
    : CodedException(textForm(code, message), code, message, details)
{
}

// "NOT_FOUND" becomes "not-found", and a text already in that form is unchanged. An empty or blank
// status becomes "internal", so the result is never empty.
QString normalizedCallableCode(const QString& status)
{
    const QString trimmed = status.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("internal");
    return trimmed.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace orvane::platform::firebase
