#include "services/ai/cursor/cursor_api_key_resolver.h"

#include "controller/account_controller/controller_account.h"
#include "controller/app_controllers/app_controllers.h"

namespace CursorApiKeyResolver {

CursorApiKeyResolution resolveFrom(bool personalKeySet, const QString& hostKey, const std::optional<QString>& personalKey)
{
    const QString personal = personalKey.value_or(QString()).trimmed();
    if (personalKeySet && !personal.isEmpty())
        return {CursorApiKeySource::personalAccount, personal};
    const QString host = hostKey.trimmed();
    if (!host.isEmpty())
        return {CursorApiKeySource::environment, host};
    return {};
}

CursorApiKeyResolution resolve()
{
    std::optional<QString> personal;
    const auto& user = appContainer().read(controllerAccount).userModel();
    if (user)
        personal = user->personalCursorApiKey;
    return resolveFrom(personalCursorApiKeyIsSet(personal), qEnvironmentVariable(hostKeyVariable), personal);
}

QProcessEnvironment withoutHostApiKey(QProcessEnvironment environment)
{
    environment.remove(QLatin1String(hostKeyVariable));
    return environment;
}

QMap<QString, QString> withoutHostApiKey(QMap<QString, QString> environment)
{
    environment.remove(QLatin1String(hostKeyVariable));
    return environment;
}

} // namespace CursorApiKeyResolver
