#include "orvane/platform/firebase/functions.h"

namespace orvane::platform::firebase {

namespace {
std::string textForm(const QString& code, const QString& message)
{
    return (QStringLiteral("[firebase_functions/") + code + QStringLiteral("] ") + message).toStdString();
}
} // namespace

FirebaseFunctionsException::FirebaseFunctionsException(QString code, QString message, QVariant details)
    : std::runtime_error(textForm(code, message)), m_code(std::move(code)), m_message(std::move(message)),
      m_details(std::move(details))
{
}

QString normalizedCallableCode(const QString& status)
{
    const QString trimmed = status.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("internal");
    return trimmed.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

} // namespace orvane::platform::firebase
